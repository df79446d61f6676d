// The outbox's files and its list of waiting events.
#include "upload/Outbox.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "upload/UploadEvent.h"

namespace tavo {

namespace {

// An event's file: a plain file (not a link, not a folder) of at most kMaxEventBytes, refused
// without reading when it is anything else or larger.
EventFile ReadEventFile(const std::filesystem::path& path, std::string& json) {
    // ReadSmallHostFile looks at the file first (PlainFileFirst) and reads at most kMaxEventBytes.
    // A link, a folder or a larger file maps to Refused, so the caller skips it unread. Only a
    // read error falls through to Failed.
    switch (ReadSmallHostFile(path, static_cast<std::size_t>(kMaxEventBytes),
                              FileLook::PlainFileFirst, json)) {
    case SmallFileRead::Read:
        return EventFile::Read;
    case SmallFileRead::NotPlainFile:
    case SmallFileRead::TooLarge:
        return EventFile::Refused;
    case SmallFileRead::Failed:
        break;
    }
    return EventFile::Failed;
}

// Open counts a name only when it ends in one of these suffixes and has a stem before it:
// "A1.json" gives id "A1", while a file named just ".json" is ignored.
constexpr std::string_view kEventSuffix = ".json";
constexpr std::string_view kTemporarySuffix = ".tmp";

// The length of the UTF-8 sequence that starts at `at`: 0 when none does (a stray or missing
// continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // The lead byte's high bits give the length and its payload bits: 110xxxxx is 2 bytes,
    // 1110xxxx is 3, 11110xxx is 4. A continuation byte (10xxxxxx) or 0xF8 and above as a lead
    // gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid instead of being read past the
    // end.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at
        // least 0x80, so the length is 2.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The overlong C0 80 decodes to 0, below 0x80, and ED A0 80 decodes to the surrogate 0xD800;
    // both give 0.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// A name as the host gives it on Linux: bytes, UTF-8 when they are valid. Otherwise each byte
// that does not convert stands as '?'.
[[maybe_unused]] bool Utf8Name(const std::string& native, std::string& name) {
    name.clear();
    bool valid = true;
    // An invalid byte advances the walk by just one, so "a\xFFb" becomes "a?b" and the result is
    // false. The name stays readable for OutboxFindings.
    for (std::size_t at = 0; at < native.size();) {
        const std::size_t length = Utf8SequenceLength(native, at);
        if (length == 0) {
            name += '?';
            valid = false;
            ++at;
        } else {
            name.append(native, at, length);
            at += length;
        }
    }
    return valid;
}

// A name as the host gives it on Windows: UTF-16, which NTFS takes with an unpaired surrogate
// too; that one stands as '?'.
[[maybe_unused]] bool Utf8Name(const std::wstring& native, std::string& name) {
    // The wchar_t units are copied one for one into char16_t so that Utf16ToUtf8 can convert them.
    std::u16string wide(native.begin(), native.end());
    bool valid = true;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const bool high = wide[i] >= 0xD800 && wide[i] <= 0xDBFF;
        const bool low = wide[i] >= 0xDC00 && wide[i] <= 0xDFFF;
        // A high surrogate followed by a low one is a valid pair and is stepped over whole. Any
        // other surrogate becomes '?', so D800 0041 turns into "?A".
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            wide[i] = u'?';
            valid = false;
        }
    }
    name = Utf16ToUtf8(wide);
    return valid;
}

// Building the path from a u8string makes it read the bytes as UTF-8 on every platform, not in the
// narrow native encoding.
std::filesystem::path PathPiece(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

bool FileNameUtf8(const std::filesystem::path& path, std::string& name) {
    return Utf8Name(path.filename().native(), name);
}

bool WriteFileDurably(const std::filesystem::path& temporary, const std::filesystem::path& path,
                      std::string_view bytes) {
    HostFile file = OpenHostFile(temporary, "wb");
    if (!file)
        return false;
    // The bytes must be on the disk before the rename. Otherwise a power cut could leave the event
    // name on an incomplete file.
    bool ok = file.Write(bytes) && FlushToDisk(file.Get());
    // Close runs even after a failed write, and a failed close also fails the whole write.
    ok = file.Close() && ok;
    // The temporary is removed on any failure; the error_code form never throws, and its own
    // failure is ignored.
    if (!ok || !RenameDurably(temporary, path)) {
        std::error_code error;
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

Outbox::Outbox(std::filesystem::path folder, std::size_t keep)
    : folder_(std::move(folder)), keep_(keep) {}

std::filesystem::path Outbox::EventPath(std::string_view id) const {
    return folder_ / PathPiece(std::string(id) + std::string(kEventSuffix));
}

bool Outbox::Open(std::vector<std::string>& dropped) {
    OutboxFindings findings;
    return Open(dropped, findings);
}

bool Outbox::SettleTemporary(const std::filesystem::path& path, const std::string& name,
                             std::string& completedId) {
    // The caller passes only names longer than ".tmp" that end in it, so "A1.tmp" yields the stem
    // "A1".
    const std::string stem = name.substr(0, name.size() - kTemporarySuffix.size());
    std::string json;
    std::string id;
    std::error_code error;
    // A temporary is completed only when all of these hold: it reads whole, it holds a usable id
    // equal to its stem, no event file of that id exists, and the rename succeeds. A file whose
    // JSON carries another id is never promoted. An error from exists also blocks completion.
    if (ReadEventFile(path, json) == EventFile::Read && EventIdOf(json, id) && id == stem &&
        !std::filesystem::exists(EventPath(stem), error) && !error &&
        RenameDurably(path, EventPath(stem))) {
        completedId = stem;
        return true;
    }
    // Every other case deletes the temporary, including a whole one whose event file already
    // exists. A removal error is ignored.
    std::filesystem::remove(path, error);
    return false;
}

bool Outbox::Open(std::vector<std::string>& dropped, OutboxFindings& findings) {
    std::error_code error;
    // create_directories reports no error when the folder already exists.
    std::filesystem::create_directories(folder_, error);
    if (error)
        return false;
    std::set<std::string> found;
    std::vector<std::pair<std::filesystem::path, std::string>> leftovers;
    // Listing stops at the first error, and Open then fails before waiting_ is touched.
    for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        // Non-regular entries, such as the rejected folder, are skipped. An error while reading
        // the type counts as not regular.
        if (!entry->is_regular_file(typeError))
            continue;
        const std::filesystem::path& path = entry->path();
        std::string name;
        // An unconvertible name is reported and left on disk, neither read nor deleted.
        if (!FileNameUtf8(path, name)) {
            findings.Unconvertible.push_back(name);
            continue;
        }
        // Names ending in neither suffix are ignored and stay in the folder.
        if (name.ends_with(kTemporarySuffix) && name.size() > kTemporarySuffix.size())
            leftovers.emplace_back(path, name);
        else if (name.ends_with(kEventSuffix) && name.size() > kEventSuffix.size())
            found.insert(name.substr(0, name.size() - kEventSuffix.size()));
    }
    if (error)
        return false;
    // Temporaries are settled only after the listing is complete.
    for (const auto& [leftover, name] : leftovers) {
        std::string id;
        if (SettleTemporary(leftover, name, id)) {
            found.insert(id);
            findings.Completed.push_back(id);
        } else {
            findings.Deleted.push_back(name);
        }
    }
    TrimRejected(&findings.Unconvertible);
    const std::lock_guard lock(mutex_);
    // The set is replaced whole, so the waiting list always mirrors what this Open found on disk.
    waiting_ = std::move(found);
    DropPastKeep(dropped);
    return true;
}

bool Outbox::Add(std::string_view id, std::string_view json, std::vector<std::string>& dropped) {
    const std::string name(id);
    // The event is written as <id>.tmp and renamed to <id>.json. RenameDurably refuses an existing
    // name, so adding an id that already has a file fails.
    if (!WriteFileDurably(folder_ / PathPiece(name + std::string(kTemporarySuffix)), EventPath(id),
                          json))
        return false;
    // The id is inserted only after its file is durable, so the sender never takes an id without a
    // file.
    const std::lock_guard lock(mutex_);
    waiting_.insert(name);
    // If the new id sorts first, it can be the very event dropped here, as with keep 0.
    DropPastKeep(dropped);
    return true;
}

void Outbox::DropPastKeep(std::vector<std::string>& dropped) {
    // std::set orders ids by byte value, so begin() is the smallest id: with keep 2 and {a, b, c},
    // "a" is dropped.
    while (waiting_.size() > keep_) {
        // The id is copied before erase, which invalidates the element. The id is reported as
        // dropped even when removing its file failed.
        const std::string oldest = *waiting_.begin();
        waiting_.erase(waiting_.begin());
        std::error_code error;
        std::filesystem::remove(EventPath(oldest), error);
        dropped.push_back(oldest);
    }
}

bool Outbox::Holds(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    return waiting_.count(std::string(id)) != 0;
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
        // Membership is checked under the lock, but the file is read after releasing it. An event
        // removed in between then reads as Failed or whatever ReadEventFile finds.
        if (waiting_.count(id) == 0)
            return EventFile::Failed;
    }
    return ReadEventFile(EventPath(id), json);
}

bool Outbox::Remove(const std::string& id) {
    const std::lock_guard lock(mutex_);
    // An id no longer waiting counts as removed. Erasing before touching the file makes the event
    // forgotten even when the removal fails.
    if (waiting_.erase(id) == 0)
        return true;
    std::error_code error;
    std::filesystem::remove(EventPath(id), error);
    return !error;
}

bool Outbox::Reject(const std::string& id) {
    {
        const std::lock_guard lock(mutex_);
        // An id no longer waiting is not moved, and the result is false.
        if (waiting_.erase(id) == 0)
            return false;
        std::error_code error;
        std::filesystem::create_directories(RejectedFolder(), error);
        if (error)
            return false;
        // The file keeps its name <id>.json inside rejected\.
        std::filesystem::rename(EventPath(id), RejectedFolder() / EventPath(id).filename(), error);
        if (error)
            return false;
    }
    // Trimming runs after the lock is released.
    TrimRejected();
    return true;
}

void Outbox::TrimRejected(std::vector<std::string>* unconvertible) {
    std::vector<std::filesystem::path> rejected;
    std::error_code error;
    // A missing rejected folder fails the iterator's construction, so the loop never runs and
    // nothing is trimmed.
    for (std::filesystem::directory_iterator entry(RejectedFolder(), error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError))
            continue;
        std::string name;
        if (!FileNameUtf8(entry->path(), name)) {
            if (unconvertible != nullptr)
                unconvertible->push_back("rejected\\" + name);
            continue;
        }
        // Only .json files count toward the limit; other files are left alone.
        if (name.ends_with(kEventSuffix))
            rejected.push_back(entry->path());
    }
    if (rejected.size() <= keep_)
        return;
    // Ids sort in the order they were made: the first names are the oldest.
    std::sort(rejected.begin(), rejected.end());
    // With 5 rejected files and keep 3, indices 0 and 1 are removed. Removal errors are ignored.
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

std::size_t Outbox::RejectedCount() const {
    std::size_t count = 0;
    std::error_code error;
    // This counts by the same rules as TrimRejected, reading only the folder and never the set,
    // and it gives 0 when the folder is missing.
    for (std::filesystem::directory_iterator entry(RejectedFolder(), error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        std::string name;
        if (entry->is_regular_file(typeError) && FileNameUtf8(entry->path(), name) &&
            name.ends_with(kEventSuffix))
            ++count;
    }
    return count;
}

} // namespace tavo
