// The booth's words.
#include "parking/BoothTerms.h"

namespace tavo {

namespace {

// Each list holds every enumerator, so OfWord can turn back any word the word functions give.
constexpr PayWay kWays[] = {PayWay::Cash, PayWay::Qr, PayWay::Balance, PayWay::Free, PayWay::None};
constexpr BoothAction kActions[] = {BoothAction::Paid, BoothAction::Reduced, BoothAction::Released,
                                    BoothAction::Cancelled, BoothAction::FromBalance};
constexpr StayChangeKind kKinds[] = {StayChangeKind::ManualEntry, StayChangeKind::Removed,
                                     StayChangeKind::PlateCorrected};

// The value whose word is `word`, among `values`; false for any other word.
template <typename Value, std::size_t N>
bool OfWord(const Value (&values)[N], std::string_view (*wordOf)(Value), std::string_view word,
            Value& value) {
    for (const Value candidate : values)
        if (wordOf(candidate) == word) {
            value = candidate;
            return true;
        }
    return false;
}

} // namespace

std::string_view PayWayWord(PayWay way) {
    switch (way) {
    case PayWay::Cash:
        return "cash";
    case PayWay::Qr:
        return "qr";
    case PayWay::Balance:
        return "balance";
    case PayWay::Free:
        return "free";
    case PayWay::None:
        // The last enumerator shares the return after the switch, so a value outside the
        // enumerators also gets "none".
        break;
    }
    return "none";
}

bool PayWayOfWord(std::string_view word, PayWay& way) {
    return OfWord(kWays, PayWayWord, word, way);
}

std::string_view BoothActionWord(BoothAction action) {
    switch (action) {
    case BoothAction::Paid:
        return "paid";
    case BoothAction::Reduced:
        return "reduced";
    case BoothAction::Released:
        return "released";
    case BoothAction::Cancelled:
        return "cancelled";
    // FromBalance's word is "balance", not its name; BoothActionOfWord("balance") returns it
    // through kActions.
    case BoothAction::FromBalance:
        break;
    }
    return "balance";
}

bool BoothActionOfWord(std::string_view word, BoothAction& action) {
    return OfWord(kActions, BoothActionWord, word, action);
}

std::string_view StayChangeWord(StayChangeKind kind) {
    switch (kind) {
    case StayChangeKind::ManualEntry:
        return "manualEntry";
    case StayChangeKind::Removed:
        return "removed";
    case StayChangeKind::PlateCorrected:
        // As in the other word functions, the last enumerator's word also covers any value the
        // switch does not list.
        break;
    }
    return "plateCorrected";
}

bool StayChangeOfWord(std::string_view word, StayChangeKind& kind) {
    return OfWord(kKinds, StayChangeWord, word, kind);
}

} // namespace tavo
