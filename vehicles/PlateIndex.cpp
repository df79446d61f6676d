// A plate normalised, and the three lookups of a plate over sorted keys.
#include "vehicles/PlateIndex.h"

#include <algorithm>
#include <cstring>

#include "common/GbkText.h"

namespace tavo {

namespace {

// GBK lead and trail bytes are compared as unsigned values against constants such as 0xA1, which a
// signed char could not equal.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// GBK's full-width forms: row 0xA3 holds U+FF01..FF5E at trail bytes 0xA1..0xFE.
constexpr unsigned char kFullWidthRow = 0xA3;
// Row 0xA1's full-width blank (A1 A1) and middle dot (A1 A4) are dropped, as ASCII blanks and dots
// are.
constexpr unsigned char kSymbolRow = 0xA1;
constexpr unsigned char kFullWidthBlank = 0xA1; // A1 A1
constexpr unsigned char kMiddleDot = 0xA4;      // A1 A4, '·'

// What one character of a plate becomes: nothing (dropped), one byte, or itself.
bool IsDroppedAscii(unsigned char c) {
    // Control bytes, the blank, '-' and '.' carry no part of a plate, so "AB-12 3" and "AB123"
    // normalise alike.
    return c <= 0x20 || c == '-' || c == '.';
}

// Only 'a'..'z' are raised; digits, other ASCII and every double-byte character stay as they are.
char UpperAscii(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// A full key refuses the byte, and NormalisePlate then fails as a whole rather than keeping a
// cut-short key.
bool Push(PlateKey& key, char c) noexcept {
    if (key.Size >= PlateKey::kSize)
        return false;
    key.Bytes[key.Size++] = c;
    return true;
}

// Letters become the digit they resemble: O, D and Q become '0', and B becomes '8'. Both sides of
// a comparison are mapped, so a misread in either direction meets.
char LookAlikeOf(char c) {
    switch (c) {
    case 'O':
    case 'D':
    case 'Q':
        return '0';
    case 'I':
        return '1';
    case 'B':
        return '8';
    case 'Z':
        return '2';
    case 'S':
        return '5';
    case 'G':
        return '6';
    default:
        return c;
    }
}

// The key without its first (double-byte) character.
PlateKey WithoutFirstCharacter(const PlateKey& key) noexcept {
    // The caller must make sure the key has at least two bytes; every caller here checks
    // StartsWithChinese first. Example: "粤B123" in GBK (2+4 bytes) leaves the 4 bytes "B123".
    PlateKey rest;
    rest.Size = static_cast<std::uint8_t>(key.Size - 2);
    std::memcpy(rest.Bytes.data(), key.Bytes.data() + 2, rest.Size);
    return rest;
}

} // namespace

// `key` is reset first, so a failed or empty plate leaves an empty key. The loop then walks the
// plate one GBK character at a time. For example, "粤b·12 3" keeps 粤's two bytes, raises 'b' to
// 'B', drops the middle dot and the blank, and gives 粤 followed by "B123".
bool NormalisePlate(GbkView plate, PlateKey& key) noexcept {
    key = PlateKey{};
    for (std::size_t at = 0; at < plate.size();) {
        const std::size_t length = GbkCharacterLength(plate, at);
        const unsigned char first = Byte(plate[at]);
        if (length == 1) {
            ++at;
            if (IsDroppedAscii(first))
                continue;
            if (!Push(key, UpperAscii(first)))
                return false;
            continue;
        }
        const unsigned char second = Byte(plate[at + 1]);
        at += 2;
        if (first == kSymbolRow && (second == kFullWidthBlank || second == kMiddleDot))
            continue;
        // A trail byte of 0xA1..0xFE maps onto 0x21..0x7E. For example, A3 C1 gives 0xC1-0xA1+0x21
        // = 0x41, 'A', and A3 AD gives '-', which is then dropped.
        if (first == kFullWidthRow && second >= 0xA1) {
            // U+FF01..FF5E: the ASCII character 0x21..0x7E.
            const unsigned char ascii = static_cast<unsigned char>(second - 0xA1 + 0x21);
            if (IsDroppedAscii(ascii))
                continue;
            if (!Push(key, UpperAscii(ascii)))
                return false;
            continue;
        }
        if (!Push(key, static_cast<char>(first)) || !Push(key, static_cast<char>(second)))
            return false;
    }
    return true;
}

// Only single-byte characters are mapped. A double-byte character is skipped whole, because a GBK
// trail byte can lie in the ASCII range and must not be altered. The size never changes, so `text`
// stays valid while bytes are rewritten.
void MapLookAlikes(PlateKey& key) noexcept {
    const GbkView text = key.View();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = GbkCharacterLength(text, at);
        if (length == 1)
            key.Bytes[at] = LookAlikeOf(key.Bytes[at]);
        at += length;
    }
}

// A key counts as starting with a Han character only when its first character takes two bytes and
// its lead byte lies outside the symbol rows.
bool StartsWithChinese(const PlateKey& key) noexcept {
    if (key.Size < 2 || GbkCharacterLength(key.View(), 0) != 2)
        return false;
    // Rows 0xA1..0xA9 are GBK's symbols; every other double-byte character is a Han character.
    const unsigned char lead = Byte(key.Bytes[0]);
    return lead < 0xA1 || lead > 0xA9;
}

// Each test is tried in a fixed order: exact, then the length gate, then look-alike, then
// province. "粤B12345" against "粤812345" maps B to 8 and is LookAlike. "湘B12345" against "粤B12345"
// differs only in the first character and is Province.
MatchKind FitOfPlates(const PlateKey& read, const PlateKey& known) noexcept {
    if (read.Size == 0 || known.Size == 0)
        return MatchKind::None;
    if (PlateKeyEqual(read, known))
        return MatchKind::Exact;
    if (PlateCharacters(read) < kLeastTolerantCharacters ||
        PlateCharacters(known) < kLeastTolerantCharacters)
        return MatchKind::None;
    PlateKey readForm = read;
    PlateKey knownForm = known;
    MapLookAlikes(readForm);
    MapLookAlikes(knownForm);
    if (PlateKeyEqual(readForm, knownForm))
        return MatchKind::LookAlike;
    if (StartsWithChinese(readForm) && StartsWithChinese(knownForm) &&
        PlateKeyEqual(WithoutFirstCharacter(readForm), WithoutFirstCharacter(knownForm)))
        return MatchKind::Province;
    return MatchKind::None;
}

// The whole fixed array is compared, not just Size bytes. This is the order the three sorted
// vectors are kept in and that lower_bound searches by.
bool PlateKeyLess(const PlateKey& a, const PlateKey& b) noexcept {
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), PlateKey::kSize) < 0;
}

bool PlateKeyEqual(const PlateKey& a, const PlateKey& b) noexcept {
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), PlateKey::kSize) == 0;
}

// Every item goes into `exact_`. Items that are not ExactOnly and have enough characters also go,
// mapped, into `lookAlike_`. Those of them starting with a Han character go into `province_` keyed
// without that character. All three are sorted so that FindOne and FindTolerant can search with
// lower_bound.
PlateIndex::PlateIndex(const std::vector<Item>& items) {
    exact_.reserve(items.size());
    for (const Item& item : items) {
        exact_.push_back({item.Key, item.Position, item.Alarm});
        if (item.ExactOnly || PlateCharacters(item.Key) < kLeastTolerantCharacters)
            continue;
        Entry mapped{item.Key, item.Position, item.Alarm};
        MapLookAlikes(mapped.Key);
        lookAlike_.push_back(mapped);
        if (StartsWithChinese(mapped.Key))
            province_.push_back({WithoutFirstCharacter(mapped.Key), mapped.Position, item.Alarm});
    }
    const auto byKey = [](const Entry& a, const Entry& b) { return PlateKeyLess(a.Key, b.Key); };
    std::sort(exact_.begin(), exact_.end(), byKey);
    std::sort(lookAlike_.begin(), lookAlike_.end(), byKey);
    std::sort(province_.begin(), province_.end(), byKey);
}

// `found` is the first entry equal to `key`, and `several` tells whether the next entry is equal
// too. The first match is returned either way, and Find uses it without looking at `several`.
const PlateIndex::Entry* PlateIndex::FindOne(const std::vector<Entry>& entries, const PlateKey& key,
                                             bool& several) noexcept {
    several = false;
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const Entry& entry, const PlateKey& k) { return PlateKeyLess(entry.Key, k); });
    if (found == entries.end() || !PlateKeyEqual(found->Key, key))
        return nullptr;
    const auto next = found + 1;
    several = next != entries.end() && PlateKeyEqual(next->Key, key);
    return &*found;
}

// Within the run of equal keys, the first alarmed entry wins at once and `several` stays false.
// Otherwise exactly one entry is a match. Two or more entries without an alarm give nothing, with
// `several` set.
PlateIndex::Found PlateIndex::FindTolerant(const std::vector<Entry>& entries, const PlateKey& key,
                                           MatchKind kind, bool& several) noexcept {
    several = false;
    auto at = std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const Entry& entry, const PlateKey& k) { return PlateKeyLess(entry.Key, k); });
    const auto first = at;
    std::size_t count = 0;
    for (; at != entries.end() && PlateKeyEqual(at->Key, key); ++at, ++count)
        if (at->Alarm)
            return {at->Position, kind, true};
    if (count == 0)
        return {};
    if (count > 1) {
        several = true;
        return {};
    }
    return {first->Position, kind, false};
}

// Characters, not bytes, are counted: "粤B12345" is 7 characters in 8 bytes.
std::size_t PlateCharacters(const PlateKey& key) noexcept {
    const GbkView text = key.View();
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at))
        ++count;
    return count;
}

// A plate that cannot be normalised (too long) or normalises to nothing (only blanks and dashes)
// finds nothing.
PlateIndex::Found PlateIndex::Find(GbkView plate, bool tolerant) const noexcept {
    PlateKey key;
    if (!NormalisePlate(plate, key) || key.Size == 0)
        return {};
    return Find(key, tolerant);
}

// An exact match is always tried first. The tolerant searches run only when asked for and for keys
// long enough. An ambiguous look-alike result stops the search before the province search, so the
// ambiguity is not hidden by a weaker match.
PlateIndex::Found PlateIndex::Find(const PlateKey& exactKey, bool tolerant) const noexcept {
    if (exactKey.Size == 0)
        return {};
    bool several = false;
    if (const Entry* exact = FindOne(exact_, exactKey, several))
        return {exact->Position, MatchKind::Exact};
    if (!tolerant || PlateCharacters(exactKey) < kLeastTolerantCharacters)
        return {};
    PlateKey key = exactKey;
    MapLookAlikes(key);
    const Found lookAlike = FindTolerant(lookAlike_, key, MatchKind::LookAlike, several);
    if (lookAlike.Kind != MatchKind::None || several)
        return lookAlike;
    if (!StartsWithChinese(key))
        return {};
    return FindTolerant(province_, WithoutFirstCharacter(key), MatchKind::Province, several);
}

} // namespace tavo
