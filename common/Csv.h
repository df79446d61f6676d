// CSV in the RFC 4180 way, as the station's own files (the daily index, the vehicle list) keep it:
// the field writer, and the one reader of records that every CSV the station reads goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/GbkBytes.h"

namespace tavo {

// One field as it stands in a line: quoted when it holds a quote, a comma, CR or LF.
GbkBytes CsvField(GbkView text);

// Bounds of one reading of a CSV that came from outside: at most MostFields fields are kept of a
// record and at most MostFieldBytes bytes of a field. The rest is passed over; the record still
// ends where its line ends. Each reader names its own.
struct CsvLimits {
    std::size_t MostFields = 0;
    std::size_t MostFieldBytes = 0;
};

// One CSV record at a time, with the line it starts on. Quotes count at the start of a field;
// inside quotes "" is one quote and a line end is part of the field; outside quotes a record ends
// at CR LF or LF (a CR alone is a byte of its field). The bytes come as one text, or a piece at a
// time from a function whose empty piece is the end. The reader knows nothing of the bytes'
// encoding: GBK and UTF-8 never use the bytes of a quote, a comma, CR or LF inside a character.
class CsvRecordReader {
public:
    using NextPiece = std::function<std::string_view()>;

    CsvRecordReader(std::string_view text, CsvLimits limits);
    CsvRecordReader(NextPiece next, CsvLimits limits);

    enum class Outcome : std::uint8_t {
        Record,     // a record ended by its line end
        LastRecord, // a record ended by the end of the bytes, without a line end
        OpenQuote,  // the bytes ended inside a quoted field
        End,        // no bytes were left
    };

    // The next record: its fields in `fields` (within the limits; the strings keep their room
    // from record to record), cleared at the End. With OpenQuote, the fields before the open one.
    Outcome Next(std::vector<std::string>& fields);

    // The line the last record read starts on, counting from 1; a line end inside quotes counts.
    std::int32_t Line() const { return recordLine_; }

private:
    bool More();
    char Peek();
    void Add(std::vector<std::string>& fields, char c);
    void EndField(std::vector<std::string>& fields);
    void KeepFields(std::vector<std::string>& fields) const;

    NextPiece next_;
    CsvLimits limits_;
    std::string_view piece_;
    std::size_t at_ = 0;
    bool ended_ = false;
    std::size_t count_ = 0;       // fields ended in this record
    std::size_t fieldLength_ = 0; // bytes of the field being read, kept or not
    std::int32_t line_ = 1;
    std::int32_t recordLine_ = 0;
};

} // namespace tavo
