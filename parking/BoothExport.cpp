// The booth's CSV exports.
#include "parking/BoothExport.h"

#include <cstdio>
#include <initializer_list>

#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/NumberText.h"

namespace tavo {

namespace {

// One line of a CSV being built: fields joined by commas, ended by CR LF.
class CsvSheet {
public:
    // A line of texts given in this source (UTF-8).
    CsvSheet& Words(std::initializer_list<std::string_view> utf8) {
        // Each word goes through Text, so the formula guard applies to header words as well; the
        // line is then ended.
        for (const std::string_view word : utf8)
            Text(Utf8ToGbk(word));
        return End();
    }
    // A text as it is, kept from being read as a formula.
    CsvSheet& Text(GbkView text) {
        // A field starting with =, +, -, @, a tab or CR gets a leading apostrophe, so "-5" becomes
        // "'-5". Number and Yuan go straight to Field, so a negative amount stays a number.
        if (!text.empty() && GbkView("=+-@\t\r").find(text[0]) != GbkView::npos)
            return Field(GbkView("'") + text);
        return Field(text);
    }
    CsvSheet& Number(std::int64_t value) { return Field(DecimalText(value)); }
    CsvSheet& Yuan(std::int64_t fen) { return Field(YuanText(fen)); }
    // Resets first_ so that the next field gets no comma. Called on a line with no fields, it
    // writes a bare CR LF, which is the blank line between blocks.
    CsvSheet& End() {
        sheet_ += GbkView("\r\n");
        first_ = true;
        return *this;
    }
    // Rvalue-qualified: the built text is moved out, so it is called once at the end through
    // std::move(sheet).
    GbkBytes Done() && { return std::move(sheet_); }

private:
    CsvSheet& Field(GbkView text) {
        // A comma goes before every field of a line except the first.
        if (!first_)
            sheet_ += ',';
        first_ = false;
        // Every field passes through CsvField before it is appended, including numbers and
        // amounts.
        sheet_ += CsvField(text);
        return *this;
    }

    GbkBytes sheet_;
    bool first_ = true;
};

// `yyyy-mm-dd hh:nn:ss`; empty for none.
GbkBytes TimeText(const std::optional<LocalTime>& time) {
    // A missing time becomes an empty field rather than a zero date.
    if (!time)
        return GbkBytes();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time->year, time->month,
                  time->day, time->hour, time->minute, time->second);
    return AsGbk(std::string_view(text));
}

std::string_view StateName(StayState state) {
    switch (state) {
    case StayState::Inside:
        return "在场";
    case StayState::Out:
        return "已出场";
    case StayState::NoExit:
        return "无出场记录";
    case StayState::NoEntry:
        return "无入场记录";
    case StayState::Removed:
        // Removed, and any value outside the cases listed, falls through to "已删除".
        break;
    }
    return "已删除";
}

} // namespace

GbkBytes ShiftTakingsCsv(const ShiftTakings& takings) {
    CsvSheet sheet;
    sheet.Words({"交班汇总"});
    sheet.Words({"班次", "值班员", "接班时间", "交班时间"});
    // The shift row ends with two End calls: the first closes the row and the second writes the
    // blank line before the next block.
    sheet.Number(static_cast<std::int64_t>(takings.Of.ShiftId))
        .Text(takings.Of.Operator)
        .Text(TimeText(takings.Of.OpenedLocal))
        .Text(TimeText(takings.Of.ClosedLocal))
        .End()
        .End();
    sheet.Words({"类别", "入场", "出场"});
    // One row per entry of ByCategory, in the order it holds them.
    for (const CategoryPassages& passages : takings.ByCategory)
        sheet.Text(passages.Category).Number(passages.Entries).Number(passages.Exits).End();
    sheet.End();
    sheet.Words({"项目", "金额(元)"});
    // The rows follow this array's order; each UTF-8 name is converted to GBK when it is written.
    const std::pair<std::string_view, std::int64_t> amounts[] = {
        {"应收", takings.DueFen},     {"现金", takings.CashFen},
        {"扫码", takings.QrFen},      {"余额扣款", takings.BalanceFen},
        {"减免", takings.ReducedFen}, {"免费放行", takings.FreeFen},
    };
    for (const auto& [name, fen] : amounts)
        sheet.Text(Utf8ToGbk(name)).Yuan(fen).End();
    sheet.End();
    sheet.Words({"免费放行原因", "次数", "金额(元)"});
    for (const ReasonCount& reason : takings.FreeReasons)
        sheet.Text(reason.Reason).Number(reason.Count).Yuan(reason.DueFen).End();
    sheet.End();
    sheet.Words({"项目", "数量"});
    const std::pair<std::string_view, std::int64_t> counts[] = {
        {"免费放行", takings.FreeCount},
        {"无入场记录", takings.NoEntryCount},
        {"无出场记录", takings.NoExitCount},
        {"场内车辆", takings.CarsInsideNow},
    };
    for (const auto& [name, count] : counts)
        sheet.Text(Utf8ToGbk(name)).Number(count).End();
    return std::move(sheet).Done();
}

GbkBytes ReportCsv(const std::vector<ReportDay>& days, const std::vector<Passage>& passages) {
    CsvSheet sheet;
    sheet.Words({"停车报表"});
    sheet.Words({"日期", "类别", "入场", "出场", "应收(元)", "实收(元)", "免收(元)"});
    // total starts at zero and sums each day's counts and amounts; for example, days with 3 and 2
    // entries give 5 under 合计. Its Date and Category are never read.
    ReportDay total;
    for (const ReportDay& day : days) {
        sheet.Text(AsGbk(day.Date))
            .Text(day.Category)
            .Number(day.Entries)
            .Number(day.Exits)
            .Yuan(day.DueFen)
            .Yuan(day.ReceivedFen)
            .Yuan(day.FreeFen)
            .End();
        total.Entries += day.Entries;
        total.Exits += day.Exits;
        total.DueFen += day.DueFen;
        total.ReceivedFen += day.ReceivedFen;
        total.FreeFen += day.FreeFen;
    }
    // The empty second field keeps the totals under the same columns as the day rows.
    sheet.Text(Utf8ToGbk("合计"))
        .Text(GbkView())
        .Number(total.Entries)
        .Number(total.Exits)
        .Yuan(total.DueFen)
        .Yuan(total.ReceivedFen)
        .Yuan(total.FreeFen)
        .End()
        .End();
    // The passages block has no title line of its own; it follows directly after the blank line
    // that closes the totals.
    sheet.Words({"车牌", "类别", "状态", "入场时间", "出场时间", "停车分钟", "应收(元)", "实收(元)",
                 "入场图片", "出场图片"});
    // Missing entry or exit times become empty fields; the state is written through StateName's
    // UTF-8 word.
    for (const Passage& passage : passages)
        sheet.Text(passage.Plate)
            .Text(passage.Category)
            .Text(Utf8ToGbk(StateName(passage.State)))
            .Text(TimeText(passage.EntryLocal))
            .Text(TimeText(passage.ExitLocal))
            .Number(passage.Minutes)
            .Yuan(passage.DueFen)
            .Yuan(passage.PaidFen)
            .Text(passage.EntryPicture)
            .Text(passage.ExitPicture)
            .End();
    return std::move(sheet).Done();
}

} // namespace tavo
