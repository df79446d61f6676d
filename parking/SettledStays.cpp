// The exits the guard has decided lately.
#include "parking/SettledStays.h"

#include <cstring>

namespace tavo {

namespace {

// Two ids as texts: up to their NUL (what follows it is no part of the id).
bool SameId(const ReadId& a, const ReadId& b) noexcept {
    return std::strncmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

SettledStays SettledStays::With(std::uint64_t stayId, const ReadId& exitId) const noexcept {
    SettledStays next = *this;
    next.entries_[next_] = Entry{stayId, exitId};
    next.next_ = (next_ + 1) % kKept;
    if (next.size_ < kKept)
        ++next.size_;
    return next;
}

bool SettledStays::Holds(std::uint64_t stayId, const ReadId& exitId) const noexcept {
    const bool byId = exitId[0] != '\0';
    for (std::size_t i = 0; i < size_; ++i) {
        const Entry& entry = entries_[i];
        if (stayId != 0 && entry.StayId == stayId)
            return true;
        if (byId && SameId(entry.ExitId, exitId))
            return true;
    }
    return false;
}

} // namespace tavo
