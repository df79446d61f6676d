// Whole numbers and amounts of money from the settings file's texts.
#include "common/NumberText.h"

namespace tavo {

// The text is read as digits only, with no sign or blank, so "-1" or " 5" fails at its first
// character; on any false `value` is left as it was.
bool ParseWholeNumber(GbkView text, std::int32_t low, std::int32_t high, std::int32_t& value) {
    if (text.empty())
        return false;
    // Widened to 64 bits and checked against `high` after every digit, so the number stays within
    // `high` * 10 + 9 and cannot overflow. For example, "123" with high 100 goes 1, 12, then 123
    // and fails.
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
        if (number > high)
            return false;
    }
    // `low` is checked only at the end, because the number only grows as digits come.
    if (number < low)
        return false;
    value = static_cast<std::int32_t>(number);
    return true;
}

bool ParseYuanTenths(GbkView text, std::int64_t highFen, std::int64_t& fen) {
    std::int64_t yuan = 0;
    std::size_t at = 0;
    // The whole 元 are read up to the first '.', and a second '.' is refused later as a decimal
    // that is not a digit.
    for (; at < text.size() && text[at] != '.'; ++at) {
        const char c = text[at];
        if (c < '0' || c > '9')
            return false;
        yuan = yuan * 10 + (c - '0');
        if (yuan * 100 > highFen)
            return false;
    }
    if (at == 0)
        return false; // no 元 digit: empty, or ".5"
    std::int64_t tenths = 0;
    if (at < text.size()) {
        // "5." leaves no decimals and counts as 5 元; "2.55" leaves two and is refused.
        const std::size_t decimals = text.size() - at - 1;
        if (decimals > 1)
            return false;
        if (decimals == 1) {
            const char c = text[at + 1];
            if (c < '0' || c > '9')
                return false;
            tenths = c - '0';
        }
    }
    // A single decimal is worth ten fen each, so "2.5" gives 200 + 50 = 250 fen. The tenths can
    // still push a total that passed the 元 check past `highFen`.
    const std::int64_t total = yuan * 100 + tenths * 10;
    if (total > highFen)
        return false;
    fen = total;
    return true;
}

GbkBytes YuanText(std::int64_t fen) {
    const bool negative = fen < 0;
    // The magnitude is taken in unsigned arithmetic, so even the most negative int64 has one to
    // print.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    GbkBytes text = DecimalText(static_cast<long long>(magnitude / 100));
    // The last two digits are the fen after the point: 1250 gives "12.50", and -5 gives "0.05"
    // with the sign put in front afterwards.
    const unsigned cents = static_cast<unsigned>(magnitude % 100);
    text += GbkView(".");
    text.push_back(static_cast<char>('0' + cents / 10));
    text.push_back(static_cast<char>('0' + cents % 10));
    return negative ? GbkView("-") + text : text;
}

} // namespace tavo
