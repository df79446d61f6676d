// When to read the vehicle list's file again: its size and write time are looked at on a timer
// (off the window thread), and the file is read once they have changed since the last reading
// and then stayed the same for one look, so that a spreadsheet still writing the file is not read
// half-written. With a look each second, a saved file is read within 2 seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavo {

// What the watch knows of the file at one look.
struct FileStamp {
    bool Exists = false;
    std::uintmax_t Size = 0;
    std::int64_t WriteTime = 0; // the file system's clock, in its own ticks
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The file's stamp now; a file that cannot be looked at does not exist.
FileStamp StampOfFile(const std::filesystem::path& path);

class VehicleFileWatch {
public:
    // The stamp of the file as it was read (at start).
    void NoteRead(const FileStamp& stamp) {
        read_ = stamp;
        seen_ = stamp;
    }

    // One look: true when the file should be read now, that is when `now` differs from what
    // was read and equals the look before. The caller reads it and then calls NoteRead with
    // `now`, whether the reading was usable or not (a file that cannot be used is reported once
    // per change, and read again at the next change).
    bool ShouldRead(const FileStamp& now);

private:
    std::optional<FileStamp> read_;
    std::optional<FileStamp> seen_;
};

} // namespace tavo
