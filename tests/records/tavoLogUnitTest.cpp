// The text logs: daily files, the stamped line, the debug switch, the echo of errors, and the
// writes that fail.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordsFixture.h"
#include "common/CameraAddress.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo {
namespace {

// Starts the log unit after the base SetUp so the log folders are made under the fresh program
// folder.
class LogUnitTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }

    // The date is the day-file part of the name, as year, month and day digits.
    static GbkBytes DebugFile(GbkView date) {
        return AsGbkBytes(ReadHostFile(Host("Log\\Debug\\debugLog_" + date + ".txt")));
    }
    static GbkBytes ErrorFile(GbkView date) {
        return AsGbkBytes(ReadHostFile(Host("Log\\ErrorLog_" + date + ".txt")));
    }
};

TEST_F(LogUnitTest, UnitStartSetsTheNamesAndMakesTheFolders) {
    DebugLogEnabled = true;
    // Restarting switches debug logging off again, even after it was turned on.
    StartLogUnit();
    EXPECT_FALSE(DebugLogEnabled);
    EXPECT_EQ(DefaultLogName, GbkView("debugLog"));
    // ProgramFolder ends in a separator; dropping the last character gives the base for the log
    // folder names.
    const GbkBytes folder = ProgramFolder().substr(0, ProgramFolder().size() - 1);
    EXPECT_EQ(LogDir, folder + "\\Log");
    EXPECT_EQ(DebugLogDir, folder + "\\Log\\Debug");
    EXPECT_TRUE(std::filesystem::is_directory(Host("Log\\Debug")));
}

TEST_F(LogUnitTest, DebugLinesAreStampedAndAppendedToTheFileOfTheDay) {
    DebugLogEnabled = true;
    SetClockReadings({MarchFifth(9, 5, 3)});
    const GbkBytes connected = Utf8ToGbk("连接左边摄像头成功");
    EXPECT_TRUE(DebugLog(connected));
    EXPECT_TRUE(DebugLog(""));
    EXPECT_TRUE(DebugLog("first\r\nsecond"));
    // Each line is the stamp, a space, the text as passed, then CRLF. Empty text still gives a
    // line, and an embedded line break is written through unchanged.
    EXPECT_EQ(DebugFile("20240305"), "2024-03-05 09:05:03 " + connected + "\r\n" +
                                         "2024-03-05 09:05:03 \r\n" +
                                         "2024-03-05 09:05:03 first\r\nsecond\r\n");
}

TEST_F(LogUnitTest, ACameraAddressTheStationSkipsIsOneErrorLineNamingIt) {
    // Opened: trimmed, no line. Not configured: no line. Refused: one line naming it.
    EXPECT_EQ(CameraAddressToOpen(" 10.1.2.3 ", Utf8ToGbk("左边")), GbkView("10.1.2.3"));
    EXPECT_EQ(CameraAddressToOpen("  ", Utf8ToGbk("左边")), GbkView(""));
    EXPECT_FALSE(std::filesystem::exists(Host("Log\\ErrorLog_20240305.txt")));
    // A refused address returns empty and writes one error line with the side's name and the
    // address.
    EXPECT_EQ(CameraAddressToOpen("fe80::1", Utf8ToGbk("右边")), GbkView(""));
    EXPECT_EQ(ErrorFile("20240305"), "2024-03-05 14:07:09 " +
                                         Utf8ToGbk("右边摄像头的地址不可用，不打开：fe80::1") +
                                         "\r\n");
}

TEST_F(LogUnitTest, SwitchOffTouchesNoFileButErrorsAreStillLogged) {
    std::filesystem::remove_all(Host("Log"));
    // The fixture leaves debug logging off, so DebugLog fails without touching the disk, not even
    // to make the Log folder.
    EXPECT_FALSE(DebugLog("not written"));
    EXPECT_FALSE(std::filesystem::exists(Host("Log")));

    // Restarting remakes the Log folders removed above.
    StartLogUnit();
    EXPECT_TRUE(ErrorLog("written"));
    EXPECT_EQ(ErrorFile("20240305"), GbkView("2024-03-05 14:07:09 written\r\n"));
    // The empty debug folder shows that errors are not echoed while the switch is off.
    EXPECT_TRUE(std::filesystem::is_empty(Host("Log\\Debug")));
}

TEST_F(LogUnitTest, ErrorsAreEchoedToTheDebugLogWithAStampOfTheirOwn) {
    DebugLogEnabled = true;
    // Error log date and stamp at 14:07:09; the echo's date and stamp a second later.
    SetClockReadings({MarchFifth(14, 7, 9), MarchFifth(14, 7, 9), MarchFifth(14, 7, 10)});
    const GbkBytes text = Utf8ToGbk("车牌自动识别报错！") + "disk full";
    EXPECT_TRUE(ErrorLog(text));
    EXPECT_EQ(ErrorFile("20240305"), "2024-03-05 14:07:09 " + text + "\r\n");
    // The echo takes its own clock reading, one second after the error line's.
    EXPECT_EQ(DebugFile("20240305"), "2024-03-05 14:07:10 " + text + "\r\n");
}

TEST_F(LogUnitTest, LineWrittenAtMidnightCanCarryTheNewDayInTheFileOfTheDayBefore) {
    // The file name comes from the first reading and the stamp from the second, so "late" goes
    // into the earlier day's file stamped with midnight. The second write gets the last reading
    // repeated for both.
    SetClockReadings({MarchFifth(23, 59, 59), LocalTime{2024, 3, 6, 0, 0, 0, 0}});
    EXPECT_TRUE(ErrorLog("late"));
    EXPECT_TRUE(ErrorLog("next day"));
    EXPECT_EQ(ErrorFile("20240305"), GbkView("2024-03-06 00:00:00 late\r\n"));
    EXPECT_EQ(ErrorFile("20240306"), GbkView("2024-03-06 00:00:00 next day\r\n"));
}

// Log writes never create a missing folder; both calls report failure.
TEST_F(LogUnitTest, MissingLogFolderFailsTheWritesWithoutMakingIt) {
    DebugLogEnabled = true;
    std::filesystem::remove_all(Host("Log"));
    EXPECT_FALSE(ErrorLog("lost"));
    EXPECT_FALSE(DebugLog("lost"));
    EXPECT_FALSE(std::filesystem::exists(Host("Log")));
}

TEST_F(LogUnitTest, ErrorLogThatCannotBeOpenedIsNotEchoed) {
    DebugLogEnabled = true;
    // A folder at the error file's name makes opening it fail.
    std::filesystem::create_directory(Host("Log\\ErrorLog_20240305.txt"));
    EXPECT_FALSE(ErrorLog("lost"));
    EXPECT_FALSE(std::filesystem::exists(Host("Log\\Debug\\debugLog_20240305.txt")));
}

TEST_F(LogUnitTest, BeforeTheUnitStartsNothingIsWrittenAnywhere) {
    DebugLogEnabled = true;
    LogDir.clear();
    DebugLogDir.clear();
    EXPECT_FALSE(ErrorLog("lost"));
    EXPECT_FALSE(DebugLog("lost"));
    // With the folders cleared, nothing lands at the bare names either, so an empty folder does
    // not fall back to another place.
    EXPECT_FALSE(std::filesystem::exists(ToHostPath("\\ErrorLog_20240305.txt")));
    EXPECT_FALSE(std::filesystem::exists(ToHostPath("\\debugLog_20240305.txt")));
}

TEST_F(LogUnitTest, AppendLogLineCreatesTheFileThenAppends) {
    const GbkBytes path = LogDir + "\\" + Utf8ToGbk("日志") + ".txt";
    ASSERT_TRUE(AppendLogLine(path, "one"));
    ASSERT_TRUE(AppendLogLine(path, "two"));
    EXPECT_EQ(ReadHostFile(ToHostPath(path)),
              "2024-03-05 14:07:09 one\r\n2024-03-05 14:07:09 two\r\n");
    // Like the other log writes, AppendLogLine creates a missing file but not a missing folder.
    EXPECT_FALSE(AppendLogLine(LogDir + "\\missing\\x.txt", "lost"));
}

} // namespace
} // namespace tavo
