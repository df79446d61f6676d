// The capture archive: each picture as a JPEG file below Log\<address>\yyyy\mm\dd\ in the
// program folder, named by the time and the plate.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Bytes.h"
#include "common/Clock.h"

namespace tavo {

// The suffix flags of SaveCaptureImage: the plate close-up's name ends in "_plate"; any other
// flag than kPlateSuffixFlag adds nothing.
constexpr std::uint8_t kNoSuffixFlag = 0;
constexpr std::uint8_t kPlateSuffixFlag = 1;

// Writes `count` bytes of `picture` into the archive and puts the path written, relative to the
// program folder with '\' separators, into `pathWritten`; it stays empty when nothing was
// written. The folder's date and the names' time are those of `receivedAt`, the result's time of
// arrival, so that both pictures of one result, its index line and its event all tell the same
// day and second, even when the result is handled after midnight; the clock is not read.
// kPlateSuffixFlag adds "_plate" to the name. The tag goes into the names used when the
// first choice is taken. Never overwrites an archived picture. False when a write failed (the
// folder or the file could not be made, or the write fell short), which is how a full drive
// shows; true otherwise, also when there was nothing to write.
bool SaveCaptureImage(const unsigned char* picture, std::int32_t count, GbkView directory,
                      GbkView plate, std::uint8_t suffixFlag, GbkView tag,
                      const LocalTime& receivedAt, GbkBytes& pathWritten);

} // namespace tavo
