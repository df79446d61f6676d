/*
 * Checks that GBK paths become host paths with only real backslashes split, and that program paths
 * are built under the program folder, which the test restores afterwards.
 */
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "common/HostPath.h"

namespace tavo {
namespace {

TEST(HostPath, BackslashesBecomeHostSeparatorsButNotInsideCharacters) {
    // 0xD55C: a double-byte character whose second byte is the byte of '\'.
    const GbkBytes gbk = GbkBytes("Log\\") + AsGbk("\xD5\x5C") + "\\a.jpg";
    const std::filesystem::path host = ToHostPath(gbk);
    std::vector<std::filesystem::path> parts(host.begin(), host.end());
    // Three parts, not four: the 0x5C inside the double-byte character stays in the middle name.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], std::filesystem::path("Log"));
    EXPECT_EQ(parts[2], std::filesystem::path("a.jpg"));
}

TEST(HostPath, ProgramPathJoinsTheProgramFolder) {
    const GbkBytes saved = ProgramFolder();
    SetProgramFolder("prog");
    EXPECT_EQ(ProgramFolder(), GbkView("prog\\"));
    EXPECT_EQ(ProgramPath("Log\\x.txt"), ToHostPath("prog\\Log\\x.txt"));
    SetProgramFolder(saved);
}

} // namespace
} // namespace tavo
