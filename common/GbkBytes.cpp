// The GBK text type's helpers.
#include "common/GbkBytes.h"

#include <ostream>
#include <string>

namespace tavo {

namespace {
// The cast to unsigned char keeps bytes of 0x80 and above from reading as negative, so GBK lead
// and trail bytes are never trimmed.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
} // namespace

GbkBytes TrimText(GbkView text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    // This loop stops at begin, so an all-blank text comes out empty; for " a\t", begin reaches 1
    // and end falls to 2, giving "a".
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    return GbkBytes(text.substr(begin, end - begin));
}

GbkBytes DecimalText(long long value) {
    return AsGbkBytes(std::to_string(value));
}

std::ostream& operator<<(std::ostream& out, GbkView text) {
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void PrintTo(GbkView text, std::ostream* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *out << '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped as well; byte 0xB0, for example, prints as \xB0
        // (0xB0 >> 4 picks 'B', 0xB0 & 0x0F picks '0').
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            *out << c;
        } else {
            *out << "\\x" << kHex[byte >> 4] << kHex[byte & 0x0F];
        }
    }
    *out << '"';
}

void PrintTo(const GbkBytes& text, std::ostream* out) {
    PrintTo(GbkView(text), out);
}

} // namespace tavo
