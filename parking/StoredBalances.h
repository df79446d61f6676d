// The 储值车's balances as the recognition callback reads them, to pay an exit's fee from the
// balance and speak what is left: an immutable table by normalised plate, replaced whole (in its
// holder, common/SnapshotHolder.h) whenever the store's balances change on the window thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/Bytes.h"
#include "common/SnapshotHolder.h"
#include "vehicles/PlateIndex.h"

namespace tavo {

class StoredBalances {
public:
    StoredBalances() = default;
    // The balances by listed plate, whole fen. A plate that does not normalise is left out (no
    // camera reads it); a balance below 0 is taken as 0; of two equal plates the later is kept.
    explicit StoredBalances(const std::vector<std::pair<GbkBytes, std::int64_t>>& balances);

    // The balance of a plate; none when the table has none. Allocates nothing.
    std::optional<std::int64_t> Find(const PlateKey& key) const noexcept;
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        PlateKey Key;
        std::int64_t Fen = 0;
    };
    std::vector<Entry> entries_; // by key
};

using StoredBalancesSnapshot = std::shared_ptr<const StoredBalances>;
// Holds no balance at first: every 储值车 is asked its fee.
using StoredBalancesHolder = SnapshotHolder<StoredBalances>;

} // namespace tavo
