// The owning file handle and the whole-file chores, the same on every host.
#include "common/HostFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "common/HostPath.h"

namespace tavo {

namespace {

std::size_t WriteWithFwrite(const char* data, std::size_t size, std::FILE* file) {
    return std::fwrite(data, 1, size, file);
}

// Every HostFile::Write goes through this pointer. Tests swap it through SetHostWriteForTesting,
// and passing null there restores fwrite.
std::atomic<detail::HostWrite> hostWrite{WriteWithFwrite};

} // namespace

void detail::SetHostWriteForTesting(HostWrite write) {
    hostWrite.store(write != nullptr ? write : WriteWithFwrite);
}

// The moved-from object keeps null, so its destructor and Close touch nothing.
HostFile::HostFile(HostFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    // Without this check a self-move would close the file it then keeps.
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
}

HostFile::~HostFile() {
    // Only reached on a path that has already failed; whoever must know uses Close.
    Close();
}

bool HostFile::Write(std::string_view bytes) {
    if (file_ == nullptr)
        return false;
    // An empty write succeeds without calling the writer, but only on an open file. A short count
    // is a failure.
    return bytes.empty() || hostWrite.load()(bytes.data(), bytes.size(), file_) == bytes.size();
}

bool HostFile::ReadRest(Bytes& out) {
    if (file_ == nullptr)
        return false;
    char buffer[64 * 1024];
    std::size_t got;
    // Bytes are appended to out, which is not cleared here. ferror tells a read error apart from
    // the end of the file.
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        out.append(buffer, got);
    return std::ferror(file_) == 0;
}

bool HostFile::Close() {
    if (file_ == nullptr)
        return false;
    // file_ is nulled before fclose, so a second Close, or the destructor, returns false without
    // closing twice.
    return std::fclose(std::exchange(file_, nullptr)) == 0;
}

bool HostFile::WriteAndClose(std::string_view bytes) {
    const bool written = Write(bytes);
    // Close runs even after a failed write, so the handle is always released.
    return Close() && written;
}

bool ReadWholeHostFile(const std::filesystem::path& path, Bytes& contents, WhileReading sharing) {
    contents.clear();
    HostFile file = detail::OpenHostFileForReading(path, sharing);
    if (file.ReadRest(contents) && file.Close())
        return true;
    // Any failure leaves contents empty, never partly read. A file that did not open fails in
    // ReadRest.
    contents.clear();
    return false;
}

BoundedRead ReadHostFileUpTo(const std::filesystem::path& path, std::size_t limit,
                             Bytes& contents) {
    contents.clear();
    HostFile file = detail::OpenHostFileForReading(path, WhileReading::WritersAllowed);
    if (!file)
        return BoundedRead::Failed;
    // Read a piece at a time, room made for the size the file has now: a small file never costs
    // the limit's memory. One byte more than the limit tells a larger file.
    std::string bytes;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // When the size cannot be learned, the read simply goes on without reserving.
    if (!error)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit) + 1));
    char piece[64 * 1024];
    for (;;) {
        // With a limit of 100000 and a file of 70000 bytes, the first read asks 65536 and gets it.
        // The second asks 34465 and gets 4464, which is fewer, so the loop ends with 70000 bytes.
        const std::size_t wanted = std::min(sizeof piece, limit + 1 - bytes.size());
        const std::size_t got = std::fread(piece, 1, wanted, file.Get());
        bytes.append(piece, got);
        if (bytes.size() > limit)
            return BoundedRead::TooLarge;
        if (got < wanted)
            break;
    }
    if (std::ferror(file.Get()) != 0)
        return BoundedRead::Failed;
    // contents is set only on a full read; TooLarge and Failed leave it empty.
    contents = std::move(bytes);
    return BoundedRead::Read;
}

SmallFileRead ReadSmallHostFile(const std::filesystem::path& path, std::size_t limit, FileLook look,
                                Bytes& contents) {
    contents.clear();
    // symlink_status does not follow links, so a link, a non-regular file or one already over the
    // limit is refused before opening. The size can still grow afterwards, which ReadHostFileUpTo
    // catches.
    if (look == FileLook::PlainFileFirst) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
        if (error)
            return SmallFileRead::Failed;
        if (status.type() != std::filesystem::file_type::regular || IsHostLink(path))
            return SmallFileRead::NotPlainFile;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error)
            return SmallFileRead::Failed;
        if (size > limit)
            return SmallFileRead::TooLarge;
    }
    switch (ReadHostFileUpTo(path, limit, contents)) {
    case BoundedRead::Read:
        return SmallFileRead::Read;
    case BoundedRead::TooLarge:
        return SmallFileRead::TooLarge;
    case BoundedRead::Failed:
        break;
    }
    return SmallFileRead::Failed;
}

bool AppendToHostFile(const std::filesystem::path& path, std::string_view bytes) {
    // "ab" appends to the file, or creates it when it is missing.
    return OpenHostFile(path, "ab").WriteAndClose(bytes);
}

Appended AppendWholeToHostFile(const std::filesystem::path& path, std::string_view bytes,
                               std::string_view headerWhenEmpty) {
    HostFile file = OpenHostFile(path, "ab");
    if (!file)
        return Appended::Nothing;
    // The size before the write, which a write that falls short is cut back to.
    const long size = std::fseek(file.Get(), 0, SEEK_END) == 0 ? std::ftell(file.Get()) : -1;
    if (size < 0)
        return Appended::Nothing;
    // The header is written only when the file was empty, before the bytes themselves.
    const bool written = (size > 0 || file.Write(headerWhenEmpty)) && file.Write(bytes);
    // Closing flushes the buffer: a full disk often shows only there.
    if (file.Close() && written)
        return Appended::Whole;
    std::error_code error;
    // On failure the file is cut back to its earlier size. If that cut fails, Part reports that
    // some bytes may remain.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), error);
    return error ? Appended::Part : Appended::Nothing;
}

bool ReplaceHostFile(const std::filesystem::path& path, std::string_view bytes) {
    // The bytes go to a sibling ending in ".new", which is then renamed over the path. On any
    // failure the ".new" file is removed.
    std::filesystem::path fresh = path;
    fresh += ".new";
    bool written = OpenHostFile(fresh, "wb").WriteAndClose(bytes);
    std::error_code error;
    if (written) {
        std::filesystem::rename(fresh, path, error);
        written = !error;
    }
    if (!written)
        std::filesystem::remove(fresh, error);
    return written;
}

bool ReplaceHostFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path fresh = path;
    fresh += ".new";
    bool written = false;
    if (HostFile file = OpenHostFile(fresh, "wb")) {
        // The data is flushed to disk before closing, and the replacement happens only after both
        // succeed.
        written = file.Write(bytes) && detail::FlushHostFileToDisk(file.Get());
        written = file.Close() && written;
    }
    written = written && detail::ReplaceWrittenThrough(fresh, path);
    if (!written) {
        std::error_code error;
        std::filesystem::remove(fresh, error);
    }
    return written;
}

} // namespace tavo
