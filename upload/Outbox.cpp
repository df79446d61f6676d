// The outbox's files and its list of waiting events.
#include "upload/Outbox.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/HostFile.h"
#include "common/HostPath.h"
#include "upload/UploadEvent.h"

namespace tavo {

namespace {

constexpr std::string_view kEventSuffix = ".json";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A path's last name as UTF-8, whatever the host's own form of names is.
std::string NameOf(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

std::filesystem::path PathPiece(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

bool WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& path,
                      std::string_view bytes) {
    HostFile file = OpenHostFile(temporary, "wb");
    if (!file)
        return false;
    bool ok = file.Write(bytes) && FlushToDisk(file.Get());
    ok = file.Close() && ok;
    if (!ok || !RenameDurably(temporary, path)) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

EventFile ReadSmallFile(const std::filesystem::path& path, std::uintmax_t limit,
                        std::string& contents) {
    contents.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (error)
        return EventFile::Failed;
    if (status.type() != std::filesystem::file_type::regular || IsHostLink(path))
        return EventFile::Refused;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return EventFile::Failed;
    if (size > limit)
        return EventFile::Refused;
    HostFile file = detail::OpenHostFileForReading(path, WhileReading::WritersAllowed);
    if (!file)
        return EventFile::Failed;
    // One byte more than the limit tells a file that grew meanwhile.
    contents.resize(static_cast<std::size_t>(limit) + 1);
    const std::size_t got = std::fread(contents.data(), 1, contents.size(), file.Get());
    const bool failed = std::ferror(file.Get()) != 0;
    contents.resize(got);
    if (failed) {
        contents.clear();
        return EventFile::Failed;
    }
    if (got > limit) {
        contents.clear();
        return EventFile::Refused;
    }
    return EventFile::Read;
}

Outbox::Outbox(std::filesystem::path folder, std::size_t keep)
    : folder_(std::move(folder)), keep_(keep) {}

std::filesystem::path Outbox::EventPath(std::string_view id) const {
    return folder_ / PathPiece(std::string(id) + std::string(kEventSuffix));
}

bool Outbox::Open(std::vector<std::string>& dropped) {
    LeftTemporaries temporaries;
    return Open(dropped, temporaries);
}

bool Outbox::SettleTemporary(const std::filesystem::path& path, std::string& completedId) {
    const std::string name = NameOf(path);
    const std::string stem = name.substr(0, name.size() - kTemporarySuffix.size());
    std::string json;
    std::string id;
    std::error_code error;
    if (ReadSmallFile(path, kMaxEventBytes, json) == EventFile::Read && EventIdOf(json, id) &&
        id == stem && !std::filesystem::exists(EventPath(stem), error) && !error &&
        RenameDurably(path, EventPath(stem))) {
        completedId = stem;
        return true;
    }
    std::filesystem::remove(path, error);
    return false;
}

bool Outbox::Open(std::vector<std::string>& dropped, LeftTemporaries& temporaries) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error)
        return false;
    std::set<std::string> found;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError))
            continue;
        const std::filesystem::path& path = entry->path();
        const std::string name = NameOf(path);
        if (name.ends_with(kTemporarySuffix) && name.size() > kTemporarySuffix.size())
            leftovers.push_back(path);
        else if (name.ends_with(kEventSuffix) && name.size() > kEventSuffix.size())
            found.insert(name.substr(0, name.size() - kEventSuffix.size()));
    }
    if (error)
        return false;
    for (const std::filesystem::path& leftover : leftovers) {
        std::string id;
        if (SettleTemporary(leftover, id)) {
            found.insert(id);
            temporaries.Completed.push_back(id);
        } else {
            temporaries.Deleted.push_back(NameOf(leftover));
        }
    }
    TrimRejected();
    const std::lock_guard lock(mutex_);
    waiting_ = std::move(found);
    DropPastKeep(dropped);
    return true;
}

bool Outbox::Add(std::string_view id, std::string_view json, std::vector<std::string>& dropped) {
    const std::string name(id);
    if (!WriteFileDurably(folder_ / PathPiece(name + std::string(kTemporarySuffix)), EventPath(id),
                          json))
        return false;
    const std::lock_guard lock(mutex_);
    waiting_.insert(name);
    DropPastKeep(dropped);
    return true;
}

void Outbox::DropPastKeep(std::vector<std::string>& dropped) {
    while (waiting_.size() > keep_) {
        const std::string oldest = *waiting_.begin();
        waiting_.erase(waiting_.begin());
        std::error_code error;
        std::filesystem::remove(EventPath(oldest), error);
        dropped.push_back(oldest);
    }
}

bool Outbox::Oldest(std::string& id) const {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty())
        return false;
    id = *waiting_.begin();
    return true;
}

EventFile Outbox::Read(const std::string& id, std::string& json) const {
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.count(id) == 0)
            return EventFile::Failed;
    }
    return ReadSmallFile(EventPath(id), kMaxEventBytes, json);
}

bool Outbox::Remove(const std::string& id) {
    const std::lock_guard lock(mutex_);
    if (waiting_.erase(id) == 0)
        return true;
    std::error_code error;
    std::filesystem::remove(EventPath(id), error);
    return !error;
}

bool Outbox::Reject(const std::string& id) {
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.erase(id) == 0)
            return false;
        std::error_code error;
        std::filesystem::create_directories(RejectedFolder(), error);
        if (error)
            return false;
        std::filesystem::rename(EventPath(id), RejectedFolder() / EventPath(id).filename(), error);
        if (error)
            return false;
    }
    TrimRejected();
    return true;
}

void Outbox::TrimRejected() {
    std::vector<std::filesystem::path> rejected;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(RejectedFolder(), error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError) && NameOf(entry->path()).ends_with(kEventSuffix))
            rejected.push_back(entry->path());
    }
    if (rejected.size() <= keep_)
        return;
    // Ids sort in the order they were made: the first names are the oldest.
    std::sort(rejected.begin(), rejected.end());
    for (std::size_t i = 0; i + keep_ < rejected.size(); ++i)
        std::filesystem::remove(rejected[i], error);
}

bool Outbox::Forget(const std::string& id) {
    const std::lock_guard lock(mutex_);
    return waiting_.erase(id) != 0;
}

std::size_t Outbox::Waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

} // namespace tavo
