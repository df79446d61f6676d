// The camera address rule.
#include "common/CameraAddress.h"

#include <algorithm>
#include <string>

#include "common/ArchivePicture.h"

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

} // namespace tavo
