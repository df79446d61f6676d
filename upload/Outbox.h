// The outbox: events waiting for the server, one file per event in Log\Outbox\ (<id>.json), so
// that an outage or a restart loses none. Each file is written under a temporary name
// (<id>.tmp), flushed to the disk and only then renamed, the rename written through, so the
// outbox never holds half an event; a temporary file that a power cut left whole is completed at
// the next start. The oldest event goes first (ids sort in the order they were made); at most
// `keep` events wait, and past that the oldest is dropped. Events the server will never take are
// moved to rejected\ below it, which keeps at most `keep` of them too, the oldest going first.
//
// A file in the outbox may have been put there by anyone: it is looked at (a plain file of at
// most kMaxEventBytes) before it is read, and never read whole.
//
// The window thread adds events; the sender thread takes, removes and rejects them. Every member
// may be called from either thread; no file is read or listed under the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// The largest event file the outbox reads; the station's own are well below 4 KiB.
constexpr std::uintmax_t kMaxEventBytes = 1024 * 1024;

// What Read found.
enum class EventFile {
    Read,    // the file's bytes are in `json`
    Refused, // larger than kMaxEventBytes, or not a plain file: not read
    Failed,  // no longer waiting, gone, or unreadable
};

// What Open found beside the events: the temporary files, and names it could not read.
struct OutboxFindings {
    std::vector<std::string> Completed; // ids of whole events renamed to their event file
    std::vector<std::string> Deleted;   // names of files deleted: torn, not an event, or an
                                        // event whose file exists already
    // Names in the outbox or in rejected\ that do not convert to UTF-8 (an unpaired UTF-16
    // surrogate on Windows, bytes that are not UTF-8 elsewhere), in a readable form with a
    // stand-in for what does not convert. No event of the station has such a name: they are
    // skipped, left as they are.
    std::vector<std::string> Unconvertible;
};

class Outbox {
public:
    Outbox(std::filesystem::path folder, std::size_t keep);

    // Makes the folder when it is missing, settles the temporary files a write cut short left
    // (one that holds one whole, valid event of its own id is renamed to its event file unless
    // that exists; any other is deleted), and takes the events already waiting, oldest first.
    // Events past `keep` are dropped at once and their ids added to `dropped`. Names that do not
    // convert are skipped and listed in `findings`. False when the folder cannot be made or read.
    bool Open(std::vector<std::string>& dropped, OutboxFindings& findings);
    bool Open(std::vector<std::string>& dropped);

    // Writes an event (id: printable ASCII fit for a file name). True when it is in the outbox;
    // false when its file could not be written (nothing of it is left behind). Events dropped to
    // make room are added to `dropped`.
    bool Add(std::string_view id, std::string_view json, std::vector<std::string>& dropped);

    // The oldest waiting event's id; false when none waits.
    bool Oldest(std::string& id) const;

    // The JSON of a waiting event, read only when its file is a plain file of at most
    // kMaxEventBytes (Refused otherwise, unread).
    EventFile Read(const std::string& id, std::string& json) const;

    // Removes a delivered event. False only when its file is still there and could not be
    // removed (it is forgotten all the same, so the sender moves on); an event that was dropped
    // meanwhile is gone already.
    bool Remove(const std::string& id);

    // Moves an event the server will not take to rejected\, and removes the oldest rejected
    // events past `keep`. False when it could not be moved (it is forgotten all the same).
    bool Reject(const std::string& id);

    // Forgets an event whose file cannot be read; true when it was still waiting (not dropped
    // meanwhile).
    bool Forget(const std::string& id);

    // Whether an event of this id waits in the outbox.
    bool Holds(std::string_view id) const;
    std::size_t Waiting() const;
    // The events in rejected\ now (a look at the folder; any thread).
    std::size_t RejectedCount() const;
    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path RejectedFolder() const { return folder_ / "rejected"; }

private:
    std::filesystem::path EventPath(std::string_view id) const;
    // Drops the oldest events while more than `keep` wait. The lock is held.
    void DropPastKeep(std::vector<std::string>& dropped);
    // Completes or deletes one temporary file (`name` is its name); the id when it was completed.
    bool SettleTemporary(const std::filesystem::path& path, const std::string& name,
                         std::string& completedId);
    // Removes the oldest events of rejected\ while more than `keep` are there; names that do not
    // convert are skipped, and added to `unconvertible` when given.
    void TrimRejected(std::vector<std::string>* unconvertible = nullptr);

    const std::filesystem::path folder_;
    const std::size_t keep_;
    mutable std::mutex mutex_;
    std::set<std::string> waiting_;
};

// Writes a file durably: all the bytes to `temporary`, flushed to the disk, then renamed to
// `path` (which must not exist). False when any step failed; the temporary file is then removed.
bool WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& path,
                      std::string_view bytes);

// A path's last name as UTF-8; false when it does not convert (an unpaired UTF-16 surrogate on
// Windows, bytes that are not UTF-8 elsewhere), `name` then holding a readable form with '?' for
// what does not convert. Never throws, unlike the library's own
// conversion of such a name.
bool FileNameUtf8(const std::filesystem::path& path, std::string& name);

// Platform side (Outbox_posix.cpp, Outbox_win.cpp).
// Flushes a file's written bytes through to the disk.
bool FlushToDisk(std::FILE* file);
// Renames a file to a name that must not exist yet, the change written through to the disk
// before it returns (MoveFileExW with MOVEFILE_WRITE_THROUGH on Windows). False when the name
// exists or the rename failed.
bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tavo
