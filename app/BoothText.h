// The texts the booth's windows show and the amounts a guard types: money in 元, a stay's length,
// a time, why a car waits at the exit, a way of paying, and a shift's takings as lines. GBK.
#pragma once

#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "parking/BoothTerms.h"
#include "station/BoothDesk.h"

namespace tavo {

// "12.50元"; a negative amount with its sign.
GbkBytes MoneyText(std::int64_t fen);
// "2天3小时5分", "35分"; 0 and less: "0分".
GbkBytes StayText(std::int64_t minutes);
// "2024-03-05 14:07"; none: "无".
GbkBytes TimeText(const std::optional<LocalTime>& time);
// Why the car waits: 应收费, 余额不足, 无入场记录, 黑名单, 已过期, 未生效.
GbkBytes WhyText(ExitWhy why);
// 现金, 扫码, 余额, 免费, 未付.
GbkBytes PayWayText(PayWay way);

// An amount in 元 as a guard types it: digits with at most two decimals ("12", "12.5", "0.50"),
// blanks around it allowed, a leading '-' only when `negativeAllowed`. None for anything else or
// above 10 000 000 元.
std::optional<std::int64_t> ParseMoney(GbkView text, bool negativeAllowed);

// Why the desk did not do what was asked (nothing was recorded); empty for Done.
GbkBytes DeskResultText(DeskResult result);

// A shift's takings as the 交班 page shows them, lines joined by "\r\n".
GbkBytes TakingsText(const ShiftTakings& takings);

} // namespace tavo
