#include <gtest/gtest.h>

#include "common/GbkText.h"

namespace tavo {
namespace {

TEST(GbkText, PlateRoundTripsWithTheSameBytes) {
    const GbkBytes plate(AsGbk("\xC3\xF6"
                               "AR2346")); // 闽AR2346
    const std::u16string wide = GbkToUtf16(plate);
    EXPECT_EQ(wide, u"闽AR2346");
    EXPECT_EQ(Utf16ToGbk(wide), plate);
    EXPECT_EQ(Utf8ToGbk("闽AR2346"), plate);
    EXPECT_EQ(GbkToUtf8(plate), "闽AR2346");
}

TEST(GbkText, TrailByte5CStaysInsideItsCharacter) {
    const GbkBytes text(AsGbk("\xD5\x5C")); // a GBK character whose second byte is the byte of '\'
    const std::u16string wide = GbkToUtf16(text);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NE(wide[0], u'\\');
    EXPECT_EQ(Utf16ToGbk(wide), text);
}

TEST(GbkText, CharacterLengthPairsALeadByteOnlyWithATrailByte) {
    struct Case {
        std::string_view text;
        std::size_t length; // of the character at the start
    } cases[] = {
        {"A\xC3", 1},    {"\xC3\xF6", 2}, // 闽
        {"\xD5\x5C", 2},                  // the second byte is the byte of '\\'
        {"\x81\x40", 2},                  // lowest lead and trail bytes
        {"\xFE\xFE", 2},                  // highest
        {"\x81\x7F", 1},                  // 0x7F is no trail byte
        {"\x81\xFF", 1},                  // nor is 0xFF
        {"\x81\x3F", 1},                  // nor a byte below 0x40
        {"\xC3", 1},                      // a lead byte at the end
        {"\x80\x40", 1},                  // 0x80 is no lead byte
        {"\xFF\x40", 1},                  // nor is 0xFF
        {"]\x81", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkCharacterLength(AsGbk(c.text), 0), c.length) << GbkToUtf8(AsGbk(c.text));
}

TEST(GbkText, MalformedInputBecomesQuestionMarks) {
    struct Case {
        std::string_view gbk;
        std::u16string_view wide;
    } cases[] = {
        {"A\xC3", u"A?"}, // lone lead byte at the end
        {"\xC3\x20"
         "B",
         u"? B"}, // lead byte before a blank: the blank is read on its own
        {"\xFF"
         "A",
         u"?A"}, // 0xFF is no character
        {std::string_view("\0\x7F", 2), std::u16string_view(u"\0\x7F", 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkToUtf16(AsGbk(c.gbk)), c.wide);
    // A valid pair shape is one character or one '?', never two characters.
    EXPECT_EQ(GbkToUtf16(AsGbk("\xC3"
                               "A"))
                  .size(),
              1u);
}

TEST(GbkText, UnencodableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(Utf16ToGbk(u"A\U0001F600B"), GbkView("A?B")); // outside the BMP
    EXPECT_EQ(Utf16ToGbk(std::u16string(1, char16_t(0xD800)) + u"C"),
              GbkView("?C"));                       // lone surrogate
    EXPECT_EQ(Utf16ToGbk(u"\u0E01"), GbkView("?")); // Thai: not in code page 936
}

// Keeping every character: what GBK lacks becomes a four-byte code (GB18030's own above U+FFFF,
// one of the numbers GB18030 leaves free below), read back as the character wherever it goes;
// what GBK holds stays its GBK bytes.
TEST(GbkText, KeepingAllHoldsWhatGbkLacksAsFourByteCodes) {
    struct Case {
        std::u16string_view wide;
        std::string_view gbk;
    } cases[] = {
        {u"\u5F20\U00020BB7", "\xD5\xC5\x95\x34\xB2\x35"}, // 张𠮷: GB18030's 95 34 B2 35
        {u"A\U0001F600B", "A\x94\x39\xFC\x36"
                          "B"},                                        // GB18030's 94 39 FC 36
        {u"\U00010000\U0010FFFF", "\x90\x30\x81\x30\xE3\x32\x9A\x35"}, // its first, last
        {u"\u0E01", "\x84\x34\x91\x35"}, // Thai: number 39420 + 0x0E01
        {u"\uAC00", "\x87\x36\x9E\x32"}, // Hangul: 39420 + 0xAC00
        {u"\u95FDAR2346", "\xC3\xF6"
                          "AR2346"}, // GBK's own stay
    };
    for (const auto& c : cases) {
        const GbkBytes gbk = Utf16ToGbkKeepingAll(c.wide);
        EXPECT_EQ(gbk, AsGbk(c.gbk)) << GbkToUtf8(AsGbk(c.gbk));
        EXPECT_EQ(GbkToUtf16(gbk), c.wide);
        EXPECT_EQ(Utf8ToGbkKeepingAll(Utf16ToUtf8(c.wide)), gbk);
        EXPECT_EQ(HoldsFourByteCodes(gbk), c.wide != u"\u95FDAR2346");
        // The plain conversion still makes '?' of them.
        EXPECT_EQ(HoldsFourByteCodes(Utf16ToGbk(c.wide)), false);
    }
    EXPECT_EQ(Utf16ToGbkKeepingAll(std::u16string(1, char16_t(0xD800)) + u"C"), GbkView("?C"));
    // Four bytes of the form that are no code the station makes stay malformed: GB18030's codes
    // below U+FFFF (81 30 81 30 is U+0080 there), a free number past U+FFFF, and a character GBK
    // holds (39420 + 0x95FD, 闽).
    struct Malformed {
        std::string_view gbk;
        std::u16string_view wide;
    } malformed[] = {
        {"\x81\x30\x81\x30", u"?0?0"},
        {"\x89\x33\xA6\x36", u"?3?6"},
        {"\x87\x31\xE0\x37", u"?1?7"},
        {"\xE3\x32\x9A\x36", u"?2?6"},
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(GbkToUtf16(AsGbk(c.gbk)), c.wide) << GbkToUtf8(AsGbk(c.gbk));
        EXPECT_FALSE(HoldsFourByteCodes(AsGbk(c.gbk)));
    }
}

} // namespace
} // namespace tavo
