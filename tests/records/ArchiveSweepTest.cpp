// The archive sweep in a temporary program folder, "today" being 2024-03-05: the age rule, the
// free-space rule through a free-space function of the test's own, what is never deleted, and
// deletions that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "DeletionGuard.h"
#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "records/ArchiveSweep.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// 1 MiB in bytes; with MinFreeMB 1, Growing(kMB) is exactly at the limit.
constexpr std::uint64_t kMB = 1024 * 1024;

// The texts of a log file's lines, stamps removed.
std::vector<GbkBytes> LineTexts(GbkView log) {
    // Each line is taken to be a 20-byte stamp, its text, then \r\n. Only the text between is
    // kept, so comparisons do not depend on the clock.
    std::vector<GbkBytes> texts;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        texts.push_back(log.substr(at + 20, end - at - 20));
        at = end + 2;
    }
    return texts;
}

// Year, month and day must be exactly 4, 2 and 2 digits with no sign, year 0000 is refused, and
// the day must exist under the leap-year rule. 2000-02-29 passes and 1900-02-29 fails.
TEST(SweepDateTest, FolderNamesFormADateOnlyWhenTheDayExists) {
    struct Case {
        GbkView Year;
        GbkView Month;
        GbkView Day;
        bool Valid;
    };
    const Case cases[] = {
        {"2024", "03", "05", true},  {"2024", "02", "29", true},  {"2023", "02", "29", false},
        {"2000", "02", "29", true},  {"1900", "02", "29", false}, {"2024", "12", "31", true},
        {"2024", "04", "31", false}, {"2024", "00", "05", false}, {"2024", "13", "01", false},
        {"2024", "03", "00", false}, {"2024", "3", "05", false},  {"2024", "03", "5", false},
        {"24", "03", "05", false},   {"2024", "0a", "05", false}, {"0000", "01", "01", false},
        {"2024", "+3", "05", false},
    };
    for (const Case& c : cases) {
        LocalTime date;
        EXPECT_EQ(DateOfNames(c.Year, c.Month, c.Day, date), c.Valid)
            << c.Year << "-" << c.Month << "-" << c.Day;
    }
}

// Days are counted from 1970-01-01 as day 0, and days before it are negative. 2024-02-29 is 19782,
// so the next day is 19783 with no gap.
TEST(SweepDateTest, DayNumbersCountCalendarDays) {
    struct Case {
        LocalTime Date;
        std::int64_t Day;
    };
    const Case cases[] = {
        {{1970, 1, 1}, 0},      {{1969, 12, 31}, -1},   {{2000, 3, 1}, 11017},
        {{2024, 2, 29}, 19782}, {{2024, 3, 1}, 19783},  {{2024, 12, 31}, 20088},
        {{2025, 1, 1}, 20089},  {{1900, 3, 1}, -25508},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayNumber(c.Date), c.Day)
            << c.Date.year << "-" << c.Date.month << "-" << c.Date.day;
}

// Tests that use this fixture read back the debug lines the sweep writes for each deletion. Debug
// logging is turned on for them and turned off again before the base teardown.
class ArchiveSweepTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
        DebugLogEnabled = true;
    }
    void TearDown() override {
        DebugLogEnabled = false;
        RecordsTest::TearDown();
    }

    // Today is fixed at 2024-03-05, so every age below is counted from that day and not from the
    // clock.
    static LocalTime Today() { return MarchFifth(); }

    // A picture as the archive names them, in Log\<address>\<dateFolders>\.
    static GbkBytes Picture(GbkView address, GbkView dateFolders,
                            GbkView name = "20240301120000_A1.jpg") {
        // The archive layout is Log\address\year\month\day\picture. The default name has a
        // 14-digit stamp, an underscore and a lower-case .jpg extension.
        const GbkBytes relative = "Log\\" + address + "\\" + dateFolders + "\\" + name;
        WriteHostFile(Host(relative), "JPEG");
        return relative;
    }
    static bool Exists(GbkView relative) {
        std::error_code error;
        // symlink_status sees a link itself without following it, and any error gives not_found,
        // so a link whose target is gone still counts as existing.
        return fs::symlink_status(Host(relative), error).type() != fs::file_type::not_found;
    }
    static std::vector<GbkBytes> DebugTexts() {
        // Both logs are named with today's date, so they hold only this test's lines.
        return LineTexts(AsGbk(ReadHostFile(Host("Log\\Debug\\debugLog_20240305.txt"))));
    }
    static std::vector<GbkBytes> ErrorTexts() {
        return LineTexts(AsGbk(ReadHostFile(Host("Log\\ErrorLog_20240305.txt"))));
    }
    // KeepDays 0 keeps every file; KeepDays 3 removes the `gone` ones and keeps the `kept` ones.
    static void ExpectKeepDaysSweep(std::span<const GbkView> gone, std::span<const GbkView> kept) {
        EXPECT_TRUE(Sweep({0, 0})) << "KeepDays 0 keeps all";
        for (const GbkView file : gone)
            EXPECT_TRUE(Exists(file)) << file;

        // The same files must still exist after the KeepDays 0 sweep, or this second sweep would
        // pass without showing the age rule.
        EXPECT_TRUE(Sweep({3, 0}));
        for (const GbkView file : gone)
            EXPECT_FALSE(Exists(file)) << file;
        for (const GbkView file : kept)
            EXPECT_TRUE(Exists(file)) << file;
    }
    // The first field of SweepRules is KeepDays and the second MinFreeMB. An empty free-space
    // function is used when the test does not check space.
    static bool Sweep(SweepRules rules, FreeSpaceFunction freeSpace = {}) {
        return SweepArchive(rules, Today(), freeSpace);
    }
};

// A stop request ends the sweep at the next deletion: what it reached is gone, the rest stays
// whole, no error is written, and the next sweep finishes the job.
TEST_F(ArchiveSweepTest, AStopRequestEndsTheSweepBetweenDeletionsAndTheNextSweepGoesOn) {
    // 40 pictures spread over nine day folders of 2023-01, all older than three days, so every one
    // is due for deletion.
    constexpr int kPictures = 40;
    for (int i = 0; i < kPictures; ++i) {
        char day[16];
        char name[40];
        std::snprintf(day, sizeof day, "2023\\01\\%02d", 1 + i % 9);
        std::snprintf(name, sizeof name, "20230101000000_A%d.jpg", i);
        Picture("192.168.1.100", AsGbk(day), AsGbk(name));
    }
    const auto remaining = [] {
        int count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(Host("Log\\192.168.1.100")))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    };
    // With allowed 0, the stop function returns true before the first deletion and nothing is
    // removed. With 1 and then 7, exactly that many go on top of the earlier rounds.
    for (const int allowed : {0, 1, 7}) {
        SCOPED_TRACE(allowed);
        const int before = remaining();
        // Asked before each deletion: stop once `allowed` pictures are gone.
        SweepArchive({3, 0}, Today(), {}, [&] { return remaining() <= before - allowed; });
        EXPECT_EQ(remaining(), before - allowed);
    }
    EXPECT_FALSE(Exists("Log\\ErrorLog_20240305.txt")) << "a stop is no failure";

    // Without a stop, the remaining 32 pictures go, and with them every emptied day, month and
    // year folder.
    EXPECT_TRUE(Sweep({3, 0}));
    EXPECT_FALSE(Exists("Log\\192.168.1.100\\2023"));
}

// Each folder gets two pictures, both matching the archive's pattern, so a whole folder goes or
// stays. A folder dated after today is kept. Debug lines come oldest first across both addresses.
TEST_F(ArchiveSweepTest, DayFoldersOlderThanKeepDaysGoWithTheMonthAndYearFoldersTheyEmpty) {
    struct Case {
        GbkView Folder;
        bool Kept;
    };
    // Three days kept: 03-02 is three days before today, 03-01 four.
    const Case cases[] = {
        {"2024\\03\\06", true},  // ahead of the clock
        {"2024\\03\\05", true},  // today
        {"2024\\03\\02", true},  // three days before
        {"2024\\03\\01", false}, // four days before
        {"2024\\02\\29", false}, {"2023\\12\\31", false},
    };
    for (const Case& c : cases) {
        Picture("192.168.1.100", c.Folder);
        Picture("192.168.1.100", c.Folder, "20240301120000_A1_T_0_plate.jpg");
    }
    Picture("192.168.1.101", "2024\\02\\10");

    EXPECT_TRUE(Sweep({3, 0}));

    for (const Case& c : cases)
        EXPECT_EQ(Exists("Log\\192.168.1.100\\" + GbkBytes(c.Folder)), c.Kept) << c.Folder;
    EXPECT_FALSE(Exists("Log\\192.168.1.100\\2024\\02")) << "emptied month";
    EXPECT_FALSE(Exists("Log\\192.168.1.100\\2023")) << "emptied year";
    EXPECT_TRUE(Exists("Log\\192.168.1.100\\2024\\03"));
    EXPECT_FALSE(Exists("Log\\192.168.1.101\\2024"));
    // The address folder is never removed, even when its last year folder goes.
    EXPECT_TRUE(Exists("Log\\192.168.1.101")) << "the address folder stays";
    const GbkBytes line = Utf8ToGbk("已删除过期的存档文件夹：");
    EXPECT_EQ(DebugTexts(), (std::vector<GbkBytes>{line + "Log\\192.168.1.100\\2023\\12\\31",
                                                   line + "Log\\192.168.1.101\\2024\\02\\10",
                                                   line + "Log\\192.168.1.100\\2024\\02\\29",
                                                   line + "Log\\192.168.1.100\\2024\\03\\01"}));
    EXPECT_TRUE(ErrorTexts().empty());
}

// KeepDays 1 makes 2024-01-02 and its neighbours old enough. Only files matching the archive's
// pattern inside valid day folders count as pictures. An upper-case .JPG, a 13-digit stamp, a name
// missing the underscore and a folder with a picture's name are all left alone. So are day folders
// with an impossible date, and logs with the wrong stem, case, length, date or folder.
TEST_F(ArchiveSweepTest, WhatTheStationDidNotMakeIsLeftAlone) {
    const GbkBytes old = GbkView("Log\\192.168.1.100\\2024\\01\\02");
    const GbkBytes picture = Picture("192.168.1.100", "2024\\01\\02");
    const GbkBytes notes = old + "\\notes.txt";
    WriteHostFile(Host(notes), "mine");
    const GbkBytes operatorFolder = old + "\\20240102000000_kept.jpg"; // a folder, not a picture
    fs::create_directories(Host(operatorFolder));
    const GbkBytes operatorFiles[] = {
        Picture("192.168.1.100", "2024\\01\\03", "20240103000000_A1.JPG"),
        Picture("192.168.1.100", "2024\\01\\04", "2024010300000_A1.jpg"),
        Picture("192.168.1.100", "2024\\01\\05", "20240103000000A1.jpg"),
        Picture("192.168.1.100", "2024\\13\\01"),         // no such month
        Picture("192.168.1.100", "2024\\02\\30"),         // no such day
        Picture("192.168.1.100", "2024\\1\\05"),          // not two digits
        Picture("192.168.1.100", "backup\\2024\\01\\01"), // not a year
        Picture("192.168.1.100", "20240101"),             // not three levels
        GbkView("Log\\20240101120000_A1.jpg"),            // not in a day folder
        GbkView("Log\\Debug\\debugLog_20240101.txt.bak"),
        GbkView("Log\\Debug\\debuglog_20240101.txt"), // another stem
        GbkView("Log\\ErrorLog_2024010.txt"),
        GbkView("Log\\ErrorLog_20240230.txt"), // no such day
        GbkView("Log\\Other\\ErrorLog_20240101.txt"),
    };
    // Picture has already written the archive-shaped ones, so only the plain paths need writing
    // here.
    for (const GbkBytes& file : operatorFiles)
        if (!Exists(file))
            WriteHostFile(Host(file), "mine");

    EXPECT_TRUE(Sweep({1, 0}));

    // The picture goes, but the day folder stays because other files remain. One debug line names
    // the folder.
    EXPECT_FALSE(Exists(picture));
    EXPECT_TRUE(Exists(notes));
    EXPECT_TRUE(Exists(operatorFolder));
    for (const GbkBytes& file : operatorFiles)
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_EQ(DebugTexts(),
              std::vector<GbkBytes>{Utf8ToGbk("存档文件夹中有其他文件，只删除了存档图片：") + old});
    // The next sweep finds no picture there and says nothing.
    EXPECT_TRUE(Sweep({1, 0}));
    EXPECT_EQ(DebugTexts().size(), 1u);
}

// A link named like a year and a link named like an old day folder both point at a real old
// picture outside the program folder. A sweep that followed either link would delete it.
TEST_F(ArchiveSweepTest, LinksAreNeverFollowed) {
    // Outside the program folder, where a link in the archive points.
    const fs::path outside = root_ / "outside" / "2024" / "01" / "02";
    fs::create_directories(outside);
    WriteHostFile(outside / "20240102000000_A1.jpg", "JPEG");
    fs::create_directories(Host("Log\\linked"));
    fs::create_directories(Host("Log\\192.168.1.100\\2024\\01"));
    // The test is skipped where folder links cannot be made.
    if (!MakeFolderLink(root_ / "outside" / "2024", Host("Log\\linked\\2024")) ||
        !MakeFolderLink(outside, Host("Log\\192.168.1.100\\2024\\01\\03")))
        GTEST_SKIP() << "no folder links here";
    const GbkView links[] = {"Log\\linked\\2024", "Log\\192.168.1.100\\2024\\01\\03"};
    for (const GbkView link : links)
        if (!IsHostLink(Host(link)))
            GTEST_SKIP() << "links made here are not shown as links"; // Wine's are not

    EXPECT_TRUE(Sweep({1, 0}));
    EXPECT_TRUE(fs::exists(outside / "20240102000000_A1.jpg"));
    for (const GbkView link : links)
        EXPECT_TRUE(IsHostLink(Host(link))) << link << " stays";
}

// 03-01 is four days old and goes under KeepDays 3; 03-02 and the future 03-06 stay. The debug
// lines name the Debug log first, then the error logs oldest first.
TEST_F(ArchiveSweepTest, DailyLogsOlderThanKeepDaysGoAndTodaysStay) {
    const GbkView gone[] = {"Log\\Debug\\debugLog_20240301.txt", "Log\\ErrorLog_20240301.txt",
                            "Log\\ErrorLog_20231231.txt"};
    const GbkView kept[] = {"Log\\Debug\\debugLog_20240302.txt", "Log\\ErrorLog_20240302.txt",
                            "Log\\ErrorLog_20240306.txt"};
    for (const GbkView file : gone)
        WriteHostFile(Host(file), "old\r\n");
    for (const GbkView file : kept)
        WriteHostFile(Host(file), "recent\r\n");

    ExpectKeepDaysSweep(gone, kept);
    const GbkBytes line = Utf8ToGbk("已删除过期的日志：");
    EXPECT_EQ(DebugTexts(), (std::vector<GbkBytes>{line + "Log\\Debug\\debugLog_20240301.txt",
                                                   line + "Log\\ErrorLog_20231231.txt",
                                                   line + "Log\\ErrorLog_20240301.txt"}));
}

// The date is read from the first eight digits of an event name of the form date T time Z - number
// - hex .json. Names that do not match, impossible dates, other extensions and files still in
// Outbox are kept. All deletions are reported in one line with the count and the folder.
TEST_F(ArchiveSweepTest, RejectedEventsOlderThanKeepDaysGoByTheDateInTheirName) {
    const GbkView gone[] = {"Log\\Outbox\\rejected\\20240301T235959999Z-00000001-1a2b3c4d.json",
                            "Log\\Outbox\\rejected\\20231231T000000000Z-00000009-1a2b3c4d.json"};
    const GbkView kept[] = {
        "Log\\Outbox\\rejected\\20240302T000000000Z-00000002-1a2b3c4d.json",
        "Log\\Outbox\\rejected\\20240305T000000000Z-00000003-1a2b3c4d.json",
        "Log\\Outbox\\rejected\\20240301-notes.json",              // not an event's name
        "Log\\Outbox\\rejected\\20240230T000000000Z-1.json",       // no such day
        "Log\\Outbox\\rejected\\20240301T000000000Z-1.txt",        // not an event's file
        "Log\\Outbox\\20240301T000000000Z-00000004-1a2b3c4d.json", // still waiting to be sent
    };
    for (const GbkView file : gone)
        WriteHostFile(Host(file), "{}");
    for (const GbkView file : kept)
        WriteHostFile(Host(file), "{}");

    ExpectKeepDaysSweep(gone, kept);
    EXPECT_EQ(DebugTexts(), std::vector<GbkBytes>{
                                Utf8ToGbk("已删除过期的被拒上传事件 2 个：Log\\Outbox\\rejected")});
    EXPECT_TRUE(ErrorTexts().empty());
}

// Free space grows by 600 KiB for each day folder gone from the starting four.
class FreeSpaceSweepTest : public ArchiveSweepTest {
protected:
    // Four day folders over two addresses, each with one picture: 01-31, 02-20, 03-02 and today's
    // 03-05.
    void SetUp() override {
        ArchiveSweepTest::SetUp();
        for (const GbkView folder : {GbkView("Log\\192.168.1.101\\2024\\03\\02"),
                                     GbkView("Log\\192.168.1.100\\2024\\02\\20"),
                                     GbkView("Log\\192.168.1.101\\2024\\01\\31"),
                                     GbkView("Log\\192.168.1.100\\2024\\03\\05")})
            WriteHostFile(Host(GbkBytes(folder) + "\\20240101000000_A.jpg"), "JPEG");
    }
    // Reported free space is base plus 600 KiB for each of the four folders already gone. Every
    // path asked about is recorded in asked_.
    FreeSpaceFunction Growing(std::uint64_t base) {
        return [this, base](const fs::path& path) -> std::optional<std::uint64_t> {
            asked_.push_back(path);
            std::uint64_t gone = 0;
            for (const GbkView folder : {GbkView("Log\\192.168.1.101\\2024\\03\\02"),
                                         GbkView("Log\\192.168.1.100\\2024\\02\\20"),
                                         GbkView("Log\\192.168.1.101\\2024\\01\\31"),
                                         GbkView("Log\\192.168.1.100\\2024\\03\\05")})
                gone += Exists(folder) ? 0 : 1;
            return base + gone * 600 * 1024;
        };
    }
    std::vector<fs::path> asked_;
};

TEST_F(FreeSpaceSweepTest, OldestDayFoldersAcrossAddressesGoUntilEnoughIsFree) {
    // MinFreeMB 1 is 1024 KiB. One folder gone gives 600 KiB, still short, and two give 1200 KiB,
    // so the sweep stops after the second oldest.
    EXPECT_TRUE(Sweep({0, 1}, Growing(0))); // two folders free 1200 KiB
    EXPECT_FALSE(Exists("Log\\192.168.1.101\\2024\\01\\31"));
    EXPECT_FALSE(Exists("Log\\192.168.1.100\\2024\\02\\20"));
    EXPECT_TRUE(Exists("Log\\192.168.1.101\\2024\\03\\02"));
    EXPECT_TRUE(Exists("Log\\192.168.1.100\\2024\\03\\05"));
    const GbkBytes line = Utf8ToGbk("磁盘空间不足，已删除存档文件夹：");
    EXPECT_EQ(DebugTexts(), (std::vector<GbkBytes>{line + "Log\\192.168.1.101\\2024\\01\\31",
                                                   line + "Log\\192.168.1.100\\2024\\02\\20"}));
    ASSERT_FALSE(asked_.empty());
    // The first free-space question is about the Log folder.
    EXPECT_EQ(asked_.front(), Host("Log"));
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(FreeSpaceSweepTest, EnoughFreeSpaceDeletesNothing) {
    // 1 MiB free already meets MinFreeMB 1, so equality is enough. Space is asked once and nothing
    // is deleted.
    EXPECT_TRUE(Sweep({0, 1}, Growing(kMB)));
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(Exists("Log\\192.168.1.101\\2024\\01\\31"));
    EXPECT_TRUE(DebugTexts().empty());
}

TEST_F(FreeSpaceSweepTest, TodaysFolderStaysWhenNothingElseIsLeftAndOneErrorLineSaysSo) {
    // MinFreeMB 100 cannot be met. The three older folders go, giving 1800 KiB, reported as 1 MB
    // after dividing by 1024 and rounding down. Today's folder is never taken, and the sweep
    // returns false.
    EXPECT_FALSE(Sweep({0, 100}, Growing(0)));
    EXPECT_TRUE(Exists("Log\\192.168.1.100\\2024\\03\\05"));
    const GbkBytes error =
        Utf8ToGbk("磁盘剩余空间 1 MB，少于 MinFreeMB=100 MB，已没有可删除的存档");
    EXPECT_EQ(ErrorTexts(), std::vector<GbkBytes>{error});
    const std::vector<GbkBytes> debug = DebugTexts();
    // The error line is also echoed into the debug log after the three deletion lines.
    ASSERT_EQ(debug.size(), 4u) << "three folders, then the error's echo";
    EXPECT_EQ(debug.back(), error);
}

TEST_F(FreeSpaceSweepTest, UnknownFreeSpaceDeletesNothingAndIsLogged) {
    // When the free space cannot be found, nothing is deleted, the sweep returns false, and one
    // error line is written.
    EXPECT_FALSE(Sweep({0, 1}, [](const fs::path&) { return std::optional<std::uint64_t>(); }));
    EXPECT_TRUE(Exists("Log\\192.168.1.101\\2024\\01\\31"));
    EXPECT_EQ(ErrorTexts(), std::vector<GbkBytes>{Utf8ToGbk("存档清理无法得知磁盘的剩余空间")});
}

TEST_F(FreeSpaceSweepTest, AgeRuleRunsFirstAndTheSpaceRuleTakesTheRest) {
    // 01-31 is 34 days old, past KeepDays 30, and goes by age. That leaves 600 KiB, short of 1024,
    // so the space rule takes the oldest remaining folder, 02-20, and stops at 1200 KiB.
    EXPECT_TRUE(Sweep({30, 1}, Growing(0)));
    EXPECT_FALSE(Exists("Log\\192.168.1.101\\2024\\01\\31")); // 34 days: too old
    EXPECT_FALSE(Exists("Log\\192.168.1.100\\2024\\02\\20")); // oldest of the rest
    EXPECT_TRUE(Exists("Log\\192.168.1.101\\2024\\03\\02"));
    EXPECT_EQ(DebugTexts(), (std::vector<GbkBytes>{Utf8ToGbk("已删除过期的存档文件夹：") +
                                                       "Log\\192.168.1.101\\2024\\01\\31",
                                                   Utf8ToGbk("磁盘空间不足，已删除存档文件夹：") +
                                                       "Log\\192.168.1.100\\2024\\02\\20"}));
}

// The guarded picture cannot be deleted. The sweep still removes its neighbour, the other
// address's folder and the old error log, and then returns false.
TEST_F(ArchiveSweepTest, FailedDeletionIsOneErrorLineAndTheRestIsSweptAllTheSame) {
    const GbkBytes stuck = Picture("192.168.1.100", "2024\\01\\02", "20240102000000_A1.jpg");
    const GbkBytes loose = Picture("192.168.1.100", "2024\\01\\02", "20240102000001_A2.jpg");
    Picture("192.168.1.101", "2024\\01\\03");
    WriteHostFile(Host("Log\\ErrorLog_20240101.txt"), "old\r\n");
    DeletionGuard guard(Host(stuck));
    if (!guard.Holds())
        GTEST_SKIP() << "this system cannot keep a file from deletion";

    EXPECT_FALSE(Sweep({1, 0}));

    EXPECT_TRUE(Exists(stuck));
    EXPECT_FALSE(Exists(loose));
    // A day folder that still holds a file is not removed.
    EXPECT_TRUE(Exists("Log\\192.168.1.100\\2024\\01\\02")) << "its folder stays";
    EXPECT_FALSE(Exists("Log\\192.168.1.101\\2024"));
    EXPECT_FALSE(Exists("Log\\ErrorLog_20240101.txt"));
    const std::vector<GbkBytes> errors = ErrorTexts();
    ASSERT_EQ(errors.size(), 1u);
    // The error text ends with an error number that varies by system, so only its start is
    // compared.
    EXPECT_TRUE(
        errors[0].starts_with(Utf8ToGbk("存档清理删除失败：") + stuck + Utf8ToGbk("（错误 ")))
        << errors[0];
}

} // namespace
} // namespace tavo
