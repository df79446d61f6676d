// The two camera positions and the names of their sides. The set's cameras are numbered 3 (the
// left panel) and 13 (the right one); the records made of a result (the daily index, the event,
// the logs and the window's texts) name a camera by its side. A camera of neither side (there is
// none in the station's set) goes by its number in every one of these names, so that the index
// and the event always agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace tavo {

// The numbers of the set's two cameras: Camera3 shows in the left panel, Camera13 in the right.
constexpr std::int32_t kLeftCameraId = 3;
constexpr std::int32_t kRightCameraId = 13;

// A camera's side by each name it goes by (UTF-8): the index's column, the window's and the
// logs' texts, the event's field.
struct CameraSide {
    std::string_view Mark; // "左" / "右"
    std::string_view Name; // "左边" / "右边"
    std::string_view Key;  // "left" / "right"
};
inline constexpr CameraSide kLeftSide{"左", "左边", "left"};
inline constexpr CameraSide kRightSide{"右", "右边", "right"};

// The side of a camera number; null for a number that is neither camera's.
const CameraSide* SideOfCamera(std::int32_t cameraId);

// The side's mark for the daily index (GBK): 左, 右, or the number of a camera of neither side.
GbkBytes SideMarkOf(std::int32_t cameraId);
// The side's key for the event (UTF-8): "left", "right", or the number of a camera of neither
// side.
std::string SideKeyOf(std::int32_t cameraId);

} // namespace tavo
