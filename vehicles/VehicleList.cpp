// The vehicle list: normalising, the three lookups over sorted keys, the decision, and the
// list's file read and written.
#include "vehicles/VehicleList.h"

#include <algorithm>
#include <cstring>

#include "common/GbkText.h"
#include "common/HostFile.h"

namespace tavo {

namespace {

bool KeyLess(const PlateKey& a, const PlateKey& b) noexcept {
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), PlateKey::kSize) < 0;
}

bool KeyEqual(const PlateKey& a, const PlateKey& b) noexcept {
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), PlateKey::kSize) == 0;
}

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// GBK's full-width forms: row 0xA3 holds U+FF01..FF5E at trail bytes 0xA1..0xFE.
constexpr unsigned char kFullWidthRow = 0xA3;
constexpr unsigned char kSymbolRow = 0xA1;
constexpr unsigned char kFullWidthBlank = 0xA1; // A1 A1
constexpr unsigned char kMiddleDot = 0xA4;      // A1 A4, '·'

// What one character of a plate becomes: nothing (dropped), one byte, or itself.
bool IsDroppedAscii(unsigned char c) {
    return c <= 0x20 || c == '-' || c == '.';
}

char UpperAscii(unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

bool Push(PlateKey& key, char c) noexcept {
    if (key.Size >= PlateKey::kSize)
        return false;
    key.Bytes[key.Size++] = c;
    return true;
}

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

} // namespace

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

void MapLookAlikes(PlateKey& key) noexcept {
    const GbkView text = key.View();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = GbkCharacterLength(text, at);
        if (length == 1)
            key.Bytes[at] = LookAlikeOf(key.Bytes[at]);
        at += length;
    }
}

bool StartsWithChinese(const PlateKey& key) noexcept {
    if (key.Size < 2 || GbkCharacterLength(key.View(), 0) != 2)
        return false;
    // Rows 0xA1..0xA9 are GBK's symbols; every other double-byte character is a Han character.
    const unsigned char lead = Byte(key.Bytes[0]);
    return lead < 0xA1 || lead > 0xA9;
}

namespace {

// The key without its first (double-byte) character.
PlateKey WithoutFirstCharacter(const PlateKey& key) noexcept {
    PlateKey rest;
    rest.Size = static_cast<std::uint8_t>(key.Size - 2);
    std::memcpy(rest.Bytes.data(), key.Bytes.data() + 2, rest.Size);
    return rest;
}

} // namespace

VehicleList::VehicleList(std::vector<Vehicle> vehicles, std::vector<DroppedVehicle>* dropped) {
    struct Keyed {
        PlateKey Key;
        std::size_t Position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(vehicles.size());
    std::vector<bool> keep(vehicles.size(), false);
    std::vector<DroppedVehicle> left;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        Keyed entry{{}, i};
        if (NormalisePlate(vehicles[i].Plate, entry.Key) && entry.Key.Size > 0)
            keyed.push_back(entry);
        else
            left.push_back({i, std::nullopt});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return KeyLess(a.Key, b.Key); });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && KeyEqual(keyed[i].Key, keyed[i - 1].Key)) {
            // The first of equal keys is the earliest (a stable sort), and stays.
            std::size_t first = i - 1;
            while (first > 0 && KeyEqual(keyed[first - 1].Key, keyed[i].Key))
                --first;
            left.push_back({keyed[i].Position, keyed[first].Position});
        } else {
            keep[keyed[i].Position] = true;
        }
    }
    // Vehicles keep their order; the entries name them by their new places.
    std::vector<std::uint32_t> place(vehicles.size(), 0);
    vehicles_.reserve(vehicles.size() - left.size());
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        if (!keep[i])
            continue;
        place[i] = static_cast<std::uint32_t>(vehicles_.size());
        vehicles_.push_back(std::move(vehicles[i]));
    }
    exact_.reserve(vehicles_.size());
    for (const Keyed& entry : keyed)
        if (keep[entry.Position])
            exact_.push_back({entry.Key, place[entry.Position]});
    for (const Entry& entry : exact_) {
        // A short plate is too easily another one misread: compared exactly only.
        if (PlateCharacters(entry.Key) < kLeastTolerantCharacters)
            continue;
        Entry mapped = entry;
        MapLookAlikes(mapped.Key);
        lookAlike_.push_back(mapped);
        if (StartsWithChinese(mapped.Key))
            province_.push_back({WithoutFirstCharacter(mapped.Key), mapped.Vehicle});
    }
    const auto byKey = [](const Entry& a, const Entry& b) { return KeyLess(a.Key, b.Key); };
    std::sort(lookAlike_.begin(), lookAlike_.end(), byKey);
    std::sort(province_.begin(), province_.end(), byKey);
    if (dropped != nullptr) {
        std::sort(left.begin(), left.end(), [](const DroppedVehicle& a, const DroppedVehicle& b) {
            return a.Position < b.Position;
        });
        *dropped = std::move(left);
    }
}

VehicleMatch VehicleList::FindTolerant(const std::vector<Entry>& entries, const PlateKey& key,
                                       MatchKind kind, bool& several) const noexcept {
    several = false;
    const auto less = [](const Entry& entry, const PlateKey& k) { return KeyLess(entry.Key, k); };
    auto at = std::lower_bound(entries.begin(), entries.end(), key, less);
    const auto first = at;
    std::size_t count = 0;
    for (; at != entries.end() && KeyEqual(at->Key, key); ++at, ++count) {
        const Vehicle& candidate = vehicles_[at->Vehicle];
        if (candidate.Category == VehicleCategory::Blacklist)
            return {&candidate, kind, true};
    }
    if (count == 0)
        return {};
    if (count > 1) {
        several = true;
        return {};
    }
    return {&vehicles_[first->Vehicle], kind, false};
}

VehicleMatch VehicleList::Find(GbkView plate, bool tolerant) const noexcept {
    PlateKey key;
    if (!NormalisePlate(plate, key) || key.Size == 0)
        return {};
    const auto exact = std::lower_bound(
        exact_.begin(), exact_.end(), key,
        [](const Entry& entry, const PlateKey& k) { return KeyLess(entry.Key, k); });
    if (exact != exact_.end() && KeyEqual(exact->Key, key))
        return {&vehicles_[exact->Vehicle], MatchKind::Exact};
    if (!tolerant || PlateCharacters(key) < kLeastTolerantCharacters)
        return {};
    MapLookAlikes(key);
    bool several = false;
    const VehicleMatch lookAlike = FindTolerant(lookAlike_, key, MatchKind::LookAlike, several);
    if (lookAlike.Found != nullptr || several)
        return lookAlike;
    if (!StartsWithChinese(key))
        return {};
    return FindTolerant(province_, WithoutFirstCharacter(key), MatchKind::Province, several);
}

std::size_t PlateCharacters(const PlateKey& key) noexcept {
    const GbkView text = key.View();
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += GbkCharacterLength(text, at))
        ++count;
    return count;
}

VehicleDecision DecideForVehicle(const Vehicle& vehicle, const CalendarDate& today,
                                 std::int32_t remindDays) noexcept {
    const bool beforeStart = vehicle.ValidFrom && today < *vehicle.ValidFrom;
    const bool afterEnd = vehicle.ValidTo && today > *vehicle.ValidTo;
    if (vehicle.Category == VehicleCategory::Blacklist)
        return beforeStart || afterEnd ? VehicleDecision::Unknown : VehicleDecision::Denied;
    if (beforeStart)
        return VehicleDecision::NotYet;
    if (afterEnd)
        return VehicleDecision::Expired;
    if (vehicle.ValidTo && DaysSinceEpoch(*vehicle.ValidTo) - DaysSinceEpoch(today) <= remindDays)
        return VehicleDecision::Expiring;
    return VehicleDecision::Allowed;
}

std::optional<PlateDecision> DecidePlate(const VehicleList& list, GbkView plate,
                                         const CalendarDate& today, bool tolerant,
                                         std::int32_t remindDays) noexcept {
    const bool blank =
        std::all_of(plate.begin(), plate.end(), [](char c) { return Byte(c) <= 0x20; });
    if (blank)
        return std::nullopt;
    const VehicleMatch match = list.Find(plate, tolerant);
    if (match.Found == nullptr)
        return PlateDecision{};
    const VehicleDecision decision = DecideForVehicle(*match.Found, today, remindDays);
    if (decision == VehicleDecision::Unknown)
        return PlateDecision{};
    if (match.Suspect)
        return PlateDecision{VehicleDecision::Suspect, match.Found, match.Kind};
    return PlateDecision{decision, match.Found, match.Kind};
}

} // namespace tavo
