// GBK (code page 936) <-> UTF-16, the one place where the station converts text.
//
// Windows converts with MultiByteToWideChar / WideCharToMultiByte and code page 936, Linux with
// iconv's CP936; both sides share the walk below, so malformed input comes out the same way on
// both platforms:
//   - a byte 0x00..0x7F is the character of the same code;
//   - a lead byte 0x81..0xFE followed by a trail byte 0x40..0x7E or 0x80..0xFE is one double-byte
//     character; a pair that code page 936 does not define becomes one '?' (U+003F);
//   - a lead byte without a valid trail byte after it (at the end of the text, or before a byte
//     that cannot be a trail byte) becomes one '?', and the following byte is read on its own;
//   - the single bytes 0x80 and 0xFF become what code page 936 makes of them, else '?'.
// Encoding back: a character that code page 936 cannot represent (a lone surrogate, a character
// outside the BMP, a character without a GBK code) becomes one '?'. No best-fit mapping is used.
// So for well-formed GBK text, GBK -> UTF-16 -> GBK gives the same bytes.
//
// Texts that must keep every character (the vehicle list's, typed in a window or read from a
// UTF-8 file, and written back as UTF-8) are encoded "keeping all": a character GBK has no code
// for becomes a four-byte code of GB18030's form (a lead byte, 0x30..0x39, a lead byte,
// 0x30..0x39), which no GBK character takes, instead of '?'. A character above U+FFFF gets the
// code GB18030 gives it; one of U+0080..U+FFFF a code from the numbers GB18030 leaves free
// (GB18030's own codes there follow a table the station does not carry). Decoding reads these
// codes back as their characters, wherever the text goes; any other four bytes of that form are
// malformed as above. Such a code is not GBK: the vehicle list's file holding one is written as
// UTF-8 (the index and the logs keep the four bytes, which a GB18030 reader shows above U+FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/GbkBytes.h"

namespace tavo {

// The walk over GBK bytes that every reader of GBK text shares: the byte count (1 or 2) of the
// character that starts at `at` (which must be inside the text). A lead byte (0x81..0xFE)
// followed by a trail byte (0x40..0x7E, 0x80..0xFE) is one double-byte character; every other
// byte is a character of its own. So a byte such as '\' (0x5C) or ']' (0x5D) that is the
// second byte of a character is never taken for itself.
std::size_t GbkCharacterLength(GbkView text, std::size_t at);

// The four conversions between the station's GBK and the other two encodings; every text that
// changes encoding goes through one of them.
// GBK -> UTF-16 (the window's texts and the Windows functions; host paths on Windows).
std::u16string GbkToUtf16(GbkView gbk);
// UTF-16 -> GBK (what the window and the Windows functions hand back).
GbkBytes Utf16ToGbk(std::u16string_view text);
// UTF-16 -> GBK keeping every character (see above): what a guard types into the vehicle list.
GbkBytes Utf16ToGbkKeepingAll(std::u16string_view text);
// True when the text holds a character GBK has no code for, as its four-byte code.
bool HoldsFourByteCodes(GbkView text);
// GBK -> UTF-8 (the event feed; host paths and terminal messages on Linux).
std::string GbkToUtf8(GbkView gbk);
// UTF-8 -> GBK (texts written in this source, the event feed's texts).
GbkBytes Utf8ToGbk(std::string_view utf8);
// UTF-8 -> GBK keeping every character (see above): the lines of a UTF-8 vehicle list.
GbkBytes Utf8ToGbkKeepingAll(std::string_view utf8);

// UTF-16 -> UTF-8, the step under GbkToUtf8.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends one Unicode code point (at most U+10FFFF) to out in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

namespace detail {
// Platform side (GbkText_posix.cpp, GbkText_win.cpp): one character of code page 936 to one
// UTF-16 unit and back. They return false when the code page has no such character.
bool DecodeGbkCharacter(std::string_view piece, char16_t& out);
bool EncodeGbkCharacter(char16_t character, std::string& out);
} // namespace detail

} // namespace tavo
