// Files of the host: every file the station or the simulator reads or writes is opened here, as
// an owning handle that closes it when it goes, and the few whole-file chores (read it all,
// write it all and close, append, replace through a new file) are done once, each reporting
// whether it worked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "common/Bytes.h"

namespace tavo {

// An open file of the host, or none. Closed when it goes; Close and WriteAndClose close it
// earlier and say whether everything written reached the file.
class HostFile {
public:
    HostFile() = default;
    explicit HostFile(std::FILE* file) : file_(file) {}
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* Get() const { return file_; }

    // True when every byte was written (the empty text always is); false with no file open.
    bool Write(std::string_view bytes);
    // Appends the rest of the file to `out`; true when the end was reached without an error.
    bool ReadRest(Bytes& out);
    // Closes the file; true when it was open and closed without an error (buffered bytes
    // included).
    bool Close();
    // Writes all the bytes and closes the file; true only when both worked. The file is closed
    // either way.
    bool WriteAndClose(std::string_view bytes);

private:
    std::FILE* file_ = nullptr;
};

// fopen with a host path (wide on Windows); the handle is empty on failure.
HostFile OpenHostFile(const std::filesystem::path& path, const char* mode);

// Creates a file that must not exist yet and opens it for binary writing. Empty when anything
// already stands at the name (a file, a folder, a link) or the file cannot be created; an
// existing file is never opened, truncated or replaced, not even one that another writer
// created a moment after the caller looked for a free name.
HostFile CreateNewHostFile(const std::filesystem::path& path);

// Who may hold the file open for writing while it is read.
enum class WhileReading {
    WritersAllowed, // others may write, rename or delete the file meanwhile
    NoWriter,       // on Windows the read fails while anyone holds the file open for writing
};

// Reads the whole file into `contents`. False (and `contents` empty) when it cannot be opened
// or read, and, with WhileReading::NoWriter on Windows, while another holds it open for writing.
bool ReadWholeHostFile(const std::filesystem::path& path, Bytes& contents,
                       WhileReading sharing = WhileReading::WritersAllowed);

// What ReadHostFileUpTo found.
enum class BoundedRead {
    Read,     // the whole file is in `contents`
    TooLarge, // the file holds more than the limit: `contents` empty
    Failed,   // it could not be opened or read: `contents` empty
};

// Reads the file, with others allowed to write it meanwhile, when it holds at most `limit` bytes;
// never more than one byte past the limit is read.
BoundedRead ReadHostFileUpTo(const std::filesystem::path& path, std::size_t limit, Bytes& contents);

// How ReadSmallHostFile treats a file before it opens it.
enum class FileLook : std::uint8_t {
    OpenAsItIs,     // opened whatever it is, as ReadHostFileUpTo opens it
    PlainFileFirst, // looked at first: anything but a plain file (a folder, a device, a link), and
                    // a file over the limit, is refused without being opened
};

// What ReadSmallHostFile found.
enum class SmallFileRead : std::uint8_t {
    Read,         // the whole file is in `contents`
    NotPlainFile, // (PlainFileFirst) a folder, a device or a link: not opened
    TooLarge, // more than the limit (before it was opened, or grown meanwhile): `contents` empty
    Failed,   // it could not be looked at, opened or read: `contents` empty
};

// ReadHostFileUpTo, with the look before the file is opened that the caller asks for.
SmallFileRead ReadSmallHostFile(const std::filesystem::path& path, std::size_t limit, FileLook look,
                                Bytes& contents);

// Appends the bytes to the file, created when missing. True when all of them were written.
bool AppendToHostFile(const std::filesystem::path& path, std::string_view bytes);

// What AppendWholeToHostFile did.
enum class Appended {
    Whole,   // every byte is in the file
    Nothing, // nothing was added: the file could not be opened, or a write that fell short
             // (a full disk) was cut back to the size the file had before
    Part,    // a write fell short and the file could not be cut back: it may end in a part
};

// Appends the bytes to the file, created when missing, as one piece: a write that falls short is
// cut back, so that the file never keeps a part of them and writing them again neither doubles
// nor tears anything. `headerWhenEmpty` goes first when the file is missing or empty.
Appended AppendWholeToHostFile(const std::filesystem::path& path, std::string_view bytes,
                               std::string_view headerWhenEmpty = {});

// Puts a file with exactly these bytes at the path: they are written to a new file beside it
// (the name with ".new" added), which then takes the path's place. False when any step failed;
// the file at the path then stays as it was, and the new file is removed.
bool ReplaceHostFile(const std::filesystem::path& path, std::string_view bytes);

// As ReplaceHostFile, and durable: the new file's bytes are flushed through to the disk before it
// takes the path's place, and the replace is written through before this returns, so that a
// power cut leaves either the old file or the new one whole, never an empty one.
bool ReplaceHostFileDurably(const std::filesystem::path& path, std::string_view bytes);

namespace detail {
// Platform side (HostFile_posix.cpp, HostFile_win.cpp): a file's written bytes flushed through to
// the disk, and a file put in another's place with the change written through.
bool FlushHostFileToDisk(std::FILE* file);
bool ReplaceWrittenThrough(const std::filesystem::path& from, const std::filesystem::path& to);

// The write under every HostFile::Write: fwrite, unless a test has put a write of its own in its
// place (one that takes only part of the bytes, as a full disk does). It returns the number of
// bytes written. An empty function puts fwrite back.
using HostWrite = std::size_t (*)(const char* data, std::size_t size, std::FILE* file);
void SetHostWriteForTesting(HostWrite write);

// Platform side (HostFile_posix.cpp, HostFile_win.cpp): a file opened for binary reading with
// the given sharing.
HostFile OpenHostFileForReading(const std::filesystem::path& path, WhileReading sharing);
} // namespace detail

} // namespace tavo
