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

// One CSV record at a time, with the line it starts on. Quotes count at the start of a field;
// inside quotes "" is one quote; a record ends at CR LF, LF or the end of the text. At most
// kMostFieldsRead fields are kept of a record and kMostFieldBytes + 1 bytes of a field; the rest
// is passed over.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    enum class Outcome { Record, End, OpenQuote };

    Outcome Next(std::vector<std::string>& fields, std::int32_t& line);

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::int32_t line_ = 1;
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
