// Flushing and renaming durably on Linux: fsync of the file, and of the folder after a rename.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "upload/Outbox.h"

namespace tavo {

bool FlushToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // link() fails when the name exists, so an event file is never replaced.
    if (link(from.c_str(), to.c_str()) != 0 || unlink(from.c_str()) != 0)
        return false;
    const int folder = open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

} // namespace tavo
