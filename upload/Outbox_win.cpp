// Flushing and renaming durably on Windows: the C runtime's buffer, then the system's (_commit);
// a rename written through before MoveFileExW returns.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "upload/Outbox.h"

namespace tavo {

bool FlushToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace tavo
