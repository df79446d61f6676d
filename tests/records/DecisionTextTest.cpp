// The decision's words from their one owner: the machine words the files keep, the words a guard
// reads, and the texts a decision makes.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "records/DecisionText.h"

namespace tavo {
namespace {

// Each row ties both directions to the same machine word. DecisionWord turns the enum into that
// word, and DecisionShownWord turns the word read back from a file into the guard's word.
TEST(DecisionText, EachDecisionHasItsMachineWordAndTheWordTheGuardReads) {
    const struct {
        VehicleDecision Decision;
        const char* Machine;
        const char* Shown;
    } cases[] = {
        {VehicleDecision::Allowed, "allowed", "放行"},
        {VehicleDecision::Expiring, "expiring", "即将到期"},
        {VehicleDecision::Expired, "expired", "已过期"},
        {VehicleDecision::NotYet, "notyet", "未生效"},
        {VehicleDecision::Denied, "denied", "黑名单"},
        {VehicleDecision::Unknown, "unknown", "临时车"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Machine);
        EXPECT_EQ(DecisionWord(c.Decision), c.Machine);
        EXPECT_EQ(DecisionShownWord(AsGbk(c.Machine)), Utf8ToGbk(c.Shown));
    }
    // A word a file holds that names no decision is shown as it is.
    EXPECT_EQ(DecisionShownWord(GbkView("maybe")), GbkBytes(GbkView("maybe")));
    // An empty word also passes through unchanged, as an empty string.
    EXPECT_EQ(DecisionShownWord(GbkView("")), GbkBytes());
}

// The shown word is looked up through the state's name, the same way a file would hold it. The
// unknown name "later" comes back as it is.
TEST(DecisionText, EachStateHasTheWordTheGuardReads) {
    const struct {
        ResultState State;
        const char* Shown;
    } cases[] = {
        {ResultState::Handled, "正常"},
        {ResultState::Offline, "离线"},
        {ResultState::Dropped, "丢失"},
        {ResultState::Again, "重处理"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateShownWord(ResultStateName(c.State)), Utf8ToGbk(c.Shown));
    EXPECT_EQ(StateShownWord(GbkView("later")), GbkBytes(GbkView("later")));
}

// The record's plate carries a trailing blank. The log and denied texts below show it without the
// blank.
TEST(DecisionText, ADecisionMakesItsIndexColumnsEventFieldsEditAndLogTexts) {
    TResultRecord record;
    record.Plate = Utf8ToGbk("闽AR5555 ");
    RecordDecision decision;
    decision.Decision = VehicleDecision::Denied;
    decision.Category = Utf8ToGbk("黑名单");
    decision.Name = Utf8ToGbk("张五");
    decision.ListedPlate = Utf8ToGbk("闽AR5555");
    decision.ValidTo = CalendarDate{2025, 1, 9};
    decision.Tolerant = true;
    record.Decision = decision;

    // The four index columns are category, name, listed plate and machine word, in that order. No
    // decision gives four empty columns.
    const std::array<GbkBytes, 4> columns = DecisionIndexFields(record.Decision);
    EXPECT_EQ(columns[0], Utf8ToGbk("黑名单"));
    EXPECT_EQ(columns[1], Utf8ToGbk("张五"));
    EXPECT_EQ(columns[2], Utf8ToGbk("闽AR5555"));
    EXPECT_EQ(columns[3], GbkBytes(GbkView("denied")));
    for (const GbkBytes& field : DecisionIndexFields(std::nullopt))
        EXPECT_TRUE(field.empty());

    const DecisionEventFields fields = EventFieldsOf(decision);
    EXPECT_EQ(fields.Decision, "denied");
    // The date is padded to four, two and two digits, so {2025, 1, 9} gives "2025-01-09".
    EXPECT_EQ(fields.ValidTo, "2025-01-09");
    EXPECT_EQ(fields.Owner, Utf8ToGbk("张五"));

    // The edit text orders its fields differently from the index columns: word, category, listed
    // plate, then name.
    EXPECT_EQ(DecisionEditText(decision), Utf8ToGbk("denied,黑名单,闽AR5555,张五"));
    EXPECT_EQ(DecisionLogText(record),
              Utf8ToGbk("车辆名单判定：车牌 闽AR5555，名单车牌 闽AR5555，类别 黑名单，判定 "
                        "denied，容错匹配"));
    EXPECT_EQ(DeniedText(record), Utf8ToGbk("黑名单车辆：闽AR5555（张五）"));

    // A default decision is written as "unknown", so it defaults to Unknown. Its empty listed
    // plate and name leave two trailing commas, and with no end date the ValidTo field is empty.
    RecordDecision unknown;
    unknown.Category = UnlistedCategory();
    EXPECT_EQ(unknown.Category, Utf8ToGbk("临时车"));
    EXPECT_EQ(DecisionEditText(unknown), Utf8ToGbk("unknown,临时车,,"));
    EXPECT_TRUE(EventFieldsOf(unknown).ValidTo.empty());
}

} // namespace
} // namespace tavo
