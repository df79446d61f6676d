// An INI text on GBK bytes, read and changed the way Windows' profile functions do, so that
// settings files written by either side read the same on the other. Lines that a change does
// not touch keep their bytes (comments, blank lines, other sections, their line ends).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/Bytes.h"

namespace tavo {

// The name with every single-byte a..z made capital; bytes inside GBK double-byte characters
// stay as they are.
GbkBytes UpperAsciiName(GbkView name);

class IniText {
public:
    explicit IniText(GbkView bytes);

    // The whole text, to be written back.
    GbkBytes ToBytes() const;

    // The value of the first entry of the key in the section, as the profile functions return
    // it: the blanks around it removed, then one pair of enclosing quotes (" or ') removed.
    // Empty when the section holds no such key. Names match whatever their letter case.
    std::optional<GbkBytes> Read(GbkView section, GbkView key) const;

    // Puts the value under the key: replaces the first entry's value, or adds the entry at the
    // end of the section, or adds the section at the end of the text. The value is stored as
    // passed, except that line breaks become blanks (they would start lines of their own) and
    // a value that reading would unquote is quoted once more, so Read gives it back.
    void Write(GbkView section, GbkView key, GbkView value);

    // Removes every section of that name with all its lines; true when one was found.
    bool EraseSection(GbkView section);

private:
    struct Line {
        GbkBytes text;   // without its line end
        GbkBytes ending; // "\r\n", "\n", or empty on a last line without one
    };

    // The section name when the line is a section header.
    static std::optional<GbkBytes> SectionName(GbkView line);
    // True when the line is an entry; its key and the raw value after the '='.
    static bool SplitEntry(GbkView line, GbkView& key, GbkView& value);
    // The index of the line that holds the first entry of the key in any section of that name,
    // and the size of its raw value (the bytes after the '=').
    std::optional<std::size_t> FindEntry(GbkView section, GbkView key,
                                         std::size_t& rawValueSize) const;

    std::vector<Line> lines_;
};

} // namespace tavo
