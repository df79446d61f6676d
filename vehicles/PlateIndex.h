// The lookup of a plate read among known plates, exact or tolerant, in the vehicle list's steps:
// exact (after normalising); then the look-alike step (O, D, Q read as 0, and so on); then the
// province step (equal apart from a misread first Chinese character). A tolerant step compares
// only plates of at least kLeastTolerantCharacters characters (the read's and the known one's),
// and matches only when exactly one plate matches in it; two or more is no match, and no further
// step is tried. A plate marked exact-only is never matched tolerantly. A plate marked alarm (a
// 黑名单 vehicle) among a tolerant step's candidates ends the matching there as a suspect: the
// read may be that plate misread, and is never taken for another.
//
// The vehicle list finds its vehicles with it, and the car park the cars inside.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/Bytes.h"

namespace tavo {

// A plate in its normalised form, in a fixed area: Latin letters upper case, full-width letters
// and digits half-width, blanks (bytes of 32 and below, the full-width blank), '·', '-' and '.'
// (also full-width) removed. Never holds a 0x00 byte, so the unused bytes (zeros) make two keys
// equal exactly when their texts are.
struct PlateKey {
    static constexpr std::size_t kSize = 16; // a camera's plate area
    std::array<char, kSize> Bytes{};
    std::uint8_t Size = 0;
    GbkView View() const { return AsGbk(std::string_view(Bytes.data(), Size)); }
};

// The normalised form of a plate. False when it is longer than PlateKey::kSize bytes (no plate a
// camera reads is). Allocates nothing.
bool NormalisePlate(GbkView plate, PlateKey& key) noexcept;
// Maps a normalised key's look-alike characters to one of their group, in place: O, D, Q -> 0;
// I -> 1; B -> 8; Z -> 2; S -> 5; G -> 6.
void MapLookAlikes(PlateKey& key) noexcept;
// True when the key's first character is a Chinese character (a province).
bool StartsWithChinese(const PlateKey& key) noexcept;

// How a plate found its vehicle.
enum class MatchKind : std::uint8_t {
    None,      // not found
    Exact,     // equal after normalising
    LookAlike, // equal after mapping the look-alike characters
    Province,  // equal in that form apart from a misread first Chinese character
};

// Characters (GBK) a plate read and a known plate both need for a tolerant step to compare them:
// a shorter plate is too easily another one misread.
constexpr std::size_t kLeastTolerantCharacters = 6;
// Characters (GBK) of a normalised plate.
std::size_t PlateCharacters(const PlateKey& key) noexcept;

// How a known plate fits a plate read in the steps of a lookup, for one pair: Exact when equal;
// else, when both have at least kLeastTolerantCharacters characters, LookAlike when their
// look-alike forms are equal, Province when those are equal apart from a first Chinese character;
// None otherwise. (Exact-only and alarm plates are the caller's to keep out.) Allocates nothing.
MatchKind FitOfPlates(const PlateKey& read, const PlateKey& known) noexcept;

// Orders keys by their bytes (the unused ones are zeros).
bool PlateKeyLess(const PlateKey& a, const PlateKey& b) noexcept;
bool PlateKeyEqual(const PlateKey& a, const PlateKey& b) noexcept;

class PlateIndex {
public:
    // One known plate: its normalised key and the place of what it names in the owner's order.
    struct Item {
        PlateKey Key;
        std::uint32_t Position = 0;
        bool ExactOnly = false;
        bool Alarm = false; // a tolerant fit is a suspect, never a match
    };

    struct Found {
        std::uint32_t Position = 0; // looked at only when Kind is not None
        MatchKind Kind = MatchKind::None;
        // A tolerant step met an alarm plate among its candidates: Position is that plate's.
        bool Suspect = false;
    };

    PlateIndex() = default;
    // The items' keys are distinct (the owner keeps the first of equal ones).
    explicit PlateIndex(const std::vector<Item>& items);

    // The item of a plate read (normalised here); none for a plate that normalises to nothing
    // or to too much. Allocates nothing.
    Found Find(GbkView plate, bool tolerant) const noexcept;
    // The same for a key normalised already.
    Found Find(const PlateKey& key, bool tolerant) const noexcept;

private:
    struct Entry {
        PlateKey Key;
        std::uint32_t Position;
        bool Alarm = false;
    };
    // The entries equal to the key: the first, and whether more than one is.
    static const Entry* FindOne(const std::vector<Entry>& entries, const PlateKey& key,
                                bool& several) noexcept;
    // One tolerant step: none, the one plate, an alarm candidate (Suspect), or none with
    // `several` set when more than one plate matches.
    static Found FindTolerant(const std::vector<Entry>& entries, const PlateKey& key,
                              MatchKind kind, bool& several) noexcept;

    std::vector<Entry> exact_;     // every item, by its key
    std::vector<Entry> lookAlike_; // not exact-only, long enough, by the look-alike form
    std::vector<Entry> province_;  // of those, starting with a Chinese character: the rest
};

} // namespace tavo
