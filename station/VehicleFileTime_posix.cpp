// The time the vehicle list's file was last written, from the host's file system.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "common/HostPath.h"
#include "station/ListFetch.h"

namespace tavo {

std::string VehicleFileTimeText() {
    struct stat status {};
    std::tm time{};
    if (stat(ProgramPath(kVehicleListPath).c_str(), &status) != 0 ||
        localtime_r(&status.st_mtime, &time) == nullptr)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

} // namespace tavo
