// The time the vehicle list's file was last written, from Windows.
#include <windows.h>

#include <cstdio>

#include "common/HostPath.h"
#include "station/ListFetch.h"

namespace tavo {

// Returns an empty string when Windows cannot read the file's attributes, for example when the
// file is missing, or cannot turn its last write time into local calendar time.
std::string VehicleFileTimeText() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME time{};
    if (!GetFileAttributesExW(ProgramPath(kVehicleListPath).c_str(), GetFileExInfoStandard,
                              &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
        !FileTimeToSystemTime(&local, &time))
        return {};
    // The text is local time with no zone mark, as "2026-12-13T08:05:09": 19 characters plus the
    // terminator fit in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    return text;
}

} // namespace tavo
