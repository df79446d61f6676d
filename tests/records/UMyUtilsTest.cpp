// The settings store: reads and writes of one value, names in any letter case, lines kept as
// they were, the section-deletion marker, and a settings file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordsFixture.h"
#include "records/UMyUtils.h"

namespace tavo {
namespace {

// Wraps IniValue for one section spelled in mixed case. Mode 0 reads into value and mode 1 writes
// value; both modes use the same file under the program folder's bin folder.
class SettingsTest : public RecordsTest {
protected:
    static std::filesystem::path File() { return Host("bin\\FormLayout.ini"); }

    static bool Read(GbkView key, GbkBytes& value) {
        return IniValue("FrmMain_tavoCamera", key, value, 0);
    }
    static bool Write(GbkView key, GbkView text) {
        GbkBytes value(text);
        // value is passed by reference in both modes, so a copy is kept to prove that a write
        // leaves the caller's text as it was.
        const GbkBytes passed = value;
        const bool result = IniValue("FrmMain_tavoCamera", key, value, 1);
        EXPECT_EQ(value, passed) << "a write changed the caller's value";
        return result;
    }
};

// A read with no file returns false and leaves value unchanged. It creates the bin folder but
// never an empty settings file.
TEST_F(SettingsTest, ReadWithoutAFileMakesTheFolderButNoFile) {
    GbkBytes value = GbkView("keep");
    EXPECT_FALSE(Read("leftIP", value));
    EXPECT_EQ(value, GbkView("keep"));
    EXPECT_TRUE(std::filesystem::is_directory(Host("bin")));
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// New sections and keys are written upper-cased with CRLF line ends. A second key goes at the end
// of the section, and rewriting an existing key replaces its line in place.
TEST_F(SettingsTest, WritesCreateUpperCasedSectionAndKeysAndReplaceOldValues) {
    EXPECT_TRUE(Write("leftIP", "192.168.1.100"));
    EXPECT_EQ(ReadHostFile(File()), "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\n");
    EXPECT_TRUE(Write("rightIP", "192.168.1.101"));
    EXPECT_TRUE(Write("LEFTIP", "10.0.0.1"));
    EXPECT_EQ(ReadHostFile(File()),
              "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=10.0.0.1\r\nRIGHTIP=192.168.1.101\r\n");

    GbkBytes value;
    // Lookup ignores letter case in both the section and the key.
    EXPECT_TRUE(IniValue("frmmain_TAVOCAMERA", "LeftIp", value, 0));
    EXPECT_EQ(value, GbkView("10.0.0.1"));
}

TEST_F(SettingsTest, ValuesAreReadTrimmedAndUnquotedAndWrittenAsPassed) {
    // A has surrounding spaces, C is quoted and padded, D has a leading tab, single quotes and a
    // trailing control byte, and E has an unbalanced quote. Reading trims spaces and control bytes
    // and strips one pair of matching quotes, but a lone quote stays.
    WriteHostFile(File(), "[FRMMAIN_TAVOCAMERA]\r\n"
                          "A=  10.0.0.7  \r\n"
                          "B=\r\n"
                          "C = \"192.168.1.9\" \r\n"
                          "D=\t'x'\x01\r\n"
                          "E=\"unbalanced\r\n");
    struct Case {
        GbkView key;
        GbkView value;
    } cases[] = {
        {"A", "10.0.0.7"}, {"B", ""}, {"C", "192.168.1.9"}, {"D", "x"}, {"E", "\"unbalanced"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GbkBytes value = GbkView("before");
        EXPECT_TRUE(Read(c.key, value));
        EXPECT_EQ(value, c.value);
    }

    EXPECT_TRUE(Write("A", "  10.0.0.8  "));
    // A write stores the passed text as it is, padding included; only reads trim.
    EXPECT_NE(ReadHostFile(File()).find("\r\nA=  10.0.0.8  \r\n"), GbkBytes::npos);
    // A value that reading would unquote is stored so that it reads back with its quotes.
    EXPECT_TRUE(Write("C", "\"q\""));
    GbkBytes value;
    EXPECT_TRUE(Read("C", value));
    EXPECT_EQ(value, GbkView("\"q\""));
}

TEST_F(SettingsTest, LineBreaksInAValueCannotAddLinesToTheFile) {
    // The CR and the LF each become one space, so the header and the marker inside the value stay
    // on the key's single line.
    EXPECT_TRUE(Write("leftIP", "1.2.3.4\r\n[OTHER]\r\n!@#DelFlag=!@#339"));
    EXPECT_EQ(ReadHostFile(File()),
              "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=1.2.3.4  [OTHER]  !@#DelFlag=!@#339\r\n");
    GbkBytes value;
    EXPECT_TRUE(Read("leftIP", value));
    EXPECT_EQ(value, GbkView("1.2.3.4  [OTHER]  !@#DelFlag=!@#339"));
}

TEST_F(SettingsTest, EntriesWrittenInAnyLetterCaseAreFoundAndKeepTheirSpelling) {
    // The file uses LF only and mixed-case names. The rewrite at 606 keeps the key's spelling, the
    // space before '=' and the LF ending, but drops the space after '='.
    WriteHostFile(File(), "[FrmMain_TavoCamera]\nleftIp = 1.2.3.4\n");
    GbkBytes value;
    EXPECT_TRUE(Read("LEFTIP", value));
    EXPECT_EQ(value, GbkView("1.2.3.4"));
    EXPECT_TRUE(Write("leftIP", "5.6.7.8"));
    EXPECT_EQ(ReadHostFile(File()), "[FrmMain_TavoCamera]\nleftIp =5.6.7.8\n");
}

TEST_F(SettingsTest, DoubleByteNamesAreNeitherSplitNorUpperCasedInside) {
    // 0x815D ends in the byte of ']', 0x8161 in the byte of 'a'; 0x8141 is another character.
    const GbkBytes section = AsGbk("\x81\x5D\x81\x61");
    GbkBytes value = GbkView("v");
    // Only single-byte letters are upper-cased ('k' becomes 'K'). The trail byte of a double-byte
    // character is neither upper-cased nor taken as a closing ']'.
    EXPECT_TRUE(IniValue(section, AsGbk("k\x81\x61"), value, 1));
    EXPECT_EQ(ReadHostFile(File()), "[\x81\x5D\x81\x61]\r\nK\x81\x61=v\r\n");
    value.clear();
    EXPECT_TRUE(IniValue(section, AsGbk("K\x81\x61"), value, 0));
    EXPECT_EQ(value, GbkView("v"));
    // Names that differ only in a trail byte are different names, so both lookups fail.
    EXPECT_FALSE(IniValue(AsGbk("\x81\x5D\x81\x41"), AsGbk("K\x81\x61"), value, 0));
    EXPECT_FALSE(IniValue(section, AsGbk("K\x81\x41"), value, 0));
}

// Untouched lines keep their LF endings; only the inserted lines get CRLF. A new key goes right
// after the section's last key, before the blank line. A last line without a line break gets CRLF
// before a new section is appended.
TEST_F(SettingsTest, LinesThatAreNotChangedStayAsTheyWere) {
    const Bytes before = "; made by hand\n"
                         "[OTHER]\n"
                         "LEFTIP=9.9.9.9\n"
                         "\n"
                         "[FRMMAIN_TAVOCAMERA]\n"
                         "LEFTIP=1.1.1.1\n"
                         "\n"
                         "[LAST]\n"
                         "X=1";
    WriteHostFile(File(), before);
    GbkBytes value;
    EXPECT_TRUE(Read("leftIP", value));
    EXPECT_EQ(value, GbkView("1.1.1.1"));

    EXPECT_TRUE(Write("rightIP", "2.2.2.2"));
    // value still holds what the read at 635 returned, which is why K is written with that text.
    EXPECT_TRUE(IniValue("new", "k", value, 1));
    EXPECT_EQ(ReadHostFile(File()), "; made by hand\n"
                                    "[OTHER]\n"
                                    "LEFTIP=9.9.9.9\n"
                                    "\n"
                                    "[FRMMAIN_TAVOCAMERA]\n"
                                    "LEFTIP=1.1.1.1\n"
                                    "RIGHTIP=2.2.2.2\r\n"
                                    "\n"
                                    "[LAST]\n"
                                    "X=1\r\n"
                                    "[NEW]\r\n"
                                    "K=1.1.1.1\r\n");
}

// The marker is matched by its key in any case and its value trimmed, but the value must otherwise
// be exact. An erasing read removes everything from the section header up to the next section. The
// second read shows there is nothing left to erase, and a non-erasing read leaves the file byte
// for byte.
TEST_F(SettingsTest, DeletionMarkerErasesTheSectionOnTheNextRead) {
    struct Case {
        const char* marker;
        bool erases;
    } cases[] = {
        {"!@#DelFlag=!@#339", true}, {"!@#DelFlag=  !@#339  ", true}, {"!@#DELFLAG=!@#339", true},
        {"!@#DelFlag=0", false},     {"!@#DelFlag=!@#3390", false},   {"!@#DelFlag=", false},
    };
    const Bytes others = "[KEEP]\r\nA=1\r\n";
    const Bytes after = "[AFTER]\r\nB=2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const Bytes before =
            others + "[FRMMAIN_TAVOCAMERA]\r\n" + c.marker + "\r\nLEFTIP=1.2.3.4\r\n" + after;
        WriteHostFile(File(), before);
        GbkBytes value = GbkView("keep");
        if (c.erases) {
            EXPECT_FALSE(Read("leftIP", value));
            EXPECT_EQ(value, GbkView("keep"));
            EXPECT_EQ(ReadHostFile(File()), others + after);
            EXPECT_FALSE(Read("leftIP", value));
            EXPECT_EQ(ReadHostFile(File()), others + after);
        } else {
            EXPECT_TRUE(Read("leftIP", value));
            EXPECT_EQ(value, GbkView("1.2.3.4"));
            EXPECT_EQ(ReadHostFile(File()), before);
        }
    }
}

TEST_F(SettingsTest, WriteIntoAMarkedSectionIsErasedByTheNextRead) {
    WriteHostFile(File(), "[FRMMAIN_TAVOCAMERA]\r\n!@#DelFlag=!@#339\r\n");
    // A write does not act on the marker; it just appends the key after the marker.
    EXPECT_TRUE(Write("rightIP", "5.5.5.5"));
    EXPECT_EQ(ReadHostFile(File()),
              "[FRMMAIN_TAVOCAMERA]\r\n!@#DelFlag=!@#339\r\nRIGHTIP=5.5.5.5\r\n");
    GbkBytes value = GbkView("keep");
    EXPECT_FALSE(Read("rightIP", value));
    EXPECT_EQ(value, GbkView("keep"));
    // The next read erases the whole marked section, so the new key goes too, and a file holding
    // only that section becomes empty.
    EXPECT_EQ(ReadHostFile(File()), "");
}

TEST_F(SettingsTest, FileThatCannotBeWrittenRaisesAndKeepsItsContents) {
    // A file stands where the folder must go.
    WriteHostFile(Host("bin"), "file");
    GbkBytes value = GbkView("keep");
    // Reads report that the value is missing without raising; only the write raises
    // SettingsWriteError.
    EXPECT_FALSE(Read("leftIP", value));
    EXPECT_EQ(value, GbkView("keep"));
    EXPECT_THROW(Write("leftIP", "1.2.3.4"), SettingsWriteError);
    EXPECT_EQ(ReadHostFile(Host("bin")), "file");
}

TEST_F(SettingsTest, SettingsFileThatCannotBeReplacedRaisesAndKeepsItsContents) {
    const Bytes marked = "[FRMMAIN_TAVOCAMERA]\r\n!@#DelFlag=!@#339\r\nLEFTIP=1.2.3.4\r\n";
    WriteHostFile(File(), marked);
    // A folder stands at the name of the new file that replaces the settings file.
    std::filesystem::create_directories(Host("bin\\FormLayout.ini.new\\x"));
    EXPECT_THROW(Write("rightIP", "5.5.5.5"), SettingsWriteError);
    GbkBytes value = GbkView("keep");
    // The read raises as well, because the marked section makes a read rewrite the file; the
    // original contents survive.
    EXPECT_THROW(Read("leftIP", value), SettingsWriteError);
    EXPECT_EQ(value, GbkView("keep"));
    EXPECT_EQ(ReadHostFile(File()), marked);
}

TEST_F(SettingsTest, SettingsFileThatIsAFolderReadsAsMissingAndRaisesOnWrite) {
    // A folder at the settings file's own path reads as missing, makes writes raise, and is left
    // in place.
    std::filesystem::create_directories(File());
    GbkBytes value = GbkView("keep");
    EXPECT_FALSE(Read("leftIP", value));
    EXPECT_EQ(value, GbkView("keep"));
    EXPECT_THROW(Write("leftIP", "1.2.3.4"), SettingsWriteError);
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

} // namespace
} // namespace tavo
