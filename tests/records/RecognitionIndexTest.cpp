// The daily recognition index: the quoting of fields, the line of a record, the file of each day
// with its header, and the lines that wait while the file cannot take them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "RecordsFixture.h"
#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/RecognitionIndex.h"

namespace tavo {
namespace {

// Only the time of arrival and the plate vary. The id, camera, address and online flag stay fixed
// so whole expected lines can be built.
TResultRecord Record(const LocalTime& receivedAt, GbkView plate) {
    TResultRecord record;
    record.Id = GbkView("20240305T060709123Z-00000001-1a2b3c4d");
    record.CameraId = 3;
    record.ReceivedAt = receivedAt;
    record.Address = GbkView("192.168.1.100");
    record.Plate = GbkBytes(plate);
    record.Online = true;
    return record;
}

// The second argument becomes the line's second column, just after the time.
GbkBytes Line(const TResultRecord& record) {
    return IndexLine(record, Utf8ToGbk("左"));
}

class RecognitionIndexTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }
    static GbkBytes ErrorLogText() {
        return AsGbkBytes(ReadHostFile(Host("Log\\ErrorLog_20240305.txt")));
    }
    static GbkBytes DebugLogText() {
        return AsGbkBytes(ReadHostFile(Host("Log\\Debug\\debugLog_20240305.txt")));
    }
};

// A field is quoted only if it holds a quote, comma, CR or LF, and a quote inside is doubled. For
// example, `say "hi"` becomes `"say ""hi"""`. Blanks, NUL, and a 0x5C trail byte are left as they
// are.
TEST(CsvFieldTest, OnlyFieldsHoldingAQuoteCommaOrLineEndAreQuoted) {
    struct Case {
        GbkBytes Text;
        GbkBytes Field;
    };
    const Case cases[] = {
        {GbkView(""), GbkView("")},
        {GbkView("A12345"), GbkView("A12345")},
        {GbkView(" A1 "), GbkView(" A1 ")}, // blanks stay as they are
        {Utf8ToGbk("闽AR2346"), Utf8ToGbk("闽AR2346")},
        {AsGbk("\xD5\x5C"), AsGbk("\xD5\x5C")}, // a double-byte character with a 0x5C trail byte
        {GbkView("A,1"), GbkView("\"A,1\"")},
        {GbkView("say \"hi\""), GbkView("\"say \"\"hi\"\"\"")},
        {GbkView("\""), GbkView("\"\"\"\"")},
        {GbkView("a\r\nb"), GbkView("\"a\r\nb\"")},
        {GbkView("a\nb"), GbkView("\"a\nb\"")},
        {GbkView("a\rb"), GbkView("\"a\rb\"")},
        {AsGbk(std::string_view("a\0b", 3)), AsGbk(std::string_view("a\0b", 3))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.Text), c.Field) << c.Text;
}

// The 45 ms are padded to ".045". An optional flag writes 1 when true, 0 when false and nothing
// when unset. The picture path is quoted because its name holds a comma.
TEST_F(RecognitionIndexTest, LineHoldsTheColumnsInOrderWithEmptyFieldsForWhatWasNotDone) {
    TResultRecord record = Record(LocalTime{2024, 3, 5, 9, 7, 3, 45}, Utf8ToGbk("闽AR2346"));
    record.FullPicturePath = GbkView("Log\\192.168.1.100\\2024\\03\\05\\a,b.jpg");
    record.Broadcast = true;
    record.Serial = false;
    record.Command48 = true;
    const GbkBytes start =
        "2024-03-05 09:07:03.045," + Utf8ToGbk("左") + ",192.168.1.100," + Utf8ToGbk("闽AR2346");
    EXPECT_EQ(Line(record), start +
                                ",1,\"Log\\192.168.1.100\\2024\\03\\05\\a,b.jpg\",,1,0,1,,handled,"
                                "20240305T060709123Z-00000001-1a2b3c4d\r\n");
    record.FullPicturePath.clear();
    record.Broadcast.reset();
    record.Serial.reset();
    record.Command48.reset();
    // Dropped leaves the online column empty even though Online is still true.
    record.State = ResultState::Dropped;
    EXPECT_EQ(Line(record), start + ",,,,,,,,dropped,20240305T060709123Z-00000001-1a2b3c4d\r\n")
        << "a dropped result was never handled: no online column";
    // Again with Online false writes 0. An empty id leaves the last field empty and the line still
    // ends in CRLF.
    record.State = ResultState::Again;
    record.Online = false;
    record.Id.clear();
    EXPECT_EQ(Line(record), start + ",0,,,,,,,again,\r\n");
}

// Twelve commas make thirteen columns. The first eight GBK bytes are the four two-byte characters
// of the first column's name.
TEST_F(RecognitionIndexTest, HeaderNamesThirteenColumnsTheIdLast) {
    const GbkBytes header = IndexHeaderLine();
    ASSERT_EQ(header.substr(header.size() - 2), GbkView("\r\n"));
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 12);
    EXPECT_EQ(header.substr(0, 8), Utf8ToGbk("接收时间"));
    EXPECT_NE(header.find(Utf8ToGbk(",状态,识别编号\r\n")), GbkBytes::npos);
}

TEST_F(RecognitionIndexTest, EachDayHasItsFileWithOneHeaderAndLinesAppended) {
    IndexWriter writer;
    const TResultRecord first = Record(LocalTime{2024, 3, 5, 23, 59, 59, 999}, "A1");
    const TResultRecord second = Record(LocalTime{2024, 3, 5, 23, 59, 59, 999}, "A2");
    const TResultRecord nextDay = Record(LocalTime{2024, 3, 6, 0, 0, 0, 1}, "A3");
    // The clock already says the next day: a line goes to the day it was received.
    SetClockReadings({LocalTime{2024, 3, 6, 0, 0, 1, 0}});
    for (const TResultRecord* record : {&first, &second, &nextDay})
        EXPECT_TRUE(writer.Append(record->ReceivedAt, Line(*record)));
    EXPECT_EQ(AsGbk(ReadHostFile(Host("Log\\Index\\index_20240305.csv"))),
              IndexHeaderLine() + Line(first) + Line(second));
    EXPECT_EQ(AsGbk(ReadHostFile(Host("Log\\Index\\index_20240306.csv"))),
              IndexHeaderLine() + Line(nextDay));
    // The file name is Log\Index\index_ followed by the year, month and day of arrival.
    EXPECT_EQ(IndexFilePath(nextDay.ReceivedAt), GbkView("Log\\Index\\index_20240306.csv"));
    EXPECT_EQ(writer.WaitingLines(), 0u);
}

// An existing empty file is given the header. A file that already holds anything, even a line that
// is not a header, only has lines appended after its content.
TEST_F(RecognitionIndexTest, EmptyFileGetsTheHeaderAndAnOperatorsLinesAreKept) {
    IndexWriter writer;
    std::filesystem::create_directories(Host("Log\\Index"));
    WriteHostFile(Host("Log\\Index\\index_20240305.csv"), "");
    const GbkBytes line = Line(Record(MarchFifth(), "A1"));
    EXPECT_TRUE(writer.Append(MarchFifth(), line));
    EXPECT_EQ(AsGbk(ReadHostFile(Host("Log\\Index\\index_20240305.csv"))),
              IndexHeaderLine() + line);

    WriteHostFile(Host("Log\\Index\\index_20240305.csv"), "kept\r\n");
    EXPECT_TRUE(writer.Append(MarchFifth(), line));
    EXPECT_EQ(AsGbk(ReadHostFile(Host("Log\\Index\\index_20240305.csv"))), "kept\r\n" + line);
}

// The host's files, refused while a folder stands where the index folder belongs.
TEST_F(RecognitionIndexTest, LineTheFolderRefusesWaitsAndIsWrittenWhenItTakesItAgain) {
    // A regular file standing at the folder's path makes Append fail and keeps the line in memory.
    // After the file is removed, Retry makes the folder and the day's file, with its header.
    IndexWriter writer;
    WriteHostFile(Host("Log\\Index"), "not a folder");
    const GbkBytes line = Line(Record(MarchFifth(), "A1"));
    EXPECT_FALSE(writer.Append(MarchFifth(), line));
    EXPECT_EQ(writer.WaitingLines(), 1u);
    std::filesystem::remove(Host("Log\\Index"));
    writer.Retry();
    EXPECT_EQ(writer.WaitingLines(), 0u);
    EXPECT_EQ(AsGbk(ReadHostFile(Host("Log\\Index\\index_20240305.csv"))),
              IndexHeaderLine() + line);
}

// The 5th's file, used as a key by the in-memory files and in the expected log texts.
constexpr GbkView kDay = "Log\\Index\\index_20240305.csv";

// A disk that takes only the first `keep` bytes of the next write, as a full disk does.
std::size_t cutKeep = 0;
// A one-shot switch. The exchange clears it, so only the next write after it is set is cut short.
bool cutPending = false;

// Stands in for the host's write. It returns the byte count actually written, as fwrite does on a
// short write.
std::size_t WriteCutShort(const char* data, std::size_t size, std::FILE* file) {
    if (!std::exchange(cutPending, false))
        return std::fwrite(data, 1, size, file);
    return std::fwrite(data, 1, std::min(size, cutKeep), file);
}

// A batch of lines the disk takes only in part is not left in the file: the retry writes it once,
// whole, with no line doubled and none fused into the next.
TEST_F(RecognitionIndexTest, LinesTheDiskTakesInPartAreCutBackAndWrittenOnceWhole) {
    IndexWriter writer;
    const GbkBytes first = Line(Record(MarchFifth(14, 7, 1), "A1"));
    const GbkBytes second = Line(Record(MarchFifth(14, 7, 2), "A,2")); // a quoted field
    const GbkBytes third = Line(Record(MarchFifth(14, 7, 3), "A3"));
    const GbkBytes fourth = Line(Record(MarchFifth(14, 7, 4), "A4"));
    const std::filesystem::path day = Host("Log\\Index\\index_20240305.csv");
    ASSERT_TRUE(writer.Append(MarchFifth(), first));
    const Bytes written = ReadHostFile(day);

    // After each short write, the file must be back to the header and the first line, with nothing
    // partial left.
    detail::SetHostWriteForTesting(WriteCutShort);
    // Nothing of the line taken; part of the first waiting line; all of it and part of the next.
    cutKeep = 0;
    cutPending = true;
    EXPECT_FALSE(writer.Append(MarchFifth(), second));
    EXPECT_EQ(ReadHostFile(day), written);
    cutKeep = 7;
    cutPending = true;
    EXPECT_FALSE(writer.Append(MarchFifth(), third));
    EXPECT_EQ(ReadHostFile(day), written);
    // This keeps all of the second line and three bytes of the third, so the cut lands inside a
    // later line and not at a line end.
    cutKeep = second.size() + 3;
    cutPending = true;
    writer.Retry();
    EXPECT_EQ(ReadHostFile(day), written);
    EXPECT_EQ(writer.WaitingLines(), 2u);
    detail::SetHostWriteForTesting(nullptr);

    // With writes whole again, the two waiting lines and the fourth are each written once, in
    // order.
    EXPECT_TRUE(writer.Append(MarchFifth(), fourth));
    EXPECT_EQ(writer.WaitingLines(), 0u);
    EXPECT_EQ(AsGbk(ReadHostFile(day)), IndexHeaderLine() + first + second + third + fourth);
    const GbkBytes errors = ErrorLogText();
    const GbkBytes failed = Utf8ToGbk("识别索引写入失败：") + kDay;
    EXPECT_NE(errors.find(failed), GbkBytes::npos);
    // The first position equals the last, so the failure message appears once for all three failed
    // writes.
    EXPECT_EQ(errors.find(failed), errors.rfind(failed)) << "one line for the stretch";
}

// Files in memory that refuse writes while told to: a spreadsheet program holding the day's file.
class FakeIndexFiles : public IndexFiles {
public:
    // Each call is counted. A refused path fails and changes nothing, while any other path gets
    // "HEADER\r\n" before its first lines, so the header shows exactly once.
    bool Append(const GbkBytes& path, GbkView lines) override {
        ++Appends;
        if (Refused.count(path) != 0)
            return false;
        GbkBytes& file = Files[path];
        if (file.empty())
            file = GbkView("HEADER\r\n");
        file += lines;
        return true;
    }
    bool Exists(const GbkBytes& path) override { return Files.count(path) != 0; }
    // Never replaces an entry that exists, and fails whenever RefuseNew is set.
    bool CreateNew(const GbkBytes& path, GbkView lines) override {
        if (Files.count(path) != 0 || RefuseNew)
            return false;
        Files[path] = "HEADER\r\n" + lines;
        return true;
    }
    std::map<GbkBytes, GbkBytes> Files;
    std::set<GbkBytes> Refused;
    bool RefuseNew = false;
    int Appends = 0;
};

// For one-digit n the line is four bytes, which the last-four-bytes check below relies on.
GbkBytes Numbered(int n) {
    return "L" + DecimalText(n) + "\r\n";
}

TEST_F(RecognitionIndexTest, LinesWaitInOrderWhileTheFileIsHeldAndGoAtTheNextResult) {
    DebugLogEnabled = true;
    FakeIndexFiles files;
    IndexWriter writer(files);
    EXPECT_TRUE(writer.Append(MarchFifth(), Numbered(1)));
    files.Refused.insert(kDay);
    EXPECT_FALSE(writer.Append(MarchFifth(), Numbered(2)));
    EXPECT_FALSE(writer.Append(MarchFifth(), Numbered(3)));
    EXPECT_EQ(writer.WaitingLines(), 2u);
    // Two refused appends produce a single error line, and that line says the lines stay in
    // memory.
    EXPECT_EQ(ErrorLogText(), "2024-03-05 14:07:09 " + Utf8ToGbk("识别索引写入失败：") + kDay +
                                  Utf8ToGbk("，未写入的行留在内存中，稍后再写") + "\r\n")
        << "one line when writing starts to fail, not one per result";

    files.Refused.clear();
    const int appendsBefore = files.Appends;
    EXPECT_TRUE(writer.Append(MarchFifth(), Numbered(4)));
    // The Appends counter grows by one, so the waiting lines and the new one went out in a single
    // call.
    EXPECT_EQ(files.Appends, appendsBefore + 1) << "the waiting lines and the new one in one write";
    EXPECT_EQ(files.Files[kDay],
              "HEADER\r\n" + Numbered(1) + Numbered(2) + Numbered(3) + Numbered(4));
    EXPECT_EQ(writer.WaitingLines(), 0u);
    const GbkBytes works = "2024-03-05 14:07:09 " + Utf8ToGbk("识别索引恢复写入：") + kDay + "\r\n";
    // The recovery line ends the debug log, and its first position is that last one, so it is
    // written once.
    EXPECT_EQ(DebugLogText().substr(DebugLogText().size() - works.size()), works)
        << "one debug line when it works again";
    EXPECT_EQ(DebugLogText().find(works), DebugLogText().size() - works.size());

    // A second spell of failure is reported again, once.
    files.Refused.insert(kDay);
    writer.Append(MarchFifth(), Numbered(5));
    writer.Retry();
    writer.Retry();
    files.Refused.clear();
    writer.Retry();
    EXPECT_EQ(files.Files[kDay].substr(files.Files[kDay].size() - 4), Numbered(5));
    const GbkBytes errors = ErrorLogText();
    const GbkBytes failing = Utf8ToGbk("识别索引写入失败");
    int failures = 0;
    for (auto at = errors.find(failing); at != GbkBytes::npos; at = errors.find(failing, at + 1))
        ++failures;
    EXPECT_EQ(failures, 2);
}

TEST_F(RecognitionIndexTest, LinesOfTwoDaysWaitingAreWrittenEachToItsDayInOrder) {
    FakeIndexFiles files;
    IndexWriter writer(files);
    files.Refused.insert(kDay);
    const LocalTime late{2024, 3, 5, 23, 59, 59, 999};
    const LocalTime early{2024, 3, 6, 0, 0, 0, 0};
    writer.Append(late, Numbered(1));
    // The 6th's file is not refused, yet its line waits behind the 5th's, and no file for the 6th
    // is made before the Retry.
    writer.Append(early, Numbered(2)); // waits behind the line of the day before
    EXPECT_EQ(writer.WaitingLines(), 2u);
    EXPECT_EQ(files.Files.count(GbkView("Log\\Index\\index_20240306.csv")), 0u);
    files.Refused.clear();
    writer.Retry();
    EXPECT_EQ(files.Files[kDay], "HEADER\r\n" + Numbered(1));
    EXPECT_EQ(files.Files[GbkView("Log\\Index\\index_20240306.csv")], "HEADER\r\n" + Numbered(2));
}

TEST_F(RecognitionIndexTest, PastTheMostWaitingTheOldestLineIsDroppedWithAnErrorLine) {
    FakeIndexFiles files;
    IndexWriter writer(files);
    files.Refused.insert(kDay);
    // The two oldest lines, L1 and L2, are dropped one at a time, each with its own error line
    // naming it. L3 and the later lines are written after the retry.
    const int total = static_cast<int>(IndexWriter::kMostWaiting) + 2;
    for (int n = 1; n <= total; ++n)
        writer.Append(MarchFifth(), Numbered(n));
    EXPECT_EQ(writer.WaitingLines(), IndexWriter::kMostWaiting);
    const GbkBytes dropped = Utf8ToGbk("识别索引等待写入的行已满（10000 行），最早的一行被丢弃：");
    EXPECT_NE(ErrorLogText().find(dropped + "L1\r\n"), GbkBytes::npos);
    EXPECT_NE(ErrorLogText().find(dropped + "L2\r\n"), GbkBytes::npos);
    EXPECT_EQ(ErrorLogText().find(dropped + "L3\r\n"), GbkBytes::npos);
    files.Refused.clear();
    writer.Retry();
    GbkBytes expected = GbkView("HEADER\r\n");
    for (int n = 3; n <= total; ++n)
        expected += Numbered(n);
    EXPECT_EQ(files.Files[kDay], expected);
}

TEST_F(RecognitionIndexTest, AtExitWaitingLinesGoToTheNextFreeNumberedFileBesideTheDays) {
    FakeIndexFiles files;
    IndexWriter writer(files);
    files.Refused.insert(kDay);
    // The -1 file already exists, so the waiting lines of the 5th go to a new -2 file with a
    // header, and -1 is left untouched. The error line names both the count and the file.
    files.Files[GbkView("Log\\Index\\index_20240305-1.csv")] = GbkView("an earlier exit's\r\n");
    writer.Append(MarchFifth(), Numbered(1));
    writer.Append(MarchFifth(), Numbered(2));
    writer.Append(LocalTime{2024, 3, 6, 0, 0, 0, 0}, Numbered(3));
    writer.FlushAtExit();
    EXPECT_EQ(writer.WaitingLines(), 0u);
    EXPECT_EQ(files.Files[GbkView("Log\\Index\\index_20240305-1.csv")],
              GbkView("an earlier exit's\r\n"));
    EXPECT_EQ(files.Files[GbkView("Log\\Index\\index_20240305-2.csv")],
              "HEADER\r\n" + Numbered(1) + Numbered(2));
    EXPECT_EQ(files.Files[GbkView("Log\\Index\\index_20240306.csv")], "HEADER\r\n" + Numbered(3))
        << "the next day's file takes its line at the last try";
    EXPECT_NE(ErrorLogText().find(Utf8ToGbk(" 无法写入，2 行另存为 ") +
                                  "Log\\Index\\index_20240305-2.csv\r\n"),
              GbkBytes::npos);
}

TEST_F(RecognitionIndexTest, AtExitLinesThatCannotBeKeptAnywhereAreNamedAsLost) {
    FakeIndexFiles files;
    IndexWriter writer(files);
    files.Refused.insert(kDay);
    // With the day refused and no new file allowed, the waiting line is still cleared, no file is
    // made, and the error line counts it as lost.
    files.RefuseNew = true;
    writer.Append(MarchFifth(), Numbered(1));
    writer.FlushAtExit();
    EXPECT_EQ(writer.WaitingLines(), 0u);
    EXPECT_EQ(files.Files.size(), 0u);
    EXPECT_NE(ErrorLogText().find(Utf8ToGbk(" 无法写入，1 行无法另存，已丢失")), GbkBytes::npos);
}

// The host's files: the numbered file is made new, never over one that stands.
TEST_F(RecognitionIndexTest, HostFilesMakeTheExitFileNewWithTheHeader) {
    // The host's CreateNew writes IndexHeaderLine before the lines. A second call on the same path
    // fails and leaves the first content unchanged.
    IndexFiles& files = HostIndexFiles();
    const GbkBytes own = GbkView("Log\\Index\\index_20240305-1.csv");
    EXPECT_FALSE(files.Exists(own));
    EXPECT_TRUE(files.CreateNew(own, "L1\r\n"));
    EXPECT_TRUE(files.Exists(own));
    EXPECT_FALSE(files.CreateNew(own, "L2\r\n"));
    EXPECT_EQ(AsGbk(ReadHostFile(Host(own))), IndexHeaderLine() + "L1\r\n");
}

} // namespace
} // namespace tavo
