// The capture archive: folders and names by the time of arrival, taken names, hostile addresses and
// plates, and the pictures that must not be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "records/CaptureArchive.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace tavo {
namespace {

class CaptureArchiveTest : public RecordsTest {
protected:
    // Saves the bytes as received at 2024-03-05 14:07:09 and returns the path written; a failed
    // write is counted.
    GbkBytes Save(std::string_view picture, GbkView directory, GbkView plate,
                  std::uint8_t suffixFlag = 0, GbkView tag = "T",
                  const LocalTime& receivedAt = MarchFifth()) {
        GbkBytes path = GbkView("left over");
        if (!SaveCaptureImage(reinterpret_cast<const unsigned char*>(picture.data()),
                              static_cast<std::int32_t>(picture.size()), directory, plate,
                              suffixFlag, tag, receivedAt, path))
            ++writeFailures_;
        return path;
    }

    // Every file below the folder, as paths relative to it with '/'.
    static std::set<std::string> FilesBelow(const std::filesystem::path& folder) {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files.insert(std::filesystem::relative(entry.path(), folder).generic_string());
        return files;
    }

    // The names in the folder itself.
    static std::set<std::string> EntriesIn(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().generic_string());
        return names;
    }

    int writeFailures_ = 0; // saves that reported a failed write
    const GbkBytes plate_ = Utf8ToGbk("闽AR2346");
    const GbkBytes day_ = GbkView("Log\\192.168.1.100\\2024\\03\\05\\");
};

TEST_F(CaptureArchiveTest, FirstPictureOfTheDayMakesTheFoldersAndKeepsEveryByte) {
    const Bytes picture("\xFF\xD8\x00\r\n\x1A\x5C\xFF\xD9", 9);
    const GbkBytes path = Save(picture, "192.168.1.100", plate_, 1);
    EXPECT_EQ(path, day_ + "20240305140709_" + plate_ + "_plate.jpg");
    EXPECT_EQ(ReadHostFile(Host(path)), picture);
}

TEST_F(CaptureArchiveTest, FirstChoiceNamesByPlateAndSuffixFlag) {
    struct Case {
        GbkView directory;
        GbkView plate;
        std::uint8_t flag;
        GbkBytes name;
    } cases[] = {
        {"a", plate_, 0, "20240305140709_" + plate_ + ".jpg"},
        {"b", plate_, 1, "20240305140709_" + plate_ + "_plate.jpg"},
        {"c", plate_, 2, "20240305140709_" + plate_ + ".jpg"}, // only 1 adds the suffix
        {"d", "", 0, GbkView("20240305140709_.jpg")},
        {"e", "", 1, GbkView("20240305140709__plate.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        const GbkBytes path = Save("jpeg", c.directory, c.plate, c.flag);
        EXPECT_EQ(path, "Log\\" + GbkBytes(c.directory) + "\\2024\\03\\05\\" + c.name);
        EXPECT_EQ(ReadHostFile(Host(path)), "jpeg");
    }
}

TEST_F(CaptureArchiveTest, TakenNamesGetTagAndCounterAndTheCounterGoesPastNine) {
    std::vector<GbkBytes> paths;
    for (int i = 0; i < 13; ++i)
        paths.push_back(Save("picture " + std::to_string(i), "192.168.1.100", plate_, 1));

    const GbkBytes stem = day_ + "20240305140709_" + plate_;
    EXPECT_EQ(paths[0], stem + "_plate.jpg");
    for (int i = 1; i < 13; ++i)
        EXPECT_EQ(paths[i], stem + "_T_" + DecimalText(i - 1) + "_plate.jpg");
    // No picture replaced another.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(ReadHostFile(Host(paths[i])), "picture " + std::to_string(i));
    EXPECT_EQ(FilesBelow(program_).size(), 13u);
}

TEST_F(CaptureArchiveTest, EmptyTagLeavesTwoUnderscoresBeforeTheCounter) {
    Save("1", "192.168.1.100", plate_, 0, "");
    EXPECT_EQ(Save("2", "192.168.1.100", plate_, 0, ""),
              day_ + "20240305140709_" + plate_ + "__0.jpg");
}

// One result, one time: the folder and every name tried come from the time of arrival, whatever
// the clock says by the time the result is handled, which may be the next day.
TEST_F(CaptureArchiveTest, TimeOfArrivalNamesFolderAndFilesWithoutReadingTheClock) {
    int clockReadings = 0;
    SetClockForTesting([&] {
        ++clockReadings;
        return LocalTime{2024, 3, 6, 0, 0, 1, 0}; // handled after midnight
    });
    const LocalTime arrived{2024, 3, 5, 23, 59, 59, 900};
    const GbkView lastSecond = "Log\\cam\\2024\\03\\05\\20240305235959_A1";
    EXPECT_EQ(Save("close-up", "cam", "A1", kPlateSuffixFlag, "T", arrived),
              lastSecond + "_plate.jpg");
    EXPECT_EQ(Save("full", "cam", "A1", kNoSuffixFlag, "T", arrived), lastSecond + ".jpg");
    // Names taken: the counter goes on within the same second.
    EXPECT_EQ(Save("again", "cam", "A1", kNoSuffixFlag, "T", arrived), lastSecond + "_T_0.jpg");
    EXPECT_EQ(Save("and again", "cam", "A1", kNoSuffixFlag, "T", arrived), lastSecond + "_T_1.jpg");
    EXPECT_EQ(clockReadings, 0);
    EXPECT_FALSE(std::filesystem::exists(Host("Log\\cam\\2024\\03\\06")));
    EXPECT_EQ(ReadHostFile(Host(lastSecond + "_plate.jpg")), "close-up");
    EXPECT_EQ(ReadHostFile(Host(lastSecond + ".jpg")), "full");
}

TEST_F(CaptureArchiveTest, ByteCountZeroWritesAnEmptyFileAndBadCountsWriteNothing) {
    GbkBytes path = GbkView("left over");
    SaveCaptureImage(nullptr, 0, "cam", "A1", 0, "T", MarchFifth(), path);
    EXPECT_EQ(path, GbkView("Log\\cam\\2024\\03\\05\\20240305140709_A1.jpg"));
    EXPECT_TRUE(std::filesystem::is_regular_file(Host(path)));
    EXPECT_EQ(std::filesystem::file_size(Host(path)), 0u);

    const unsigned char picture[] = {1, 2, 3};
    SaveCaptureImage(picture, -1, "negative", "A1", 0, "T", MarchFifth(), path);
    EXPECT_EQ(path, GbkView(""));
    SaveCaptureImage(nullptr, 3, "null", "A1", 0, "T", MarchFifth(), path);
    EXPECT_EQ(path, GbkView(""));
    EXPECT_FALSE(std::filesystem::exists(Host("Log\\negative")));
    EXPECT_FALSE(std::filesystem::exists(Host("Log\\null")));
}

TEST_F(CaptureArchiveTest, FolderThatCannotBeMadeWritesNothing) {
    // A file stands where the address folder, or the year folder, must go.
    WriteHostFile(Host("Log\\blocked"), "file");
    WriteHostFile(Host("Log\\year\\2024"), "file");
    for (const GbkView directory : {GbkView("blocked"), GbkView("year")}) {
        SCOPED_TRACE(directory);
        EXPECT_EQ(Save("jpeg", directory, "A1"), GbkView(""));
    }
    EXPECT_EQ(ReadHostFile(Host("Log\\blocked")), "file");
    EXPECT_EQ(ReadHostFile(Host("Log\\year\\2024")), "file");
    EXPECT_EQ(FilesBelow(program_).size(), 2u);
    EXPECT_EQ(writeFailures_, 2) << "each failed write is reported";
    EXPECT_NE(Save("jpeg", "open", "A1"), GbkView(""));
    EXPECT_EQ(writeFailures_, 2) << "a written picture is not";
}

// A name the file system cannot take (longer than a name may be) fails at once, as one failed
// write; it does not go through every counter, each one looking at the folder.
TEST_F(CaptureArchiveTest, NameLongerThanTheFileSystemTakesFailsAtOnce) {
    EXPECT_EQ(Save("jpeg", "192.168.1.100", GbkBytes(400, 'P')), GbkView(""));
    EXPECT_EQ(writeFailures_, 1);
    EXPECT_TRUE(FilesBelow(program_).empty());
}

TEST_F(CaptureArchiveTest, AFolderAtTheFirstChoiceNameCountsAsTaken) {
    std::filesystem::create_directories(Host(day_ + "20240305140709_A1.jpg"));
    const GbkBytes path = Save("jpeg", "192.168.1.100", "A1");
    EXPECT_EQ(path, day_ + "20240305140709_A1_T_0.jpg");
    EXPECT_EQ(ReadHostFile(Host(path)), "jpeg");
}

TEST_F(CaptureArchiveTest, HostileAddressesAndPlatesStayInsideLog) {
    const GbkView tail = "\\2024\\03\\05\\20240305140709_";
    const GbkView backslashCharacter = AsGbk("\xD5\x5C"); // its second byte is the byte of '\'
    struct Case {
        GbkBytes directory;
        GbkBytes plate;
        GbkBytes path;
    } cases[] = {
        {GbkView("..\\..\\x"), GbkView("A1"), "Log\\.._.._x" + tail + "A1.jpg"},
        {GbkView("a/b"), GbkView("A2"), "Log\\a_b" + tail + "A2.jpg"},
        {GbkView("C:"), GbkView("A3"), "Log\\C_" + tail + "A3.jpg"},
        {GbkView(".."), GbkView("A4"), "Log\\_" + tail + "A4.jpg"},
        {GbkView("."), GbkView("A5"), "Log\\_" + tail + "A5.jpg"},
        {GbkView(""), GbkView("A6"), "Log\\_" + tail + "A6.jpg"},
        {GbkView("..."), GbkView("A7"), "Log\\_" + tail + "A7.jpg"},
        {AsGbk(std::string_view("a\0b", 3)), GbkView("A8"), "Log\\a_b" + tail + "A8.jpg"},
        {AsGbk("cam\x81"), GbkView("A9"),
         "Log\\cam_" + tail + "A9.jpg"}, // lead byte without its trail byte
        // No character of code page 936: it would reach the host as '?'.
        {AsGbk("cam\xFF"), AsGbk("A10\xFF"), "Log\\cam_" + tail + "A10_.jpg"},
        {GbkView("cam"), GbkView("..\\..\\evil"), "Log\\cam" + tail + ".._.._evil.jpg"},
        {GbkView("cam"), GbkView("a/b:c*?\"<>|\r\n"), "Log\\cam" + tail + "a_b_c________.jpg"},
        {backslashCharacter + "cam", backslashCharacter,
         "Log\\" + backslashCharacter + "cam" + tail + backslashCharacter + ".jpg"},
    };
    std::set<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(GbkToUtf8(c.path));
        const GbkBytes path = Save("jpeg", c.directory, c.plate);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(ReadHostFile(Host(path)), "jpeg");
        expected.insert(std::filesystem::relative(Host(path), program_).generic_string());
    }
    EXPECT_EQ(FilesBelow(program_), expected);
    // Nothing beside the program folder, nothing beside Log in it.
    EXPECT_EQ(EntriesIn(root_), std::set<std::string>{"program"});
    EXPECT_EQ(EntriesIn(program_), std::set<std::string>{"Log"});
}

#ifndef _WIN32
// A picture that cannot be written whole leaves neither a file nor a path. The file size limit
// makes the write stop short, as a full disk would.
TEST_F(CaptureArchiveTest, PictureCutShortLeavesNoFileAndNoPath) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const GbkBytes path = Save(Bytes(8192, '\xAB'), "cam", "A1");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(path, GbkView(""));
    EXPECT_TRUE(std::filesystem::is_directory(Host("Log\\cam\\2024\\03\\05")));
    EXPECT_TRUE(FilesBelow(program_).empty());
    EXPECT_EQ(writeFailures_, 1);
}
#endif

} // namespace
} // namespace tavo
