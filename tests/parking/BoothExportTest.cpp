// The booth's exports byte for byte: GBK, CRLF, a title, header rows in Chinese, amounts in 元
// with two decimals, fields quoted as CSV wants, a text that looks like a formula kept as text.
#include <gtest/gtest.h>

#include "common/GbkText.h"
#include "parking/BoothExport.h"

namespace tavo {
namespace {

// Checks the shift-takings export against its whole expected text. Amounts are held in fen and
// come out as 元 with two decimals, so DueFen 4900 reads 49.00 and ReducedFen 400 reads 4.00.
TEST(BoothExportTest, AShiftsTakings) {
    ShiftTakings takings;
    takings.Of.ShiftId = 3;
    takings.Of.Operator = Utf8ToGbk("张三");
    // The 250 ms of the opening time do not show: the expected row has only 08:00:05.
    takings.Of.OpenedLocal = {2026, 12, 13, 8, 0, 5, 250};
    takings.Of.ClosedLocal = LocalTime{2026, 12, 13, 20, 1, 0, 0};
    takings.ByCategory = {{Utf8ToGbk("月租车"), 1, 0}, {Utf8ToGbk("临时车"), 3, 4}};
    takings.DueFen = 4900;
    takings.CashFen = 1600;
    takings.QrFen = 300;
    takings.BalanceFen = 500;
    takings.ReducedFen = 400;
    takings.FreeCount = 3;
    takings.FreeFen = 2100;
    // The first reason holds a comma, so it must come out in quotes. The second starts with '='
    // and is expected with a leading apostrophe, so a spreadsheet keeps it as text rather than a
    // formula.
    takings.FreeReasons = {{Utf8ToGbk("设备故障,道闸"), 2, 1500}, {Utf8ToGbk("=1+1"), 1, 600}};
    takings.NoEntryCount = 1;
    takings.NoExitCount = 0;
    takings.CarsInsideNow = 7;
    const GbkBytes csv = ShiftTakingsCsv(takings);
    EXPECT_EQ(csv, Utf8ToGbk("交班汇总\r\n"
                             "班次,值班员,接班时间,交班时间\r\n"
                             "3,张三,2026-12-13 08:00:05,2026-12-13 20:01:00\r\n"
                             "\r\n"
                             "类别,入场,出场\r\n"
                             "月租车,1,0\r\n"
                             "临时车,3,4\r\n"
                             "\r\n"
                             "项目,金额(元)\r\n"
                             "应收,49.00\r\n"
                             "现金,16.00\r\n"
                             "扫码,3.00\r\n"
                             "余额扣款,5.00\r\n"
                             "减免,4.00\r\n"
                             "免费放行,21.00\r\n"
                             "\r\n"
                             "免费放行原因,次数,金额(元)\r\n"
                             "\"设备故障,道闸\",2,15.00\r\n"
                             "'=1+1,1,6.00\r\n"
                             "\r\n"
                             "项目,数量\r\n"
                             "免费放行,3\r\n"
                             "无入场记录,1\r\n"
                             "无出场记录,0\r\n"
                             "场内车辆,7\r\n"));
    // GBK itself: 交班汇总.
    EXPECT_EQ(csv.bytes().substr(0, 8), "\xBD\xBB\xB0\xE0\xBB\xE3\xD7\xDC");

    // A shift still open has no closing time.
    takings.Of.ClosedLocal.reset();
    // With no closing time, the shift row is expected to end in an empty field right after the
    // opening time.
    EXPECT_NE(ShiftTakingsCsv(takings).find(Utf8ToGbk("3,张三,2026-12-13 08:00:05,\r\n")),
              GbkBytes::npos);
}

// Checks the report export: one row per day and category, then a 合计 row of their sums, then one
// row per passage. The sums are entries 1+7+0=8, exits 1+4+0=5 and due 1400+3900+5=5305 fen, shown
// as 53.05.
TEST(BoothExportTest, ARangesReport) {
    const std::vector<ReportDay> days = {
        {"2026-12-13", Utf8ToGbk("储值车"), 1, 1, 1400, 1000, 400},
        {"2026-12-13", Utf8ToGbk("临时车"), 7, 4, 3900, 1800, 2100},
        {"2026-12-14", Utf8ToGbk("临时车"), 0, 0, 5, 5, 0},
    };
    Passage out;
    out.StayId = 3;
    out.State = StayState::Out;
    out.Plate = Utf8ToGbk("闽AR2346");
    out.Category = Utf8ToGbk("临时车");
    out.EntryLocal = LocalTime{2026, 12, 13, 9, 0, 0, 0};
    out.EntryPicture = Utf8ToGbk("Log\\192.168.1.100\\2026\\12\\13\\a.jpg");
    // The 999 ms are cut, not rounded, so the expected exit time is 10:00:59.
    out.ExitLocal = LocalTime{2026, 12, 13, 10, 0, 59, 999};
    out.ExitPicture = Utf8ToGbk("Log\\192.168.1.101\\2026\\12\\13\\b.jpg");
    out.Minutes = 61;
    out.DueFen = 1000;
    out.PaidFen = 600;
    // For a passage without an entry, the category, entry time and pictures are expected empty,
    // and the minutes and amounts are expected as zeros.
    Passage noEntry;
    noEntry.State = StayState::NoEntry;
    // The quote inside the plate forces the field into quotes with that quote doubled, giving
    // "闽AD""1".
    noEntry.Plate = Utf8ToGbk("闽AD\"1");
    noEntry.ExitLocal = LocalTime{2026, 12, 14, 0, 0, 0, 0};
    EXPECT_EQ(ReportCsv(days, {out, noEntry}),
              Utf8ToGbk("停车报表\r\n"
                        "日期,类别,入场,出场,应收(元),实收(元),免收(元)\r\n"
                        "2026-12-13,储值车,1,1,14.00,10.00,4.00\r\n"
                        "2026-12-13,临时车,7,4,39.00,18.00,21.00\r\n"
                        "2026-12-14,临时车,0,0,0.05,0.05,0.00\r\n"
                        "合计,,8,5,53.05,28.05,25.00\r\n"
                        "\r\n"
                        "车牌,类别,状态,入场时间,出场时间,停车分钟,应收(元),实收(元),入场图片,"
                        "出场图片\r\n"
                        "闽AR2346,临时车,已出场,2026-12-13 09:00:00,2026-12-13 10:00:59,61,10.00,"
                        "6.00,Log\\192.168.1.100\\2026\\12\\13\\a.jpg,"
                        "Log\\192.168.1.101\\2026\\12\\13\\b.jpg\r\n"
                        "\"闽AD\"\"1\",,无入场记录,,2026-12-14 00:00:00,0,0.00,0.00,,\r\n"));
}

} // namespace
} // namespace tavo
