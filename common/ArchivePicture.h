// Which picture paths of the archive the station may read or hand on, whoever wrote the path: an
// event's picture paths, and the picture columns of an index row that the records window shows
// and opens.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Bytes.h"

namespace tavo {

// The largest picture of the archive that is read (a camera's picture area holds 1 MiB).
constexpr std::uintmax_t kMaxPictureBytes = 4 * 1024 * 1024;

// Whether a picture path (UTF-8, relative to the program folder) names a file below the Log
// folder by its text alone: "Log" and at least one name below it, separated by '\' or '/'; no
// empty name (so no absolute or UNC path), no "." or "..", no name ending in a dot or a blank
// (Windows drops those), no device name (CON, NUL, COM1, ...), and no ':' (so no drive letter and
// no stream), control character or wildcard anywhere.
bool IsArchivePicturePath(std::string_view utf8Path);

// Whether a name is one that Windows opens as a device whatever folder it stands in (CON, PRN,
// AUX, NUL, COM1..9, LPT1..9, CONIN$, CONOUT$), with or without an extension.
bool IsDeviceName(std::string_view name);

// Whether any folder on the way from the program folder's first name in the path down, or the
// file itself, is a link (a symbolic link, or on Windows a reparse point such as a junction).
bool HasLinkOnTheWay(GbkView gbkRelativePath);

// Whether the records window may show and open the picture at a path of an index row (GBK,
// relative to the program folder): IsArchivePicturePath allows it, it names a ".jpg" (any case),
// and HasLinkOnTheWay finds no link.
bool IsOpenableArchivePicture(GbkView gbkRelativePath);

} // namespace tavo
