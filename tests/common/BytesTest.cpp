/*
 * Checks two byte helpers: TrimText, which drops bytes of value 32 or below from both ends of GBK
 * text but keeps them inside, and TextUpToNul, which reads a fixed-size character area up to its
 * first NUL.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"

namespace tavo {
namespace {

TEST(TrimText, RemovesBytesUpTo32AtBothEndsOnly) {
    struct Case {
        std::string_view in;
        std::string_view out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n192.168.1.100 \x01\x1f", "192.168.1.100"},
        {std::string_view("\0A B\0", 5), "A B"},
        {"A\x21", "A\x21"}, // 33 is kept
        {"\xC3\xF6"
         "A ",
         "\xC3\xF6"
         "A"}, // high bytes are never trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimText(AsGbk(c.in)), AsGbk(c.out)) << "input: " << c.in;
}

TEST(TextUpToNul, StopsAtNulOrAtTheAreaEnd) {
    const char area[4] = {'A', 'B', '\0', 'C'};
    EXPECT_EQ(TextUpToNul(area, 4), "AB");
    const char full[3] = {'X', 'Y', 'Z'};
    EXPECT_EQ(TextUpToNul(full, 3), "XYZ");
    // A null area gives empty text whatever size is passed.
    EXPECT_EQ(TextUpToNul(nullptr, 10), "");
}

} // namespace
} // namespace tavo
