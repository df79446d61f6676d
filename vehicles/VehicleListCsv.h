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

// How a list's bytes are encoded.
enum class TextEncoding : std::uint8_t {
    Utf8Mark, // UTF-8 after a byte-order mark
    Utf8,     // valid UTF-8 with bytes above 0x7F
    Gbk,      // anything else (plain ASCII too)
};

// The encoding of a list's bytes: UTF-8's byte-order mark, else text that is valid UTF-8 (and not
// plain ASCII), else GBK.
TextEncoding DetectTextEncoding(std::string_view bytes);
// The bytes after the byte-order mark, when there is one.
std::string_view WithoutUtf8Mark(std::string_view bytes);

// One CSV record at a time, with the line it starts on. Quotes count at the start of a field;
// inside quotes "" is one quote; a record ends at CR LF, LF or the end of the text.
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

// The vehicle of one line whose fields stand in the list's column order. A column that `present`
// marks absent is not read: the vehicle keeps its value there (the category too, which is
// otherwise required). False with the reason (GBK) for a line that cannot be used.
bool VehicleOfFields(const std::vector<std::string>& fields, bool utf8,
                     const std::array<bool, kVehicleColumnCount>& present, Vehicle& vehicle,
                     GbkBytes& reason);

// A date as the list writes it: yyyy-mm-dd, empty for none.
GbkBytes ListDateText(const std::optional<CalendarDate>& date);

} // namespace tavo
