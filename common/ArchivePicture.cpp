// The archive's picture path rule and picture reader, shared by the event feed and the records
// window.
#include "common/ArchivePicture.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/GbkText.h"
#include "common/HostPath.h"

namespace tavo {

namespace {

// Every byte of the GBK path's second byte range could be a '\\' as well, which is why callers
// split a UTF-8 text and never GBK bytes with this test.
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The names of a path text between its separators (empty ones included).
std::vector<std::string_view> NamesOf(std::string_view path) {
    // Scanning one past the end pushes the last name too, so "Log\\cam\\a.jpg" gives
    // {"Log","cam","a.jpg"}, "\\x" gives {"","x"}, a trailing separator gives an empty last name
    // and the empty text gives one empty name.
    std::vector<std::string_view> names;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsSeparator(path[i])) {
            names.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

// The size test comes first so std::equal never reads past b; the cast to unsigned char keeps GBK
// or UTF-8 bytes above 0x7F from reaching tolower as negative values, and only ASCII letters fold.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

bool IsDeviceName(std::string_view name) {
    // The stem is the text before the first dot, or the whole name without one, so "nul.txt" and
    // "CON" both match here.
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (EqualsIgnoringCase(stem, device))
            return true;
    // Only COM or LPT followed by one digit 1 to 9 counts, so "COM1.log" is a device name while
    // "COM0" and "COM10" are not.
    return stem.size() == 4 &&
           (EqualsIgnoringCase(stem.substr(0, 3), "COM") ||
            EqualsIgnoringCase(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool IsArchivePicturePath(std::string_view utf8Path) {
    // The characters are tested on the whole text before it is split, so a drive letter "C:" or a
    // stream "a.jpg:x" fails without looking at names.
    constexpr std::string_view kForbidden = ":*?\"<>|";
    for (const char c : utf8Path)
        if (static_cast<unsigned char>(c) < 0x20 || kForbidden.find(c) != std::string_view::npos)
            return false;
    const std::vector<std::string_view> names = NamesOf(utf8Path);
    // Fewer than two names rejects "Log" alone, and a leading separator makes the first name
    // empty, so "\\Log\\a.jpg" fails here.
    if (names.size() < 2 || !EqualsIgnoringCase(names[0], "Log"))
        return false;
    // An empty name anywhere below Log, as in "Log\\\\a.jpg", rejects the whole path.
    return std::all_of(names.begin() + 1, names.end(), [](std::string_view name) {
        return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
               name.back() != ' ' && !IsDeviceName(name);
    });
}

bool HasLinkOnTheWay(GbkView gbkRelativePath) {
    // Each name on the way, from the first down: none may lead elsewhere.
    // Split as UTF-8: the second byte of a GBK character may be a '\\'.
    const std::string utf8 = GbkToUtf8(gbkRelativePath);
    // walked grows one name at a time in GBK, "Log", then "Log\\cam", then "Log\\cam\\a.jpg", and
    // each prefix is tested from the top down; the first link found ends the walk.
    GbkBytes walked;
    for (const std::string_view name : NamesOf(utf8)) {
        if (!walked.empty())
            walked += '\\';
        walked += Utf8ToGbk(name);
        if (IsHostLink(ProgramPath(walked)))
            return true;
    }
    return false;
}

namespace {

bool IsJpgName(GbkView gbkPath) {
    constexpr std::string_view kExtension = ".jpg";
    const std::string_view bytes = gbkPath.bytes();
    return bytes.size() > kExtension.size() &&
           EqualsIgnoringCase(bytes.substr(bytes.size() - kExtension.size()), kExtension);
}

} // namespace

bool IsOpenableArchivePicture(GbkView gbkRelativePath) {
    // The text rules run first, so the file system is asked about links only for a path that
    // already passes them.
    return IsArchivePicturePath(GbkToUtf8(gbkRelativePath)) && IsJpgName(gbkRelativePath) &&
           !HasLinkOnTheWay(gbkRelativePath);
}

ArchivePictureRead ReadArchivePictureFile(GbkView gbkRelativePath,
                                          const ArchivePictureChecks& checks, Bytes& contents) {
    // Cleared first, so a path refused before the read leaves contents empty.
    contents.clear();
    // The ".jpg" test applies only when the caller's checks ask for it; the link walk always runs.
    if (!IsArchivePicturePath(GbkToUtf8(gbkRelativePath)) ||
        (checks.JpgOnly && !IsJpgName(gbkRelativePath)) || HasLinkOnTheWay(gbkRelativePath))
        return ArchivePictureRead::NotArchived;
    // Each SmallFileRead outcome maps to the ArchivePictureRead of the same name; Failed breaks
    // out to the return below, which also covers any value the switch does not name.
    switch (ReadSmallHostFile(ProgramPath(gbkRelativePath),
                              static_cast<std::size_t>(kMaxPictureBytes), checks.Look, contents)) {
    case SmallFileRead::Read:
        return ArchivePictureRead::Read;
    case SmallFileRead::NotPlainFile:
        return ArchivePictureRead::NotPlainFile;
    case SmallFileRead::TooLarge:
        return ArchivePictureRead::TooLarge;
    case SmallFileRead::Failed:
        break;
    }
    return ArchivePictureRead::Failed;
}

} // namespace tavo
