// The parts of reading a vehicle list's CSV that the list's file and an import share: the
// encoding found from the bytes, the CSV records, the eight columns and one line's vehicle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Csv.h"
#include "vehicles/VehicleList.h"

namespace tavo {

// The list's columns, in the order of its own file.
enum VehicleColumn : std::size_t {
    kPlateColumn,
    kCategoryColumn,
    kNameColumn,
    kPhoneColumn,
    kUnitColumn,
    kFromColumn,
    kToColumn,
    kNoteColumn,
    kVehicleColumnCount,
};

// The columns' names in the header line (UTF-8).
extern const std::array<std::string_view, kVehicleColumnCount> kVehicleColumnNamesUtf8;

// Bounds of one reading: fields read of a line (the rest of the line is skipped), and bytes kept
// of a field (one more is kept, so that a longer field is known to be too long).
constexpr std::size_t kMostFieldsRead = 32;
constexpr std::size_t kMostFieldBytes = 1024;

// How a list's bytes are encoded.
enum class TextEncoding : std::uint8_t {
    Utf8Mark, // UTF-8 after a byte-order mark
    Utf8,     // most lines with bytes above 0x7F are valid UTF-8
    Gbk,      // anything else (plain ASCII too)
};

// The encoding of a list's bytes, found from its lines that hold bytes above 0x7F: UTF-8 when it
// starts with UTF-8's byte-order mark or when more than half of those lines are valid UTF-8,
// else GBK. (A line alone cannot tell: GBK's 鲁 C2 B3 or 豫 D4 A5 are valid UTF-8 by chance.)
TextEncoding DetectTextEncoding(std::string_view bytes);
// The bytes after the byte-order mark, when there is one.
std::string_view WithoutUtf8Mark(std::string_view bytes);
// The list's bytes as GBK text, without the byte-order mark: each line is read in the body's
// encoding, and a line that is not valid in it in the other one (a GBK note pasted into a UTF-8
// list, or the reverse). A line valid in neither is read in the body's encoding, its stray bytes
// made '?'.
GbkBytes DecodeListText(std::string_view bytes, TextEncoding encoding);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
// True when the bytes are well-formed GBK: ASCII, and lead bytes 0x81..0xFE each followed by a
// trail byte 0x40..0x7E or 0x80..0xFE.
bool IsValidGbk(std::string_view bytes);

// The list's CSV records (common/Csv.h's reader) within the bounds above: kMostFieldsRead fields
// of a record and kMostFieldBytes + 1 bytes of a field are kept, the rest is passed over. A last
// record without its line end counts as any other; a quote that never closes is told with the
// line its record starts on.
class CsvReader {
public:
    explicit CsvReader(std::string_view text)
        : records_(text, CsvLimits{kMostFieldsRead, kMostFieldBytes + 1}) {}

    enum class Outcome { Record, End, OpenQuote };

    Outcome Next(std::vector<std::string>& fields, std::int32_t& line);

private:
    CsvRecordReader records_;
};

// The opening lines of a reading of a list's CSV, as the list's own file and an import open it:
// bytes over kMostVehicleListBytes refused, their encoding found, the text decoded
// (DecodeListText), and the first record (the header) read. The records after it come from
// Records(). It keeps the decoded text its reader reads, so it stays where it is made.
class ListCsvOpening {
public:
    ListCsvOpening() = default;
    ListCsvOpening(const ListCsvOpening&) = delete;
    ListCsvOpening& operator=(const ListCsvOpening&) = delete;

    // False with the reason (GBK): too large, empty, or the header's quote never closes.
    bool Open(std::string_view bytes, std::vector<std::string>& header, GbkBytes& failure);

    TextEncoding Encoding() const { return encoding_; }
    // The records after the header (once Open has succeeded).
    CsvReader& Records() { return *reader_; }

private:
    TextEncoding encoding_ = TextEncoding::Gbk;
    GbkBytes text_;
    std::optional<CsvReader> reader_;
};

// True when every field is blanks only (an empty line, or a spreadsheet's empty row).
bool AllFieldsEmpty(const std::vector<std::string>& fields);

// The vehicle of one line whose fields (GBK, see DecodeListText) stand in the list's column order.
// A column that `present`
// marks absent is not read: the vehicle keeps its value there (the category too, which is
// otherwise required). False with the reason (GBK) for a line that cannot be used.
bool VehicleOfFields(const std::vector<std::string>& fields,
                     const std::array<bool, kVehicleColumnCount>& present, Vehicle& vehicle,
                     GbkBytes& reason);

// A date as the list writes it: yyyy-mm-dd, empty for none.
GbkBytes ListDateText(const std::optional<CalendarDate>& date);

} // namespace tavo
