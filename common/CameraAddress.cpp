// The camera address rule.
#include "common/CameraAddress.h"

#include <algorithm>
#include <string>

#include "common/ArchivePicture.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

namespace {

bool IsAddressCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

} // namespace

bool IsCameraAddress(GbkView address) {
    const std::string_view bytes = address.bytes();
    if (bytes.empty() || bytes.size() > kMostCameraAddressBytes ||
        bytes.find('.') == std::string_view::npos ||
        !std::all_of(bytes.begin(), bytes.end(), IsAddressCharacter))
        return false;
    // ASCII only, so the bytes are the UTF-8 text too.
    return IsArchivePicturePath("Log\\" + std::string(bytes) + "\\picture.jpg");
}

GbkBytes CameraAddressToOpen(GbkView configured, GbkView camera) {
    // Trimmed before the test, so surrounding blanks do not reject an address.
    GbkBytes address = TrimText(configured);
    if (IsCameraAddress(address))
        return address;
    // An empty address stays silent: that camera is simply not opened; only a given but rejected
    // one writes a line.
    if (!address.empty())
        ErrorLog(GbkBytes(camera) + Utf8ToGbk("摄像头的地址不可用，不打开：") + address);
    return {};
}

} // namespace tavo
