// The platform-neutral walk over GBK text; the per-character conversion is the platform's
// (GbkText_posix.cpp, GbkText_win.cpp).
#include "common/GbkText.h"

#include <cstdint>

namespace tavo {

namespace {

constexpr char16_t kReplacement = u'?';

bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool IsGbkTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The four-byte codes: lead, digit, lead, digit; a code's number counts them from 81 30 81 30.
// GB18030 gives its characters above U+FFFF the numbers from 189000 on; its numbers 39420 to
// 188999 are free, and the station numbers a character U+0080..U+FFFF there as 39420 + its code.
constexpr std::uint32_t kBmpCodeBase = 39420;
constexpr std::uint32_t kSupplementaryCodeBase = 189000;
constexpr std::size_t kFourByteCodeSize = 4;

bool IsCodeDigit(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x39;
}

// The number of the four-byte code at `at`, when one starts there.
bool FourByteCodeAt(GbkView text, std::size_t at, std::uint32_t& number) {
    if (text.size() - at < kFourByteCodeSize)
        return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (!IsGbkLeadByte(byte(0)) || !IsCodeDigit(byte(1)) || !IsGbkLeadByte(byte(2)) ||
        !IsCodeDigit(byte(3)))
        return false;
    number = (((byte(0) - 0x81u) * 10 + (byte(1) - 0x30u)) * 126 + (byte(2) - 0x81u)) * 10 +
             (byte(3) - 0x30u);
    return true;
}

void AppendFourByteCode(std::string& out, std::uint32_t number) {
    const char bytes[kFourByteCodeSize] = {
        static_cast<char>(0x81 + number / 12600), static_cast<char>(0x30 + number / 1260 % 10),
        static_cast<char>(0x81 + number / 10 % 126), static_cast<char>(0x30 + number % 10)};
    out.append(bytes, kFourByteCodeSize);
}

// The character of a four-byte code the station makes (a character GBK has no code for), as one
// or two UTF-16 units; false for any other number.
bool CharacterOfCode(std::uint32_t number, std::u16string& out) {
    if (number >= kSupplementaryCodeBase && number - kSupplementaryCodeBase <= 0xFFFFF) {
        const std::uint32_t above = number - kSupplementaryCodeBase;
        out += static_cast<char16_t>(0xD800 + (above >> 10));
        out += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
        return true;
    }
    if (number < kBmpCodeBase + 0x80 || number - kBmpCodeBase > 0xFFFF)
        return false;
    const auto character = static_cast<char16_t>(number - kBmpCodeBase);
    std::string gbk;
    // A character GBK holds has its own code: the four bytes are not read as it.
    if ((character >= 0xD800 && character <= 0xDFFF) || detail::EncodeGbkCharacter(character, gbk))
        return false;
    out += character;
    return true;
}

// UTF-16 -> GBK; a character GBK has no code for becomes its four-byte code when `keepAll`,
// else '?'.
GbkBytes EncodeGbk(std::u16string_view text, bool keepAll) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate: GBK has no character outside the BMP, and a lone one is malformed.
            const bool pair = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                              text[i + 1] <= 0xDFFF;
            if (pair && keepAll)
                AppendFourByteCode(out, kSupplementaryCodeBase +
                                            ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                                            (text[i + 1] - 0xDC00u));
            else
                out += '?';
            if (pair)
                ++i;
        } else if (!detail::EncodeGbkCharacter(c, out)) {
            if (keepAll)
                AppendFourByteCode(out, kBmpCodeBase + c);
            else
                out += '?';
        }
    }
    return AsGbkBytes(std::move(out));
}

// UTF-8 -> UTF-16; a malformed byte becomes '?'.
std::u16string Utf8ToUtf16(std::string_view utf8);

} // namespace

std::size_t GbkCharacterLength(GbkView text, std::size_t at) {
    return IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                   IsGbkTrailByte(static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

std::u16string GbkToUtf16(GbkView gbk) {
    std::u16string out;
    out.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        std::uint32_t number = 0;
        if (FourByteCodeAt(gbk, i, number) && CharacterOfCode(number, out)) {
            i += kFourByteCodeSize;
            continue;
        }
        const std::size_t width = GbkCharacterLength(gbk, i);
        char16_t c = 0;
        const bool known = (width == 2 || !IsGbkLeadByte(b)) &&
                           detail::DecodeGbkCharacter(gbk.bytes().substr(i, width), c);
        out += known ? c : kReplacement;
        i += width;
    }
    return out;
}

GbkBytes Utf16ToGbk(std::u16string_view text) {
    return EncodeGbk(text, false);
}

GbkBytes Utf16ToGbkKeepingAll(std::u16string_view text) {
    return EncodeGbk(text, true);
}

bool HoldsFourByteCodes(GbkView text) {
    for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at)) {
        std::uint32_t number = 0;
        std::u16string character;
        if (FourByteCodeAt(text, at, number) && CharacterOfCode(number, character))
            return true;
    }
    return false;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string GbkToUtf8(GbkView gbk) {
    return Utf16ToUtf8(GbkToUtf16(gbk));
}

GbkBytes Utf8ToGbk(std::string_view utf8) {
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}

GbkBytes Utf8ToGbkKeepingAll(std::string_view utf8) {
    return Utf16ToGbkKeepingAll(Utf8ToUtf16(utf8));
}

namespace {

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string wide;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            wide += kReplacement;
            ++i;
            continue;
        }
        if (i + extra >= utf8.size()) { // a sequence cut short by the end of the text
            wide += kReplacement;
            break;
        }
        for (std::size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (cp >> 10));
            wide += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            wide += static_cast<char16_t>(cp);
        }
    }
    return wide;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace tavo
