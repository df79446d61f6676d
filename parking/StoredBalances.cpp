// The 储值车's balances by normalised plate.
#include "parking/StoredBalances.h"

#include <algorithm>

namespace tavo {

// Each row's plate is normalised into the key the table is searched by; a row whose plate fails to
// normalise, or normalises to an empty key, is dropped.
StoredBalances::StoredBalances(const std::vector<std::pair<GbkBytes, std::int64_t>>& balances) {
    entries_.reserve(balances.size());
    for (const auto& [plate, fen] : balances) {
        Entry entry;
        if (!NormalisePlate(plate, entry.Key) || entry.Key.Size == 0)
            continue;
        // A negative balance is clamped, so a listed -300 is stored as 0.
        entry.Fen = std::max<std::int64_t>(0, fen);
        entries_.push_back(entry);
    }
    // Stable, so that of equal plates the later stays last; then only that one is kept.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return PlateKeyLess(a.Key, b.Key); });
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (i + 1 == entries_.size() || !PlateKeyEqual(entries_[i].Key, entries_[i + 1].Key))
            kept.push_back(entries_[i]);
    // From here on entries_ is sorted by PlateKeyLess with no two keys equal, which the binary
    // search in Find needs.
    entries_ = std::move(kept);
}

std::optional<std::int64_t> StoredBalances::Find(const PlateKey& key) const noexcept {
    // lower_bound gives the first entry whose key is not less than the searched one. It holds the
    // balance only when the two keys are also equal; otherwise the plate has no entry.
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const Entry& entry, const PlateKey& k) { return PlateKeyLess(entry.Key, k); });
    if (found == entries_.end() || !PlateKeyEqual(found->Key, key))
        return std::nullopt;
    return found->Fen;
}

} // namespace tavo
