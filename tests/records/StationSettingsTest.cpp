// The station's [STATION] settings: defaults when absent, names in any letter case, values out of
// range logged once and taken as their defaults, and the section left as it was.
#include <gtest/gtest.h>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/StationSettings.h"
#include "records/UMyUtils.h"

namespace tavo {
namespace {

// Adds a started log unit so invalid values have an error log to land in. All settings are read
// from the one FormLayout.ini under the program folder's bin folder.
class StationSettingsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // This must come after the base SetUp, because the log folders are derived from the
        // program folder that SetUp sets.
        StartLogUnit();
    }
    static void WriteSettings(std::string_view text) {
        WriteHostFile(Host("bin\\FormLayout.ini"), text);
    }
    static GbkBytes ErrorLogText() {
        const auto path = Host("Log\\ErrorLog_20240305.txt");
        // A missing log file is returned as empty, so "nothing logged" can be asserted without the
        // file having to exist.
        return std::filesystem::exists(path) ? AsGbkBytes(ReadHostFile(path)) : GbkBytes();
    }
};

TEST_F(StationSettingsTest, AbsentSectionGivesTodaysBehaviourAndLogsNothing) {
    // The file has only the camera section and no [STATION] section, so every field must take its
    // default. Disk and check limits default to 0, UploadKeep to 10000, RemindDays to 7, the list
    // period to 300, the heartbeat period to 60, and tolerance is on.
    WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\n");
    const StationSettings settings = ReadStationSettings();
    EXPECT_EQ(settings.KeepDays, 0);
    EXPECT_EQ(settings.MinFreeMB, 0);
    EXPECT_EQ(settings.CameraCheckSeconds, 0);
    EXPECT_FALSE(settings.RecognitionIndex);
    EXPECT_EQ(settings.UploadUrl, GbkView(""));
    EXPECT_EQ(settings.UploadToken, GbkView(""));
    EXPECT_FALSE(settings.UploadPictures);
    EXPECT_EQ(settings.UploadKeep, 10000);
    EXPECT_FALSE(settings.VehicleList);
    EXPECT_TRUE(settings.VehicleTolerance);
    EXPECT_EQ(settings.RemindDays, 7);
    EXPECT_EQ(settings.LeftLane, Lane::None);
    EXPECT_EQ(settings.RightLane, Lane::None);
    EXPECT_EQ(settings.VehicleListUrl, GbkView(""));
    EXPECT_EQ(settings.VehicleListSeconds, 300);
    EXPECT_EQ(settings.HeartbeatUrl, GbkView(""));
    EXPECT_EQ(settings.HeartbeatSeconds, 60);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(StationSettingsTest, EveryKeyIsReadInAnyLetterCaseAndTrimmed) {
    // The header is lower case, the keys are in mixed case, and the values carry spaces and a tab.
    // "007" reading as 7 shows that leading zeros are accepted.
    const Bytes file = "[station]\r\n"
                       "keepdays = 30\r\n"
                       "MINFREEMB=2048\r\n"
                       "CameraCheckSeconds=\t15 \r\n"
                       "RecognitionIndex=1\r\n"
                       "UploadUrl= http://10.0.0.5:8080/plates \r\n"
                       "uploadtoken=s3cret\r\n"
                       "UploadPictures=1\r\n"
                       "UploadKeep=007\r\n"
                       "vehiclelisturl = https://site/vehicles.csv \r\n"
                       "VehicleListSeconds=30\r\n"
                       "HEARTBEATURL=http://site:8000/heartbeat\r\n"
                       "HeartbeatSeconds=3600\r\n";
    WriteSettings(file);
    const StationSettings settings = ReadStationSettings();
    EXPECT_EQ(settings.KeepDays, 30);
    EXPECT_EQ(settings.MinFreeMB, 2048);
    EXPECT_EQ(settings.CameraCheckSeconds, 15);
    EXPECT_TRUE(settings.RecognitionIndex);
    EXPECT_EQ(settings.UploadUrl, GbkView("http://10.0.0.5:8080/plates"));
    EXPECT_EQ(settings.UploadToken, GbkView("s3cret"));
    EXPECT_TRUE(settings.UploadPictures);
    EXPECT_EQ(settings.UploadKeep, 7);
    EXPECT_EQ(settings.VehicleListUrl, GbkView("https://site/vehicles.csv"));
    EXPECT_EQ(settings.VehicleListSeconds, 30);
    EXPECT_EQ(settings.HeartbeatUrl, GbkView("http://site:8000/heartbeat"));
    EXPECT_EQ(settings.HeartbeatSeconds, 3600);
    // Comparing the whole file byte for byte shows that reading neither reorders, re-cases nor
    // adds anything.
    EXPECT_EQ(ReadHostFile(Host("bin\\FormLayout.ini")), file) << "reading never writes";
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(StationSettingsTest, InvalidValuesAreLoggedOnceEachAndTakenAsDefaults) {
    // Each value breaks its rule. Negative, fractional and too-large numbers fail, as do a switch
    // that is neither 0 nor 1 and an UploadKeep of 0. Read together with the previous test, 29 is
    // below VehicleListSeconds' lower limit of 30 and 3601 is above HeartbeatSeconds' upper limit
    // of 3600.
    WriteSettings("[STATION]\r\n"
                  "KeepDays=-1\r\n"
                  "MinFreeMB=1.5\r\n"
                  "CameraCheckSeconds=86401\r\n"
                  "RecognitionIndex=yes\r\n"
                  "UploadPictures=2\r\n"
                  "UploadKeep=0\r\n"
                  "VehicleListSeconds=29\r\n"
                  "HeartbeatSeconds=3601\r\n");
    const StationSettings settings = ReadStationSettings();
    EXPECT_EQ(settings.KeepDays, 0);
    EXPECT_EQ(settings.MinFreeMB, 0);
    EXPECT_EQ(settings.CameraCheckSeconds, 0);
    EXPECT_FALSE(settings.RecognitionIndex);
    EXPECT_FALSE(settings.UploadPictures);
    EXPECT_EQ(settings.UploadKeep, 10000);
    EXPECT_EQ(settings.VehicleListSeconds, 300);
    EXPECT_EQ(settings.HeartbeatSeconds, 60);
    const GbkBytes log = ErrorLogText();
    for (const GbkView key :
         {GbkView("KeepDays"), GbkView("MinFreeMB"), GbkView("CameraCheckSeconds"),
          GbkView("RecognitionIndex"), GbkView("UploadPictures"), GbkView("UploadKeep"),
          GbkView("VehicleListSeconds"), GbkView("HeartbeatSeconds")}) {
        // The space before the key and the phrase after it make the key match as a whole word, so
        // one key's line is never counted for another key.
        const GbkBytes needle = GbkBytes(" ") + key + Utf8ToGbk(" 的值无效：");
        const auto first = log.find(needle);
        EXPECT_NE(first, GbkBytes::npos) << key;
        // Searching again from just past the first hit finds any repeat, so each key must be
        // logged exactly once.
        EXPECT_EQ(log.find(needle, first + 1), GbkBytes::npos) << key << " logged twice";
    }
}

// ParseWholeNumber takes only plain decimal digits within the inclusive range passed in. Signs,
// inner spaces, hex prefixes and the empty text are refused, and so is a 20-digit value too large
// for 32 bits, rather than letting it wrap.
TEST_F(StationSettingsTest, WholeNumbersAreDigitsOnlyWithinTheirRange) {
    struct Case {
        GbkView text;
        bool accepted;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"10", true, 10},
        {"0010", true, 10},
        {"100", true, 100},
        {"101", false, 0},
        {"", false, 0},
        {"+5", false, 0},
        {"-0", false, 0},
        {"5 5", false, 0},
        {"0x10", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // -7 is never an accepted result, so any write to value on a refusal shows up in the check
        // below.
        std::int32_t value = -7;
        EXPECT_EQ(ParseWholeNumber(c.text, 0, 100, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : -7) << c.text;
    }
    std::int32_t value = 0;
    // The lower bound applies as passed: with the range starting at 1, "0" is refused.
    EXPECT_FALSE(ParseWholeNumber("0", 1, 100, value)) << "below the range";
}

TEST_F(StationSettingsTest, TheVehicleListsKeys) {
    // " IN " becomes Lane::In, so lane names are trimmed and matched in any case. RemindDays=365
    // is accepted.
    WriteSettings("[STATION]\r\n"
                  "VehicleList=1\r\n"
                  "vehicletolerance=0\r\n"
                  "RemindDays=365\r\n"
                  "LeftLane= IN \r\n"
                  "RightLane=out\r\n");
    const StationSettings settings = ReadStationSettings();
    EXPECT_TRUE(settings.VehicleList);
    EXPECT_FALSE(settings.VehicleTolerance);
    EXPECT_EQ(settings.RemindDays, 365);
    EXPECT_EQ(settings.LeftLane, Lane::In);
    EXPECT_EQ(settings.RightLane, Lane::Out);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(StationSettingsTest, TheVehicleListsInvalidValuesAreLoggedAndTakenAsDefaults) {
    // 366 is refused, so 365 is RemindDays' upper limit. "entry" is no lane name, while the empty
    // RightLane is expected to stay silent.
    WriteSettings("[STATION]\r\n"
                  "VehicleList=2\r\n"
                  "VehicleTolerance=no\r\n"
                  "RemindDays=366\r\n"
                  "LeftLane=entry\r\n"
                  "RightLane=\r\n");
    const StationSettings settings = ReadStationSettings();
    EXPECT_FALSE(settings.VehicleList);
    EXPECT_TRUE(settings.VehicleTolerance);
    EXPECT_EQ(settings.RemindDays, 7);
    EXPECT_EQ(settings.LeftLane, Lane::None);
    EXPECT_EQ(settings.RightLane, Lane::None);
    const GbkBytes log = ErrorLogText();
    for (const GbkView key : {GbkView("VehicleList"), GbkView("VehicleTolerance"),
                              GbkView("RemindDays"), GbkView("LeftLane")}) {
        const GbkBytes needle = GbkBytes(" ") + key + Utf8ToGbk(" 的值无效：");
        const auto first = log.find(needle);
        EXPECT_NE(first, GbkBytes::npos) << key;
        EXPECT_EQ(log.find(needle, first + 1), GbkBytes::npos) << key << " logged twice";
    }
    // The logged line also carries the offending value after the phrase.
    EXPECT_NE(log.find(Utf8ToGbk("LeftLane 的值无效：entry")), GbkBytes::npos);
    EXPECT_EQ(log.find(GbkView("RightLane")), GbkBytes::npos) << "empty is a lane not set";
}

} // namespace
} // namespace tavo
