// The list's file: read and noted, saved over only what was read, written durably with backups.
#include "vehicles/VehicleListStore.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "common/GbkText.h"
#include "common/HostFile.h"

namespace tavo {

namespace {

// A backup's name is this prefix, the time stem and an optional copy number, then this suffix;
// IsBackupName needs at least one byte between prefix and suffix, so a bare "Vehicles_.csv" is
// never taken for a backup.
constexpr std::string_view kBackupPrefix = "Vehicles_";
constexpr std::string_view kBackupSuffix = ".csv";

// "Vehicles_yyyymmdd_hhnnss" for the time.
std::string BackupStem(const LocalTime& now) {
    // Each field is cut to its width (the year to four digits, the others to two), so the stem is
    // at most 24 characters and always fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "Vehicles_%04d%02d%02d_%02d%02d%02d", now.year % 10000,
                  now.month % 100, now.day % 100, now.hour % 100, now.minute % 100,
                  now.second % 100);
    return text;
}

bool IsBackupName(const std::string& name) {
    return name.size() > kBackupPrefix.size() + kBackupSuffix.size() &&
           name.starts_with(kBackupPrefix) && name.ends_with(kBackupSuffix);
}

// The bytes kept as a new backup, under a name of its own (never over an older backup).
bool KeepBackup(const std::filesystem::path& backups, std::string_view bytes,
                const LocalTime& now) {
    std::error_code error;
    std::filesystem::create_directories(backups, error);
    const std::string stem = BackupStem(now);
    // Names are tried in turn as stem.csv, stem_2.csv up to stem_99.csv; the first that does not
    // exist and can be created takes the bytes, and after 99 names the backup fails.
    for (int copy = 1; copy <= 99; ++copy) {
        std::string name = stem;
        if (copy > 1) {
            name += '_';
            name.append(std::to_string(copy));
        }
        name.append(kBackupSuffix);
        const std::filesystem::path path = backups / name;
        if (std::filesystem::exists(path, error))
            continue;
        HostFile file = CreateNewHostFile(path);
        if (!file)
            continue; // taken a moment ago
        // Close runs even when the write or flush failed; a backup not fully written is removed,
        // so it never counts among the kept ones.
        bool written = file.Write(bytes) && detail::FlushHostFileToDisk(file.Get());
        written = file.Close() && written;
        if (!written)
            std::filesystem::remove(path, error);
        return written;
    }
    return false;
}

// Removes the oldest backups beyond the newest kKeptListBackups (their names sort by time).
void PruneBackups(const std::filesystem::path& backups) {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    // The walk stops at the first error, and only regular files named as backups are gathered.
    for (std::filesystem::directory_iterator it(backups, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (IsBackupName(path.filename().string()) && it->is_regular_file(error))
            found.push_back(path);
    }
    if (found.size() <= kKeptListBackups)
        return;
    // Paths in one folder with fixed-width time stems sort in time order, and "stem.csv" sorts
    // before "stem_2.csv" since '.' is below '_'. With 35 found and 30 kept, the first 5 are
    // removed.
    std::sort(found.begin(), found.end());
    for (std::size_t i = 0; i + kKeptListBackups < found.size(); ++i)
        std::filesystem::remove(found[i], error);
}

} // namespace

// FNV-1a: each byte is xored into the hash, which is then multiplied by the prime; empty input
// returns the offset basis unchanged.
std::uint64_t ContentHash(std::string_view bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

bool WriteListFileWithHistory(const std::filesystem::path& file,
                              const std::filesystem::path& backups, std::string_view text,
                              const LocalTime& now) {
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // The order keeps the file intact on failure: the new backup is kept and pruned, then the
        // ".bak" is replaced, and only then the file; any earlier failure returns before the file
        // is touched.
        Bytes previous;
        if (!ReadWholeHostFile(file, previous) || !KeepBackup(backups, previous, now))
            return false;
        PruneBackups(backups);
        // The newest backup beside the file too, where older versions of the station kept it.
        std::filesystem::path bak = file;
        bak.replace_extension(".bak");
        if (!ReplaceHostFileDurably(bak, previous))
            return false;
    }
    return ReplaceHostFileDurably(file, text);
}

VehicleListReading VehicleListStore::Read(const StopAsked& stopping) {
    // The stamp is taken before the bytes are read, and only noted once the reading counts.
    const FileStamp stamp = StampOfFile(file_);
    std::error_code error;
    if (!std::filesystem::exists(file_, error) && !error) {
        // A missing file clears the hash, so the next Save treats whatever file then appears as
        // never read and parses it before applying a change.
        VehicleListReading reading;
        reading.Missing = true;
        reading.Failure = Utf8ToGbk("文件不存在");
        readStamp_ = stamp;
        readHash_.reset();
        problem_.clear();
        return reading;
    }
    Bytes bytes;
    VehicleListReading reading;
    switch (ReadHostFileUpTo(file_, kMostVehicleListBytes, bytes)) {
    case BoundedRead::Read:
        reading = ParseVehicleList(bytes, stopping);
        break;
    case BoundedRead::TooLarge:
        reading.Failure = Utf8ToGbk("文件太大");
        break;
    // Nothing is noted here: the stamp, hash and problem of the last reading stay as they were.
    case BoundedRead::Failed:
        // Not read (another program holds it, say): nothing is known of what it holds.
        reading.Failure = Utf8ToGbk("文件无法读取");
        return reading;
    }
    // A reading stopped part-way says nothing of the file, so nothing is noted.
    if (reading.Stopped)
        return reading;
    // A file too large falls through to here, so its reason is noted as the problem.
    readStamp_ = stamp;
    readHash_ = ContentHash(bytes);
    if (reading.Usable)
        problem_.clear();
    else
        problem_ = reading.Failure;
    return reading;
}

ListSaveResult VehicleListStore::Save(const std::vector<Vehicle>& base,
                                      const std::vector<Vehicle>& mine,
                                      const std::vector<Vehicle>& current, bool mineWins,
                                      const LocalTime& now) {
    ListSaveResult result;
    const std::vector<Vehicle>* theirs = &current;
    std::vector<Vehicle> reread;
    std::error_code error;
    // An error asking whether the file exists counts as existing, so the read below reports the
    // failure instead of a write going over an unknown file.
    const bool exists = std::filesystem::exists(file_, error) || error;
    if (exists) {
        Bytes disk;
        const BoundedRead read = ReadHostFileUpTo(file_, kMostVehicleListBytes, disk);
        if (read != BoundedRead::Read) {
            result.Outcome = ListSave::Unusable;
            result.Why = Utf8ToGbk(read == BoundedRead::TooLarge ? "文件太大" : "文件无法读取");
            return result;
        }
        // Hash unchanged but a problem noted: the last reading was refused, so nothing is written.
        if (!readHash_ || *readHash_ != ContentHash(disk)) {
            // Changed since it was read (or never read): what it holds now is what the change
            // goes into.
            const FileStamp stamp = StampOfFile(file_);
            VehicleListReading reading = ParseVehicleList(disk);
            readStamp_ = stamp;
            readHash_ = ContentHash(disk);
            if (!reading.Usable) {
                problem_ = reading.Failure;
                result.Outcome = ListSave::Unusable;
                result.Why = problem_;
                return result;
            }
            problem_.clear();
            reread = reading.List.Vehicles();
            theirs = &reread;
            result.Vehicles = reread;
        } else if (!problem_.empty()) {
            result.Outcome = ListSave::Unusable;
            result.Why = problem_;
            return result;
        }
    }
    // The change is applied to `current` when the file is as last read, else to the list just read
    // from it.
    RebasedChange rebased = RebaseChange(base, mine, *theirs, mineWins);
    if (!rebased.Conflicts.empty()) {
        result.Outcome = ListSave::Conflict;
        result.Conflicts = std::move(rebased.Conflicts);
        return result;
    }
    if (rebased.Full) {
        result.Outcome = ListSave::Full;
        return result;
    }
    const Bytes text = VehicleListFileText(rebased.Vehicles);
    if (!WriteListFileWithHistory(file_, backups_, text, now)) {
        result.Outcome = ListSave::NotWritten;
        return result;
    }
    // Noting the written text's hash makes the next Save see the file as unchanged.
    NoteWritten(text);
    result.Outcome = ListSave::Saved;
    result.Vehicles = std::move(rebased.Vehicles);
    return result;
}

bool VehicleListStore::Overwrite(const std::vector<Vehicle>& vehicles, const LocalTime& now) {
    return OverwriteText(VehicleListFileText(vehicles), now);
}

bool VehicleListStore::OverwriteText(std::string_view text, const LocalTime& now) {
    if (!WriteListFileWithHistory(file_, backups_, text, now))
        return false;
    NoteWritten(text);
    return true;
}

// No backup is kept here: the file is replaced directly, even if one exists.
bool VehicleListStore::MakeEmpty() {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    const Bytes text = VehicleListFileText({});
    if (!ReplaceHostFileDurably(file_, text))
        return false;
    NoteWritten(text);
    return true;
}

void VehicleListStore::NoteWritten(std::string_view text) {
    // The stamp is taken after the write, so it matches the file now on disk.
    readStamp_ = StampOfFile(file_);
    readHash_ = ContentHash(text);
    problem_.clear();
}

} // namespace tavo
