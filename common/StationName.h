// The station's name as the operator and other programs see it: the main window's caption (by
// which a second start and other programs at the gate find the station), the instance lock's
// name, the title of its balloons and the core of its tray tip. Source text (UTF-8), made GBK
// where it is used, like every text of the station.
#pragma once

#include <string_view>

namespace tavo {

constexpr std::string_view kStationName = "高清车牌识别";

} // namespace tavo
