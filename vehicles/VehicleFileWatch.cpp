// Size and write time of the list's file, and the decision to read it again.
#include "vehicles/VehicleFileWatch.h"

#include <system_error>

namespace tavo {

FileStamp StampOfFile(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    stamp.Exists = true;
    stamp.Size = size;
    stamp.WriteTime = static_cast<std::int64_t>(written.time_since_epoch().count());
    return stamp;
}

bool VehicleFileWatch::ShouldRead(const FileStamp& now) {
    const bool settled = seen_ && *seen_ == now;
    seen_ = now;
    return settled && (!read_ || *read_ != now);
}

} // namespace tavo
