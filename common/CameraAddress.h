// Which camera addresses the station opens: the same rule as the installer's address page and
// its /LEFTIP= and /RIGHTIP= options.
#pragma once

#include <cstddef>

#include "common/Bytes.h"

namespace tavo {

// The most bytes of a camera address (the result block's address area holds 32 and its end).
constexpr std::size_t kMostCameraAddressBytes = 32;

// Whether the station opens a camera at this (trimmed) address: 1 to kMostCameraAddressBytes
// bytes of ASCII letters, digits, '.', '-' and '_', holding a '.', so an IPv4 address or a host
// name such as cam-left.gate and no IPv6 address; and it can name the archive's folder
// Log\<address>\ (IsArchivePicturePath allows a picture there: no name ending in a '.', no
// device name such as CON or NUL).
bool IsCameraAddress(GbkView address);

// The address the station opens a camera at: the configured one trimmed, when IsCameraAddress
// accepts it; otherwise empty, and an address that was given (not empty) is one error-log line
// naming it and the camera (`camera`, e.g. "左边").
GbkBytes CameraAddressToOpen(GbkView configured, GbkView camera);

} // namespace tavo
