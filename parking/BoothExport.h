// The booth's exports for a spreadsheet: a shift's takings (交班) and a range's report (报表) as
// CSV in GBK with CRLF line ends, which a Chinese spreadsheet program opens as it is. A title line,
// then blocks each under a header row in Chinese, a blank line between blocks; amounts in 元 with
// two decimals ("9.00"), times `yyyy-mm-dd hh:nn:ss` local. A text that a spreadsheet would take
// for a formula (starting with =, +, -, @, a tab or CR) gets a leading ' so it shows as typed.
#pragma once

#include <vector>

#include "common/Bytes.h"
#include "parking/BoothTerms.h"

namespace tavo {

// 交班汇总: the shift (班次, 值班员, 接班时间, 交班时间), entries and exits by category, the
// amounts (应收, 现金, 扫码, 余额扣款, 减免, 免费放行), the free releases' reasons (原因, 次数,
// 金额), the counts (免费放行, 无入场记录, 无出场记录, 场内车辆).
GbkBytes ShiftTakingsCsv(const ShiftTakings& takings);

// 停车报表: the days by category with a 合计 row (日期, 类别, 入场, 出场, 应收, 实收, 免收), then
// the passages (车牌, 类别, 状态, 入场时间, 出场时间, 停车分钟, 应收, 实收, 入场图片, 出场图片).
GbkBytes ReportCsv(const std::vector<ReportDay>& days, const std::vector<Passage>& passages);

} // namespace tavo
