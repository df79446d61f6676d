// The cars inside that could be the one at an exit whose plate found no entry, for the guard to
// pick from: first the vehicle list's tolerant steps (the look-alike characters, then a misread
// province), then the plates one character different, then two, among plates of as many
// characters. A 黑名单 car's stay is never offered by a tolerant step or by its differences. A car
// of exactly the plate read (once normalised) comes first, found Exact. Every step, as the list's,
// compares only plates of at least kLeastTolerantCharacters characters.
#pragma once

#include <cstddef>
#include <vector>

#include "parking/BoothTerms.h"
#include "parking/CarsInside.h"

namespace tavo {

// The candidates, best first; of equals the later entry first, then the higher stay id. At most
// `most`. Fills StayId, Plate, EntryUtcMilliseconds, FoundBy and Differences; the entry's local
// time and picture are the caller's to add.
std::vector<ExitCandidate> NoEntryCandidates(const PlateKey& read, const CarsInside& inside,
                                             std::size_t most = 5);

} // namespace tavo
