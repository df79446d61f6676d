// The camera address rule, from the table of cases that the installer's test reads too, and the
// rule for the picture paths that the records window opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "common/ArchivePicture.h"
#include "common/CameraAddress.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"

namespace tavo {
namespace {

TEST(IsCameraAddress, AcceptsExactlyTheTableOfCasesThatTheInstallerUses) {
#ifdef _WIN32
    // Under Wine, the Linux path through the drive of the whole file system.
    std::string path = std::string("Z:") + TAVO_CAMERA_ADDRESSES;
    std::replace(path.begin(), path.end(), '/', '\\');
#else
    const std::string path = TAVO_CAMERA_ADDRESSES;
#endif
    // Opened in binary, so a CR LF line end reaches getline's result with its CR, which the loop
    // then strips.
    std::ifstream table(path, std::ios::binary);
    ASSERT_TRUE(table) << path;
    int accepted = 0, refused = 0;
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first space splits the line, so any spaces after it stay part of the address
        // under test; "accept" and the address after the blank expect true, "refuse" expects
        // false.
        const std::size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        const std::string verdict = line.substr(0, blank);
        ASSERT_TRUE(verdict == "accept" || verdict == "refuse") << line;
        // The table is UTF-8; the station's settings are GBK.
        const GbkBytes address = Utf8ToGbk(line.substr(blank + 1));
        EXPECT_EQ(IsCameraAddress(address), verdict == "accept") << line;
        // Picks which counter to raise by the verdict, so each line lands in exactly one tally.
        ++(verdict == "accept" ? accepted : refused);
    }
    // The floors make a table that was read short, or holds mostly comments, fail instead of
    // passing on a handful of checks.
    EXPECT_GT(accepted, 3);
    EXPECT_GT(refused, 10);
}

class ArchivePictureTest : public ::testing::Test {
protected:
    // The program folder is saved here and restored in TearDown, so later tests see the folder
    // they had before this fixture changed it.
    void SetUp() override {
        saved_ = ProgramFolder();
        folder_ = std::filesystem::temp_directory_path() /
                  ("tavo-archive-picture-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "Log" / "10.0.0.1");
        SetProgramFolder(Utf16ToGbk(folder_.u16string()));
    }
    void TearDown() override {
        SetProgramFolder(saved_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    GbkBytes saved_;
    std::filesystem::path folder_;
};

TEST_F(ArchivePictureTest, OnlyJpegsBelowLogWithoutAWayOutMayBeOpened) {
    const struct {
        const char* path;
        bool openable;
    } cases[] = {
        {"Log\\10.0.0.1\\2024\\03\\05\\20240305140709_闽A1.jpg", true},
        {"Log\\10.0.0.1\\a.JPG", true},
        {"Log/10.0.0.1/a.jpg", true},
        {"..\\x.bat", false},
        {"Log\\Outbox\\x.bat", false},
        {"Log\\..\\x.jpg", false},
        {"Log\\10.0.0.1\\a.jpg.bat", false},
        {"Log\\10.0.0.1\\a.jpeg", false},
        {"Log\\.jpg\\x.exe", false},
        {"C:\\Log\\a.jpg", false},
        {"\\\\host\\Log\\a.jpg", false},
        {"Log\\a.jpg:stream.bat", false},
        {"Log\\CON.jpg", false},
        {"tavoCamera.jpg", false},
        {"", false},
    };
    // Paths are given in UTF-8 and converted to GBK; the accepted ones are relative, start with
    // Log, end in .jpg in either case and use either slash, while parent steps, drive or share
    // roots, stream suffixes, device names and other extensions are refused.
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableArchivePicture(Utf8ToGbk(c.path)), c.openable) << c.path;
}

#ifndef _WIN32
// Built only off Windows, where links can be made without special rights.
TEST_F(ArchivePictureTest, ALinkOnTheWayOrAtThePictureIsRefused) {
    const std::filesystem::path elsewhere = folder_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_TRUE(CreateNewHostFile(elsewhere / "x.jpg"));
    // A folder link under Log that leads to a folder outside it, and a file link beside a plain
    // picture.
    std::filesystem::create_directory_symlink(elsewhere, folder_ / "Log" / "linked");
    std::filesystem::create_symlink(elsewhere / "x.jpg", folder_ / "Log" / "10.0.0.1" / "l.jpg");
    ASSERT_TRUE(CreateNewHostFile(folder_ / "Log" / "10.0.0.1" / "plain.jpg"));

    EXPECT_TRUE(IsOpenableArchivePicture(GbkView("Log\\10.0.0.1\\plain.jpg")));
    EXPECT_FALSE(IsOpenableArchivePicture(GbkView("Log\\linked\\x.jpg")));
    EXPECT_FALSE(IsOpenableArchivePicture(GbkView("Log\\10.0.0.1\\l.jpg")));
    // HasLinkOnTheWay reports the folder link on the path itself, apart from the openable check.
    EXPECT_TRUE(HasLinkOnTheWay(GbkView("Log\\linked\\x.jpg")));
    EXPECT_FALSE(HasLinkOnTheWay(GbkView("Log\\10.0.0.1\\plain.jpg")));
}
#endif

} // namespace
} // namespace tavo
