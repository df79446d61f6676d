// The sides of the camera positions.
#include "records/CameraSide.h"

#include "common/GbkText.h"

namespace tavo {

// Only the set's two camera numbers map to a side. The pointer refers to a namespace-scope
// constant, so it stays valid for the whole program.
const CameraSide* SideOfCamera(std::int32_t cameraId) {
    switch (cameraId) {
    case kLeftCameraId:
        return &kLeftSide;
    case kRightCameraId:
        return &kRightSide;
    default:
        return nullptr;
    }
}

GbkBytes SideMarkOf(std::int32_t cameraId) {
    const CameraSide* side = SideOfCamera(cameraId);
    // A camera of neither side, for example 7, gets "7" here and in SideKeyOf, so the index and
    // the event name it alike.
    return side != nullptr ? Utf8ToGbk(side->Mark) : DecimalText(cameraId);
}

std::string SideKeyOf(std::int32_t cameraId) {
    const CameraSide* side = SideOfCamera(cameraId);
    return side != nullptr ? std::string(side->Key) : std::to_string(cameraId);
}

} // namespace tavo
