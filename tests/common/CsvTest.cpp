// The CSV record reader: records, quotes and line ends, the caller's bounds, how the bytes end, and
// the same records whatever pieces the bytes come in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Csv.h"

namespace tavo {
namespace {

struct Record {
    CsvRecordReader::Outcome Outcome;
    std::vector<std::string> Fields;
    std::int32_t Line;
    friend bool operator==(const Record&, const Record&) = default;
};

std::vector<Record> ReadAll(CsvRecordReader& reader) {
    std::vector<Record> records;
    std::vector<std::string> fields;
    for (;;) {
        const CsvRecordReader::Outcome outcome = reader.Next(fields);
        if (outcome == CsvRecordReader::Outcome::End)
            break;
        records.push_back({outcome, fields, reader.Line()});
        if (outcome != CsvRecordReader::Outcome::Record)
            break;
    }
    return records;
}

std::vector<Record> ReadWhole(std::string_view text, CsvLimits limits) {
    CsvRecordReader reader(text, limits);
    return ReadAll(reader);
}

constexpr CsvLimits kRoomy{32, 1024};
using O = CsvRecordReader::Outcome;

TEST(CsvRecordReaderTest, RecordsWithTheirLinesAndHowTheBytesEnd) {
    struct Case {
        std::string_view Text;
        std::vector<Record> Expected;
    };
    const Case cases[] = {
        {"", {}},
        {"a,b\r\nc\n", {{O::Record, {"a", "b"}, 1}, {O::Record, {"c"}, 2}}},
        // A last line without its line end, and an empty line between.
        {"a\n\nb", {{O::Record, {"a"}, 1}, {O::Record, {""}, 2}, {O::LastRecord, {"b"}, 3}}},
        // Quotes: a comma, a doubled quote and a line end inside; the next record's line after it.
        {"\"x,\"\"y\"\"\nz\",w\nnext\n",
         {{O::Record, {"x,\"y\"\nz", "w"}, 1}, {O::Record, {"next"}, 3}}},
        // A quote counts only at a field's start; a CR alone is a byte of its field.
        {"a\"b,c\rd\r\n", {{O::Record, {"a\"b", "c\rd"}, 1}}},
        {",,\n", {{O::Record, {"", "", ""}, 1}}},
        // A quote that never closes: the record's first line, the fields before it.
        {"ok\nx,\"open\nmore", {{O::Record, {"ok"}, 1}, {O::OpenQuote, {"x"}, 2}}},
        // A quote closed by the last byte.
        {"\"q\"", {{O::LastRecord, {"q"}, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadWhole(c.Text, kRoomy), c.Expected) << c.Text;
}

TEST(CsvRecordReaderTest, KeepsTheCallersBoundsAndEndsTheRecordWhereItsLineEnds) {
    // Three fields kept of five, four bytes of a field; the record after still starts on its line.
    const std::vector<Record> read =
        ReadWhole("abcdefgh,\"1234\"\"56\",x,y,z\nnext,\"quoted\nline\"\nlast\n", {3, 4});
    const std::vector<Record> expected = {{O::Record, {"abcd", "1234", "x"}, 1},
                                          {O::Record, {"next", "quot"}, 2},
                                          {O::Record, {"last"}, 4}};
    EXPECT_EQ(read, expected);
    // A long record's extra fields do not outlive it: the next, shorter one has its own count.
    EXPECT_EQ(ReadWhole("a,b,c,d\ne\n", {32, 1024}),
              (std::vector<Record>{{O::Record, {"a", "b", "c", "d"}, 1}, {O::Record, {"e"}, 2}}));
}

// Every way of cutting the bytes in two pieces, and one byte a piece, gives the records of the
// whole: a CR LF, a doubled quote or a closing quote split between pieces included.
TEST(CsvRecordReaderTest, PiecesGiveTheRecordsOfTheWhole) {
    const std::string_view texts[] = {
        "a,b\r\nc\r\n",
        "\"x\"\"y\",\"\"\r\n\"line\r\nend\"\r\nlast",
        "q\r",
        "\"open,\r\n",
        "abcdefgh,ijkl,m,n\r\n\"\"\"\"\n",
    };
    constexpr CsvLimits kTight{3, 4};
    for (const std::string_view text : texts) {
        for (const CsvLimits limits : {kRoomy, kTight}) {
            const std::vector<Record> whole = ReadWhole(text, limits);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                std::vector<std::string_view> pieces = {text.substr(0, cut), text.substr(cut)};
                std::size_t next = 0;
                CsvRecordReader reader(
                    [&]() -> std::string_view {
                        // Skip an empty first piece: an empty piece is the end.
                        while (next < pieces.size() && pieces[next].empty())
                            ++next;
                        return next < pieces.size() ? pieces[next++] : std::string_view();
                    },
                    limits);
                EXPECT_EQ(ReadAll(reader), whole) << text << " cut at " << cut;
            }
            std::size_t at = 0;
            CsvRecordReader bytewise(
                [&]() -> std::string_view {
                    return at < text.size() ? text.substr(at++, 1) : std::string_view();
                },
                limits);
            EXPECT_EQ(ReadAll(bytewise), whole) << text << " a byte at a time";
        }
    }
}

} // namespace
} // namespace tavo
