// INI text on GBK bytes: section headers, key=value entries, everything else kept as it was.
#include "records/IniText.h"

#include "common/GbkText.h"

namespace tavo {

namespace {

// Case folding keeps the byte count, so unequal sizes can never match. Only ASCII letters fold:
// "Camera" matches "CAMERA", while GBK characters compare byte for byte.
bool SameName(GbkView a, GbkView b) {
    return a.size() == b.size() && UpperAsciiName(a) == UpperAsciiName(b);
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Reading would remove this pair of quotes.
bool IsQuoted(GbkView trimmed) {
    // At least two bytes are required so that a lone quote is not both ends. For example, 'abc'
    // counts as quoted, but "abc' does not.
    return trimmed.size() >= 2 && IsQuote(trimmed.front()) && trimmed.back() == trimmed.front();
}

} // namespace

GbkBytes UpperAsciiName(GbkView name) {
    GbkBytes upper(name);
    // Stepping by character length skips trail bytes, which can fall in 'a'..'z' and would
    // otherwise be changed, turning the character into another.
    for (std::size_t i = 0; i < upper.size(); i += GbkCharacterLength(upper, i))
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    return upper;
}

IniText::IniText(GbkView bytes) {
    std::size_t start = 0;
    // Each '\n' ends a line. Text after the last newline becomes a line with an empty ending; text
    // that ends in a newline gets no empty line after it, and empty input gives no lines.
    while (start < bytes.size()) {
        const std::size_t newline = bytes.find('\n', start);
        const std::size_t end = newline == GbkView::npos ? bytes.size() : newline;
        GbkView text = bytes.substr(start, end - start);
        GbkView ending;
        if (newline != GbkView::npos) {
            // A '\r' just before '\n' belongs to the ending, so ToBytes gives back CRLF or LF
            // exactly as read.
            const bool crlf = !text.empty() && text.back() == '\r';
            if (crlf)
                text.remove_suffix(1);
            // For "a\r\nb", end is 2 and crlf holds, so the ending is substr(1, 2), that is
            // "\r\n", and the next line starts at 3.
            ending = bytes.substr(end - (crlf ? 1 : 0), crlf ? 2 : 1);
        }
        lines_.push_back(Line{GbkBytes(text), GbkBytes(ending)});
        start = end + 1;
    }
}

GbkBytes IniText::ToBytes() const {
    GbkBytes bytes;
    for (const Line& line : lines_)
        bytes += line.text + line.ending;
    return bytes;
}

std::optional<GbkBytes> IniText::SectionName(GbkView line) {
    const GbkBytes trimmed = TrimText(line);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    // Walk as GBK: ']' (0x5D) can be the second byte of a double-byte character.
    for (std::size_t i = 1; i < trimmed.size(); i += GbkCharacterLength(trimmed, i))
        if (trimmed[i] == ']')
            return TrimText(GbkView(trimmed).substr(1, i - 1));
    return std::nullopt;
}

bool IniText::SplitEntry(GbkView line, GbkView& key, GbkView& value) {
    // '=' (0x3D) is never part of a double-byte character.
    const std::size_t equals = line.find('=');
    // A header that holds '=', such as "[a=b]", is not an entry. The key and value come back
    // untrimmed.
    if (equals == GbkView::npos || SectionName(line))
        return false;
    key = line.substr(0, equals);
    value = line.substr(equals + 1);
    return true;
}

std::optional<std::size_t> IniText::FindEntry(GbkView section, GbkView key,
                                              std::size_t& rawValueSize) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const GbkBytes& text = lines_[i].text;
        // Every header resets inSection, so the search goes on into a later section of the same
        // name, and the first match in text order wins.
        if (auto name = SectionName(text)) {
            inSection = SameName(*name, section);
            continue;
        }
        GbkView entryKey, rawValue;
        // Keys match after trimming, so lines without '=' are passed over.
        if (inSection && SplitEntry(text, entryKey, rawValue) &&
            SameName(TrimText(entryKey), key)) {
            rawValueSize = rawValue.size();
            return i;
        }
    }
    return std::nullopt;
}

std::optional<GbkBytes> IniText::Read(GbkView section, GbkView key) const {
    std::size_t rawValueSize = 0;
    const auto entry = FindEntry(section, key, rawValueSize);
    if (!entry)
        return std::nullopt;
    const GbkBytes& text = lines_[*entry].text;
    // The raw value is the line's last rawValueSize bytes, the part after the '='.
    GbkBytes value = TrimText(GbkView(text).substr(text.size() - rawValueSize));
    if (IsQuoted(value))
        value = value.substr(1, value.size() - 2);
    return value;
}

void IniText::Write(GbkView section, GbkView key, GbkView value) {
    GbkBytes stored(value);
    for (char& c : stored)
        if (c == '\r' || c == '\n')
            c = ' ';
    // For example, 'a' with its quotes is stored as "'a'", and Read removes only the outer pair,
    // giving 'a' back.
    if (IsQuoted(TrimText(stored)))
        stored = "\"" + stored + "\"";

    // An existing entry, in any section of that name, gets the new value.
    std::size_t rawValueSize = 0;
    if (const auto entry = FindEntry(section, key, rawValueSize)) {
        GbkBytes& text = lines_[*entry].text;
        // Only the value's bytes are replaced; the key and its spacing stay. With "Port = 1" the
        // raw value is " 1" (2 bytes), so the text becomes "Port =" and then "Port =9".
        text.resize(text.size() - rawValueSize);
        text += stored;
        return;
    }

    // Otherwise the entry goes after the last non-blank line of the first section of that
    // name, or a new section goes at the end.
    std::optional<std::size_t> insertAt;
    // After the first header of that name, insertAt moves past each non-blank line until the next
    // header. Blank lines at the end of the section therefore stay after the new entry.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const bool header = SectionName(lines_[i].text).has_value();
        if (insertAt && header)
            break;
        if (!insertAt && header && SameName(*SectionName(lines_[i].text), section))
            insertAt = i + 1;
        else if (insertAt && !TrimText(lines_[i].text).empty())
            insertAt = i + 1;
    }
    std::vector<Line> added;
    // When no section of that name exists, a header line goes first and both lines are appended at
    // the end.
    if (!insertAt)
        added.push_back(Line{GbkBytes(1, '[').append(section).append(1, ']'), GbkView("\r\n")});
    added.push_back(Line{GbkBytes(key).append(1, '=').append(stored), GbkView("\r\n")});
    const std::size_t at = insertAt.value_or(lines_.size());
    // A last line without an ending gets CRLF, so the added line does not join onto it.
    if (at > 0 && lines_[at - 1].ending.empty())
        lines_[at - 1].ending = GbkView("\r\n");
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

bool IniText::EraseSection(GbkView section) {
    bool erased = false;
    bool inSection = false;
    std::vector<Line> kept;
    for (Line& line : lines_) {
        // inSection is set before the check, so the header of the erased section is dropped too.
        // Lines before the first header are always kept.
        if (auto name = SectionName(line.text))
            inSection = SameName(*name, section);
        if (inSection)
            erased = true;
        else
            kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
    return erased;
}

} // namespace tavo
