// The booth's texts.
#include "app/BoothText.h"

#include <cstdio>
#include <string>

#include "common/GbkText.h"
#include "common/NumberText.h"

namespace tavo {

namespace {

// Counts in decimal through the shared DecimalText.
GbkBytes Number(std::int64_t value) {
    return DecimalText(static_cast<long long>(value));
}

} // namespace

// Whole 元 and two digits of fen: -1250 gives "-12.50元", 5 gives "0.05元".
GbkBytes MoneyText(std::int64_t fen) {
    const bool negative = fen < 0;
    // The magnitude, without overflowing at the lowest value.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return AsGbkBytes(text) + Utf8ToGbk("元");
}

// Zero parts are left out. 1565 minutes: 1565 / 1440 = 1 day, 1565 / 60 = 26, 26 % 24 = 2 hours,
// 1565 % 60 = 5, giving "1天2小时5分"; 1440 gives "1天" alone.
GbkBytes StayText(std::int64_t minutes) {
    if (minutes <= 0)
        return Utf8ToGbk("0分");
    const std::int64_t days = minutes / (24 * 60);
    const std::int64_t hours = minutes / 60 % 24;
    const std::int64_t rest = minutes % 60;
    GbkBytes text;
    if (days > 0)
        text = Number(days) + Utf8ToGbk("天");
    if (hours > 0)
        text = std::move(text) + Number(hours) + Utf8ToGbk("小时");
    if (rest > 0)
        text = std::move(text) + Number(rest) + Utf8ToGbk("分");
    return text;
}

GbkBytes TimeText(const std::optional<LocalTime>& time) {
    if (!time)
        return Utf8ToGbk("无");
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time->year, time->month, time->day,
                  time->hour, time->minute);
    return AsGbkBytes(text);
}

// Each of these text switches gives an empty text for a value outside its cases.
GbkBytes WhyText(ExitWhy why) {
    switch (why) {
    case ExitWhy::Due:
        return Utf8ToGbk("应收费");
    case ExitWhy::BalanceShort:
        return Utf8ToGbk("余额不足");
    case ExitWhy::NoEntry:
        return Utf8ToGbk("无入场记录");
    case ExitWhy::Denied:
        return Utf8ToGbk("黑名单");
    case ExitWhy::Expired:
        return Utf8ToGbk("已过期，按临时车收费");
    case ExitWhy::NotYet:
        return Utf8ToGbk("未生效，按临时车收费");
    }
    return GbkBytes();
}

GbkBytes PayWayText(PayWay way) {
    switch (way) {
    case PayWay::Cash:
        return Utf8ToGbk("现金");
    case PayWay::Qr:
        return Utf8ToGbk("扫码");
    case PayWay::Balance:
        return Utf8ToGbk("余额");
    case PayWay::Free:
        return Utf8ToGbk("免费");
    case PayWay::None:
        return Utf8ToGbk("未付");
    }
    return GbkBytes();
}

// Blanks and tabs around the text are skipped; one '.' is taken and a second one fails. Example:
// "12.5" reads 12 元 and one decimal 5, which becomes 50 fen, total 1250. "12." fails for no
// decimals after the point, ".5" for no whole digits.
std::optional<std::int64_t> ParseMoney(GbkView text, bool negativeAllowed) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    bool negative = false;
    if (begin < end && text[begin] == '-') {
        if (!negativeAllowed)
            return std::nullopt;
        negative = true;
        ++begin;
    }
    constexpr std::int64_t kMostFen = 1'000'000'000; // 10 000 000 元
    std::int64_t yuan = 0;
    std::int64_t fen = 0;
    int wholeDigits = 0;
    int decimals = -1; // no '.' yet
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals < 0) {
                yuan = yuan * 10 + (c - '0');
                // At most eight whole digits, so yuan * 100 stays far inside int64 before the
                // range check.
                if (++wholeDigits > 8)
                    return std::nullopt;
            } else {
                if (++decimals > 2)
                    return std::nullopt;
                fen = fen * 10 + (c - '0');
            }
        } else {
            return std::nullopt;
        }
    }
    // "" and a lone "-" fail here too, having no whole digits.
    if (wholeDigits == 0 || decimals == 0)
        return std::nullopt;
    // A single decimal is tenths: "0.5" is 50 fen, not 5.
    if (decimals == 1)
        fen *= 10;
    const std::int64_t total = yuan * 100 + fen;
    // The limit holds on the magnitude and is inclusive: 10 000 000 元 passes with either sign.
    if (total > kMostFen)
        return std::nullopt;
    return negative ? -total : total;
}

GbkBytes DeskResultText(DeskResult result) {
    switch (result) {
    case DeskResult::Done:
        return GbkBytes();
    case DeskResult::Gone:
        return Utf8ToGbk("该车已处理");
    case DeskResult::NeedsReason:
        return Utf8ToGbk("须填写原因，未记录");
    case DeskResult::BadAmount:
        return Utf8ToGbk("金额不对，未记录");
    case DeskResult::BadPlate:
        return Utf8ToGbk("车牌无效，未记录");
    case DeskResult::NotFound:
        return Utf8ToGbk("找不到该入场记录，未记录");
    case DeskResult::AlreadyInside:
        return Utf8ToGbk("该车已在场内，未记录");
    case DeskResult::NoOperator:
        return Utf8ToGbk("未填写值班员，未记录");
    }
    return GbkBytes();
}

// Lines end in "\r\n" so a multi-line edit breaks them. Order: operator and times, per-category
// entries and exits, the amounts, free passes with one line per reason, records missing an entry
// or exit, and the cars inside now.
GbkBytes TakingsText(const ShiftTakings& takings) {
    const GbkBytes newLine("\r\n");
    GbkBytes text = Utf8ToGbk("值班员：") + takings.Of.Operator + newLine;
    text = std::move(text) + Utf8ToGbk("上班：") + TimeText(takings.Of.OpenedLocal) +
           Utf8ToGbk("    交班：") + TimeText(takings.Of.ClosedLocal) + newLine + newLine;
    text = std::move(text) + Utf8ToGbk("类别        入场    出场") + newLine;
    for (const CategoryPassages& row : takings.ByCategory)
        text = std::move(text) + row.Category + Utf8ToGbk("    ") + Number(row.Entries) +
               Utf8ToGbk("    ") + Number(row.Exits) + newLine;
    // Title and amount pairs, printed in this order.
    const std::pair<const char*, std::int64_t> amounts[] = {
        {"应收", takings.DueFen},     {"现金", takings.CashFen},
        {"扫码", takings.QrFen},      {"余额扣款", takings.BalanceFen},
        {"减免", takings.ReducedFen}, {"免费放行金额", takings.FreeFen}};
    text = std::move(text) + newLine;
    for (const auto& [title, fen] : amounts)
        text = std::move(text) + Utf8ToGbk(title) + Utf8ToGbk("：") + MoneyText(fen) + newLine;
    text = std::move(text) + Utf8ToGbk("免费放行：") + Number(takings.FreeCount) +
           Utf8ToGbk(" 辆") + newLine;
    for (const ReasonCount& reason : takings.FreeReasons)
        text = std::move(text) + Utf8ToGbk("    ") + reason.Reason + Utf8ToGbk("：") +
               Number(reason.Count) + Utf8ToGbk(" 辆，") + MoneyText(reason.DueFen) + newLine;
    text = std::move(text) + Utf8ToGbk("无入场记录：") + Number(takings.NoEntryCount) +
           Utf8ToGbk(" 辆    无出场记录：") + Number(takings.NoExitCount) + Utf8ToGbk(" 辆") +
           newLine;
    text = std::move(text) + Utf8ToGbk("场内车辆：") + Number(takings.CarsInsideNow) +
           Utf8ToGbk(" 辆") + newLine;
    return text;
}

} // namespace tavo
