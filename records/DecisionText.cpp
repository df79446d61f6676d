// The decision's words, from one table.
#include "records/DecisionText.h"

#include <cstdio>

#include "common/GbkText.h"

namespace tavo {

namespace {

// A row ties one decision to its ASCII machine word and its UTF-8 display word. The lookups below
// scan the rows in either direction.
struct DecisionRow {
    VehicleDecision Decision;
    std::string_view Machine;
    std::string_view Shown; // UTF-8 source text
};

// Each lookup takes the first row that matches. A decision without a row falls back to the word
// "unknown" in DecisionWord.
constexpr DecisionRow kDecisions[] = {
    {VehicleDecision::Allowed, "allowed", "放行"},
    {VehicleDecision::Expiring, "expiring", "即将到期"},
    {VehicleDecision::Expired, "expired", "已过期"},
    {VehicleDecision::NotYet, "notyet", "未生效"},
    {VehicleDecision::Denied, "denied", "黑名单"},
    {VehicleDecision::Suspect, "suspect", "疑似黑名单"},
    {VehicleDecision::Unknown, "unknown", "临时车"},
};

struct StateRow {
    ResultState State;
    std::string_view Shown; // UTF-8 source text
};

// Each state's machine word comes from ResultStateName and is not stored here, so this table and
// the index cannot drift apart.
constexpr StateRow kStates[] = {
    {ResultState::Handled, "正常"}, {ResultState::Offline, "离线"}, {ResultState::Dropped, "丢失"},
    {ResultState::Again, "重处理"}, {ResultState::Repeat, "重复"},
};

// "yyyy-mm-dd", empty for none.
std::string DateText(const std::optional<CalendarDate>& date) {
    if (!date)
        return {};
    // Sixteen bytes hold "yyyy-mm-dd" and its terminator with room to spare. Should a year ever
    // have more digits, snprintf cuts the text short and does not overflow.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date->Year),
                  static_cast<int>(date->Month), static_cast<int>(date->Day));
    return text;
}

} // namespace

std::string_view DecisionWord(VehicleDecision decision) {
    for (const DecisionRow& row : kDecisions)
        if (row.Decision == decision)
            return row.Machine;
    // This is the same word as the Unknown row's, so DecisionShownWord shows an unlisted decision
    // as the Unknown row's word.
    return "unknown";
}

// Machine words are ASCII, so comparing the GBK bytes against them directly is exact.
GbkBytes DecisionShownWord(GbkView machineWord) {
    for (const DecisionRow& row : kDecisions)
        if (machineWord.bytes() == row.Machine)
            return Utf8ToGbk(row.Shown);
    // A word that matches no row is returned unchanged; for example, a file holding "maybe" shows
    // "maybe".
    return GbkBytes(machineWord);
}

// Each state's word is built through ResultStateName, the same function the index uses to write
// it.
GbkBytes StateShownWord(GbkView machineWord) {
    for (const StateRow& row : kStates)
        if (machineWord == ResultStateName(row.State))
            return Utf8ToGbk(row.Shown);
    return GbkBytes(machineWord);
}

GbkBytes UnlistedCategory() {
    return Utf8ToGbk("临时车");
}

std::array<GbkBytes, 4> DecisionIndexFields(const std::optional<RecordDecision>& decision) {
    // With no decision, the four fields are empty, so the index line keeps its column count.
    if (!decision)
        return {};
    // The machine word is ASCII, so it is viewed as GBK without conversion.
    return {decision->Category, decision->Name, decision->ListedPlate,
            GbkBytes(AsGbk(DecisionWord(decision->Decision)))};
}

DecisionEventFields EventFieldsOf(const RecordDecision& decision) {
    return {decision.Category, decision.Name, decision.ListedPlate,
            std::string(DecisionWord(decision.Decision)), DateText(decision.ValidTo)};
}

GbkBytes DecisionEditText(const RecordDecision& decision) {
    return GbkBytes(AsGbk(DecisionWord(decision.Decision))) + "," + decision.Category + "," +
           decision.ListedPlate + "," + decision.Name;
}

GbkBytes DecisionLogText(const TResultRecord& record) {
    // Callers must pass a record that has a decision, because it is dereferenced unchecked;
    // DecisionAlertText checks before calling DeniedText.
    const RecordDecision& decision = *record.Decision;
    return Utf8ToGbk("车辆名单判定：车牌 ") + TrimText(record.Plate) + Utf8ToGbk("，名单车牌 ") +
           decision.ListedPlate + Utf8ToGbk("，类别 ") + decision.Category + Utf8ToGbk("，判定 ") +
           AsGbk(DecisionWord(decision.Decision)) +
           Utf8ToGbk(decision.Tolerant ? "，容错匹配" : "，非容错匹配");
}

GbkBytes DeniedText(const TResultRecord& record) {
    return Utf8ToGbk("黑名单车辆：") + TrimText(record.Plate) + Utf8ToGbk("（") +
           record.Decision->Name + Utf8ToGbk("）");
}

GbkBytes DecisionAlertText(const TResultRecord& record) {
    // No decision, or any decision other than Denied or Suspect, gives empty text, which means no
    // alert.
    if (!record.Decision)
        return {};
    if (record.Decision->Decision == VehicleDecision::Denied)
        return DeniedText(record);
    // A suspect shows the listed plate it resembles, while a denied vehicle shows the owner's
    // name.
    if (record.Decision->Decision == VehicleDecision::Suspect)
        return Utf8ToGbk("疑似黑名单车辆：") + TrimText(record.Plate) + Utf8ToGbk("（") +
               record.Decision->ListedPlate + Utf8ToGbk("）");
    return {};
}

} // namespace tavo
