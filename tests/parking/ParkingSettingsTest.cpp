// The car park's [STATION] keys read through the station's settings store: defaults when absent
// (nothing logged), every key in its range, fees with at most one decimal taken into fen, and
// anything else the default with one error-log line.
#include <gtest/gtest.h>

#include "RecordsFixture.h"
#include "common/GbkText.h"
#include "common/NumberText.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingSettings.h"
#include "records/StationSettings.h"

namespace tavo {
namespace {

// Each test writes its own [STATION] section to bin\FormLayout.ini under the host tree and reads
// it back through ReadParkingSettings. The log unit is started so that every rejected value lands
// in the error log, where the tests count its lines.
class ParkingSettingsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        StartLogUnit();
    }
    // The "[STATION]\r\n" header is prepended, so callers pass only CRLF key lines. Each call
    // overwrites the file, so successive Read calls in one test see only their own keys, while the
    // error log keeps growing across them.
    static ParkingSettings Read(std::string_view section) {
        WriteHostFile(Host("bin\\FormLayout.ini"), Bytes("[STATION]\r\n") + Bytes(section));
        return ReadParkingSettings(ReadStationKey);
    }
    // A log file that does not exist reads as empty text, so "nothing logged" is checked as
    // equality with an empty view.
    static GbkBytes ErrorLogText() {
        const auto path = Host("Log\\ErrorLog_20240305.txt");
        return std::filesystem::exists(path) ? AsGbkBytes(ReadHostFile(path)) : GbkBytes();
    }
    // Lines are counted as '\n' bytes, so each logged rejection must end in a newline to be
    // counted once.
    static std::size_t ErrorLogLines() {
        const GbkBytes text = ErrorLogText();
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// The section is present but holds no parking key, so every field must come out at its default
// without a log line.
TEST_F(ParkingSettingsTest, AbsentKeysAreTheDefaultsAndLogNothing) {
    const ParkingSettings settings = Read("KeepDays=3\r\n");
    EXPECT_FALSE(settings.Parking);
    EXPECT_EQ(settings.Fees.FreeStayMinutes, 15);
    EXPECT_EQ(settings.Fees.FirstMinutes, 60);
    EXPECT_EQ(settings.Fees.FirstFeeFen, 500);
    EXPECT_EQ(settings.Fees.NextMinutes, 60);
    EXPECT_EQ(settings.Fees.NextFeeFen, 200);
    EXPECT_EQ(settings.Fees.DayCapFen, 0);
    EXPECT_EQ(settings.Spaces, 0);
    EXPECT_EQ(settings.RepeatSeconds, 30);
    EXPECT_EQ(settings.NoEntryFeeFen, 500);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

// NoEntryFee falls back to whatever FirstFee resolved to. 10.5 gives 1050 fen, and an explicit 20
// wins with 2000. A malformed FirstFee becomes 500 and NoEntryFee follows it. 0.25 has two
// decimals, so it is rejected in favour of FirstFee 3 (300 fen), and the log names that default in
// yuan.
TEST_F(ParkingSettingsTest, NoEntryFeeIsTheFirstFeeUnlessGiven) {
    EXPECT_EQ(Read("FirstFee=10.5\r\n").NoEntryFeeFen, 1050);
    EXPECT_EQ(Read("FirstFee=10.5\r\nNoEntryFee=20\r\n").NoEntryFeeFen, 2000);
    EXPECT_EQ(Read("FirstFee=abc\r\n").NoEntryFeeFen, 500);
    EXPECT_EQ(Read("FirstFee=3\r\nNoEntryFee=0.25\r\n").NoEntryFeeFen, 300);
    EXPECT_NE(
        ErrorLogText().find(Utf8ToGbk("设置 [STATION] NoEntryFee 的值无效：0.25，按默认值 3")),
        std::string::npos);
}

TEST_F(ParkingSettingsTest, EveryKeyAtTheEdgesOfItsRange) {
    // Lower edges: 0 free minutes, 1 minute per period, zero fees (with "0.0" accepted as one
    // decimal), 0 spaces and 0 repeat seconds.
    const ParkingSettings low = Read("Parking=1\r\nFreeStayMinutes=0\r\nFirstMinutes=1\r\n"
                                     "FirstFee=0\r\nNextMinutes=1\r\nNextFee=0.0\r\nDayCap=0\r\n"
                                     "Spaces=0\r\nRepeatSeconds=0\r\nNoEntryFee=0\r\n");
    EXPECT_TRUE(low.Parking);
    EXPECT_EQ(low.Fees.FreeStayMinutes, 0);
    EXPECT_EQ(low.Fees.FirstMinutes, 1);
    EXPECT_EQ(low.Fees.FirstFeeFen, 0);
    EXPECT_EQ(low.Fees.NextMinutes, 1);
    EXPECT_EQ(low.Fees.NextFeeFen, 0);
    EXPECT_EQ(low.Spaces, 0);
    EXPECT_EQ(low.RepeatSeconds, 0);
    EXPECT_EQ(low.NoEntryFeeFen, 0);
    // Upper edges: 1440 minutes, 9999.9 yuan (999990 fen) for each fee, 100000 spaces and 600
    // seconds. Like the lower set, they must log nothing.
    const ParkingSettings high =
        Read("parking=1\r\nFreeStayMinutes=1440\r\nFirstMinutes=1440\r\nFirstFee=9999.9\r\n"
             "NextMinutes=1440\r\nNextFee=9999.9\r\nDayCap=9999.9\r\nSpaces=100000\r\n"
             "RepeatSeconds=600\r\nNoEntryFee=9999.9\r\n");
    EXPECT_EQ(high.Fees.FreeStayMinutes, 1440);
    EXPECT_EQ(high.Fees.FirstMinutes, 1440);
    EXPECT_EQ(high.Fees.FirstFeeFen, 999990);
    EXPECT_EQ(high.Fees.NextMinutes, 1440);
    EXPECT_EQ(high.Fees.NextFeeFen, 999990);
    EXPECT_EQ(high.Fees.DayCapFen, 999990);
    EXPECT_EQ(high.Spaces, 100000);
    EXPECT_EQ(high.RepeatSeconds, 600);
    EXPECT_EQ(high.NoEntryFeeFen, 999990);
    EXPECT_EQ(ErrorLogText(), GbkView(""));
}

TEST_F(ParkingSettingsTest, OutOfRangeOrMalformedIsTheDefaultWithOneLineEach) {
    // Each value lies just past its range or is malformed: 2, 1441, 0, two decimals, a sign, 10000
    // yuan, letters, 100001 and 601.
    const ParkingSettings settings =
        Read("Parking=2\r\nFreeStayMinutes=1441\r\nFirstMinutes=0\r\nFirstFee=2.55\r\n"
             "NextMinutes=-5\r\nNextFee=10000\r\nDayCap=abc\r\nSpaces=100001\r\n"
             "RepeatSeconds=601\r\n");
    EXPECT_FALSE(settings.Parking);
    EXPECT_EQ(settings.Fees.FreeStayMinutes, 15);
    EXPECT_EQ(settings.Fees.FirstMinutes, 60);
    EXPECT_EQ(settings.Fees.FirstFeeFen, 500);
    EXPECT_EQ(settings.Fees.NextMinutes, 60);
    EXPECT_EQ(settings.Fees.NextFeeFen, 200);
    EXPECT_EQ(settings.Fees.DayCapFen, 0);
    EXPECT_EQ(settings.Spaces, 0);
    EXPECT_EQ(settings.RepeatSeconds, 30);
    // Nine bad keys give exactly nine lines. NoEntryFee is absent here, so it adds none.
    EXPECT_EQ(ErrorLogLines(), 9u);
    const GbkBytes log = ErrorLogText();
    // The message shows the default in yuan ("5"), not in fen.
    EXPECT_NE(log.find(Utf8ToGbk("设置 [STATION] FirstFee 的值无效：2.55，按默认值 5")),
              std::string::npos)
        << log.bytes();
}

// With Parking on, the lanes fit only when one is In and the other Out, in either order. Any other
// pair returns false, switches Parking off and logs one line.
TEST_F(ParkingSettingsTest, ParkingNeedsOneInLaneAndOneOutLane) {
    struct Case {
        Lane Left;
        Lane Right;
        bool Fits;
    };
    const Case cases[] = {
        {Lane::In, Lane::Out, true},    {Lane::Out, Lane::In, true},
        {Lane::In, Lane::In, false},    {Lane::Out, Lane::Out, false},
        {Lane::None, Lane::Out, false}, {Lane::None, Lane::None, false},
    };
    std::size_t lines = 0;
    for (const Case& c : cases) {
        ParkingSettings settings;
        settings.Parking = true;
        EXPECT_EQ(CheckParkingLanes(settings, c.Left, c.Right), c.Fits);
        EXPECT_EQ(settings.Parking, c.Fits);
        lines += c.Fits ? 0 : 1;
        // The log persists across cases, so the expected count is cumulative.
        EXPECT_EQ(ErrorLogLines(), lines) << "one line for each that does not fit";
    }
    // With Parking as default-constructed, the check passes even with no lanes and logs nothing.
    ParkingSettings off;
    EXPECT_TRUE(CheckParkingLanes(off, Lane::None, Lane::None)) << "nothing to check when off";
    EXPECT_EQ(ErrorLogLines(), lines);
}

// Accepted: digits, an optional dot and at most one digit after it, with leading zeros and a
// trailing dot allowed. Rejected: a leading dot, a comma, a sign, spaces, a second dot and
// letters. Values over the 999990 fen limit, including a digit string far past 64 bits, are also
// rejected.
TEST(YuanTenthsTest, AtMostOneDecimalIntoFen) {
    struct Case {
        const char* Text;
        bool Accepted;
        std::int64_t Fen;
    };
    const Case cases[] = {
        {"5", true, 500},
        {"5.", true, 500},
        {"2.5", true, 250},
        {"0.5", true, 50},
        {"0", true, 0},
        {"012.3", true, 1230},
        {"9999.9", true, 999990},
        {"10000", false, 0},
        {"9999.95", false, 0},
        {".5", false, 0},
        {"", false, 0},
        {"2,5", false, 0},
        {"-1", false, 0},
        {"1.2.3", false, 0},
        {" 5", false, 0},
        {"5.a", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // The -1 sentinel shows the output is written only when the text is accepted.
        std::int64_t fen = -1;
        EXPECT_EQ(ParseYuanTenths(AsGbk(std::string_view(c.Text)), 999990, fen), c.Accepted)
            << c.Text;
        EXPECT_EQ(fen, c.Accepted ? c.Fen : -1) << c.Text;
    }
}

// Fen become yuan with two decimals: 5 gives 0.05, and a negative amount keeps its sign in front,
// so -150 gives -1.50.
TEST(YuanTextTest, TwoDecimals) {
    EXPECT_EQ(YuanText(0), GbkView("0.00"));
    EXPECT_EQ(YuanText(900), GbkView("9.00"));
    EXPECT_EQ(YuanText(1250), GbkView("12.50"));
    EXPECT_EQ(YuanText(5), GbkView("0.05"));
    EXPECT_EQ(YuanText(-150), GbkView("-1.50"));
}

} // namespace
} // namespace tavo
