// The cars inside most like a plate that found no entry.
#include "parking/ExitCandidates.h"

#include <algorithm>

#include "common/GbkText.h"

namespace tavo {

namespace {

// The characters of a normalised plate that differ from another's of as many characters; -1
// when their counts differ.
int DifferingCharacters(const PlateKey& a, const PlateKey& b) {
    const GbkView x = a.View();
    const GbkView y = b.View();
    std::size_t i = 0;
    std::size_t j = 0;
    int differing = 0;
    // Walks both plates one GBK character at a time and compares the bytes of each pair. For
    // example, 京A12345 against 京A12346 gives 1.
    while (i < x.size() && j < y.size()) {
        const std::size_t lengthX = GbkCharacterLength(x, i);
        const std::size_t lengthY = GbkCharacterLength(y, j);
        if (x.bytes().substr(i, lengthX) != y.bytes().substr(j, lengthY))
            ++differing;
        i += lengthX;
        j += lengthY;
    }
    // If one plate runs out before the other, their character counts differ, so the result is -1.
    return i == x.size() && j == y.size() ? differing : -1;
}

// The rank of a candidate's step: lower is better.
int RankOf(const ExitCandidate& candidate) {
    switch (candidate.FoundBy) {
    case MatchKind::Exact:
        return 0;
    case MatchKind::LookAlike:
        return 1;
    case MatchKind::Province:
        return 2;
    case MatchKind::None:
        break;
    }
    // Only a None step reaches this line; it ranks by its differences. One character gives 3 and
    // two give 4, so both rank below every tolerant step.
    return 2 + candidate.Differences;
}

} // namespace

std::vector<ExitCandidate> NoEntryCandidates(const PlateKey& read, const CarsInside& inside,
                                             std::size_t most) {
    std::vector<ExitCandidate> candidates;
    if (read.Size == 0 || most == 0)
        return candidates;
    // Reads shorter than this still get FitOfPlates' verdict, but no count of differing
    // characters.
    const bool longEnough = PlateCharacters(read) >= kLeastTolerantCharacters;
    for (const InsideCar& car : inside.Cars()) {
        ExitCandidate candidate;
        candidate.FoundBy = FitOfPlates(read, car.Key);
        if (candidate.FoundBy == MatchKind::None && longEnough) {
            const int differing = DifferingCharacters(read, car.Key);
            // Only 1 or 2 differences are offered; 0, 3 or more, and -1 (different lengths) are
            // skipped.
            if (differing == 1 || differing == 2)
                candidate.Differences = differing;
            else
                continue;
        } else if (candidate.FoundBy == MatchKind::None) {
            continue;
        }
        // A 黑名单 car is found only by its own plate.
        if (car.Blacklisted && candidate.FoundBy != MatchKind::Exact)
            continue;
        candidate.StayId = car.StayId;
        candidate.Plate = car.Plate;
        candidate.EntryUtcMilliseconds = car.EntryUtcMilliseconds;
        candidates.push_back(std::move(candidate));
    }
    // The order is rank, then the later entry, then the higher stay id. Because std::sort is not
    // stable, only the stay id separates otherwise equal candidates.
    std::sort(candidates.begin(), candidates.end(),
              [](const ExitCandidate& a, const ExitCandidate& b) {
                  const int rankA = RankOf(a);
                  const int rankB = RankOf(b);
                  if (rankA != rankB)
                      return rankA < rankB;
                  if (a.EntryUtcMilliseconds != b.EntryUtcMilliseconds)
                      return a.EntryUtcMilliseconds > b.EntryUtcMilliseconds;
                  return a.StayId > b.StayId;
              });
    // Truncating after the sort keeps the best `most` candidates.
    if (candidates.size() > most)
        candidates.resize(most);
    return candidates;
}

} // namespace tavo
