// Which picture paths of the archive the station may read or hand on, whoever wrote the path: an
// event's picture paths, and the picture columns of an index row that the records window shows
// and opens; and the one reader of such a picture's bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Bytes.h"
#include "common/HostFile.h"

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

// The checks of a picture's reading beyond the path rule, each reader with its own.
struct ArchivePictureChecks {
    // Only a name ending in ".jpg" (any case), as IsOpenableArchivePicture asks.
    bool JpgOnly = false;
    // How the file is treated before it is opened (see ReadSmallHostFile): with PlainFileFirst,
    // anything but a plain file is NotPlainFile, and one larger than kMaxPictureBytes TooLarge,
    // neither opened.
    FileLook Look = FileLook::OpenAsItIs;
};

// What ReadArchivePictureFile found.
enum class ArchivePictureRead : std::uint8_t {
    Read,         // the picture's bytes are in `contents`
    NotArchived,  // the path is no picture of the archive, or a link is on the way: not read
    NotPlainFile, // (PlainFileFirst) not a plain file: not opened
    TooLarge,     // larger than kMaxPictureBytes: not read whole
    Failed,       // gone, or unreadable
};

// Reads a picture of the archive (a GBK path relative to the program folder): the path rule
// (IsArchivePicturePath, no link on the way), the caller's checks, then at most
// kMaxPictureBytes + 1 bytes read, with others allowed to write the file meanwhile.
ArchivePictureRead ReadArchivePictureFile(GbkView gbkRelativePath,
                                          const ArchivePictureChecks& checks, Bytes& contents);

} // namespace tavo
