// The one owner of a decision's words and of a result state's word for the guard. Every decision
// has one row in its table: its machine word (the index, the events, edit 1003 and the debug log
// write it) and the word the windows show a guard. A new decision is one more row. Around the
// table: the category of a plate the list does not hold, and the texts a decision makes (the
// index's four columns, the event's fields, edit 1003's text, the debug-log line, the denied
// vehicle's balloon).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/VehicleTerms.h"
#include "records/ResultRecord.h"

namespace tavo {

// The decision's machine word ("allowed", ...; ASCII).
std::string_view DecisionWord(VehicleDecision decision);
// The word the windows show for a decision's machine word as a file holds it (GBK): 放行,
// 即将到期, 已过期, 未生效, 黑名单, 疑似黑名单, 临时车; a word of no decision is shown as it is.
GbkBytes DecisionShownWord(GbkView machineWord);
// The word the windows show for a result state's machine word as the index holds it (GBK): 正常,
// 离线, 丢失, 重处理, 重复 (the car park's repeat); a word of no state is shown as it is.
GbkBytes StateShownWord(GbkView machineWord);

// The category of a plate the list does not hold: 临时车 (GBK).
GbkBytes UnlistedCategory();

// The index's four vehicle columns of a record (类别, 姓名, 名单车牌, 判定); four empty fields for
// none.
std::array<GbkBytes, 4> DecisionIndexFields(const std::optional<RecordDecision>& decision);

// The event's vehicle fields of a decision: texts as the record holds them, the machine word and
// the end date as "yyyy-mm-dd" (empty for none).
struct DecisionEventFields {
    GbkBytes Category;
    GbkBytes Owner;
    GbkBytes ListedPlate;
    std::string Decision;
    std::string ValidTo;
};
DecisionEventFields EventFieldsOf(const RecordDecision& decision);

// The third hidden edit's text for a decision (GBK): "<decision>,<category>,<listed plate>,<name>".
GbkBytes DecisionEditText(const RecordDecision& decision);
// The debug-log line of a record's decision (the record has one): plate, listed plate, category,
// decision, tolerant or not.
GbkBytes DecisionLogText(const TResultRecord& record);
// The balloon and error-log text of a denied vehicle: 黑名单车辆：<plate>（<name>）.
GbkBytes DeniedText(const TResultRecord& record);
// The balloon and error-log text of a record's decision, empty when it has none to tell: denied
// (DeniedText), and suspect: 疑似黑名单车辆：<plate read>（<listed plate>）.
GbkBytes DecisionAlertText(const TResultRecord& record);

} // namespace tavo
