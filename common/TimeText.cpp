// Time texts of the archive and the logs.
#include "common/TimeText.h"

namespace tavo {

namespace {

// The value in decimal, padded with leading zeros to at least `width` digits.
GbkBytes Digits(int value, std::size_t width) {
    GbkBytes text = DecimalText(value);
    if (text.size() < width)
        text.insert(0, GbkBytes(width - text.size(), '0'));
    return text;
}

} // namespace

GbkBytes CompactDate(const LocalTime& time) {
    return Digits(time.year, 4) + Digits(time.month, 2) + Digits(time.day, 2);
}

GbkBytes CompactStamp(const LocalTime& time) {
    return CompactDate(time) + Digits(time.hour, 2) + Digits(time.minute, 2) +
           Digits(time.second, 2);
}

GbkBytes DateFolders(const LocalTime& time) {
    return Digits(time.year, 4) + "\\" + Digits(time.month, 2) + "\\" + Digits(time.day, 2);
}

GbkBytes LogLineStamp(const LocalTime& time) {
    return Digits(time.year, 4) + "-" + Digits(time.month, 2) + "-" + Digits(time.day, 2) + " " +
           Digits(time.hour, 2) + ":" + Digits(time.minute, 2) + ":" + Digits(time.second, 2) + " ";
}

} // namespace tavo
