// The list's file as the station knows it: what it last read there (stamp and content hash), why
// the file cannot be used when its last reading was refused, and the one way the station writes
// it. A write never goes over what the station has not read: a file changed since its last
// reading is read first, and the change being saved is applied to what it holds. Every write is
// durable (flushed before the replace) and keeps the file before it in a folder of backups (the
// newest kKeptListBackups), and as the ".bak" beside it.
//
// Not thread-safe: the caller serialises (ListInUse holds its file lock around each call).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/Clock.h"
#include "vehicles/VehicleEdits.h"
#include "vehicles/VehicleFileWatch.h"
#include "vehicles/VehicleList.h"

namespace tavo {

// The backups' folder, relative to the program folder; each backup is
// Vehicles_yyyymmdd_hhnnss.csv.
constexpr GbkView kVehicleBackupFolder = "bin\\VehicleBackups";
// Backups kept; older ones are removed after each write.
constexpr std::size_t kKeptListBackups = 30;

// FNV-1a (64 bits) of the bytes: tells a file's content from another's.
std::uint64_t ContentHash(std::string_view bytes);

// Writes the list's text durably: the file in place (if any) is copied into the backups' folder as
// Vehicles_<time>.csv (a name already taken gets _2, _3, ...) and to the ".bak" beside it, the
// backups beyond the newest kKeptListBackups are removed, and the text then takes the file's place
// flushed through to the disk. False when the backup or the write failed: the file is then as it
// was.
bool WriteListFileWithHistory(const std::filesystem::path& file,
                              const std::filesystem::path& backups, std::string_view text,
                              const LocalTime& now);

// What became of a save.
enum class ListSave {
    Saved,      // written; Vehicles is the list now in the file
    Conflict,   // the file changed on disk for a vehicle the change touches: nothing written
    Unusable,   // the file on disk cannot be used (Why): nothing written
    Full,       // the change applied to the file's newer list passes kMostVehicles
    NotWritten, // the write failed (the file as it was)
};

struct ListSaveResult {
    ListSave Outcome = ListSave::NotWritten;
    // The list now in the file (Saved), or the newer list read from it (Conflict, Full).
    std::optional<std::vector<Vehicle>> Vehicles;
    GbkBytes Why;                    // Unusable: the file's reason
    std::vector<GbkBytes> Conflicts; // Conflict: the plates
};

class VehicleListStore {
public:
    VehicleListStore(std::filesystem::path file, std::filesystem::path backups)
        : file_(std::move(file)), backups_(std::move(backups)) {}

    const std::filesystem::path& File() const { return file_; }

    // Reads the file and notes what it holds. A refused reading is noted as the file's problem
    // (until a usable reading), and is never used.
    VehicleListReading Read(const StopAsked& stopping = {});

    // Why the file cannot be used, from its last reading; empty when it can (or is missing).
    const GbkBytes& Problem() const { return problem_; }
    // The stamp of the file as last read or written.
    const FileStamp& ReadStamp() const { return readStamp_; }

    // Saves a change from `base` (the list the change started from) to `mine`, over `current`
    // (the list in use, read from the file last). When the file on disk differs from what was
    // last read or written, it is read first: refused, nothing is written (Unusable); usable, the
    // change is applied to its list (RebaseChange; a conflict writes nothing unless `mineWins`).
    ListSaveResult Save(const std::vector<Vehicle>& base, const std::vector<Vehicle>& mine,
                        const std::vector<Vehicle>& current, bool mineWins, const LocalTime& now);

    // Writes a whole list over the file whatever it holds (the server's list), durably and with
    // its backup. False when it could not be written.
    bool Overwrite(const std::vector<Vehicle>& vehicles, const LocalTime& now);
    // Writes the list's text (the server's copy being put back), as Overwrite.
    bool OverwriteText(std::string_view text, const LocalTime& now);

    // Makes a missing file with the header alone; false when it could not be made.
    bool MakeEmpty();

private:
    void NoteWritten(std::string_view text);

    std::filesystem::path file_;
    std::filesystem::path backups_;
    GbkBytes problem_;
    FileStamp readStamp_;
    std::optional<std::uint64_t> readHash_; // none before a reading, or for a missing file
};

} // namespace tavo
