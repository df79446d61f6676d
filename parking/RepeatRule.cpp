// A camera's last read, and whether the next one repeats it.
#include "parking/RepeatRule.h"

namespace tavo {

// A read is never a repeat before any first read is noted, when `seconds` is 0 or less, or when
// the key is empty.
bool RepeatRule::IsRepeat(const PlateKey& key, std::int64_t utcMilliseconds,
                          std::int32_t seconds) const noexcept {
    if (!noted_ || seconds <= 0 || key.Size == 0)
        return false;
    const std::int64_t since = utcMilliseconds - lastUtcMilliseconds_;
    // The window includes its end: with `seconds` 5 and the last read at 10 000 ms, a read at 15
    // 000 ms is a repeat and one at 15 001 ms is not.
    if (since < 0 || since > static_cast<std::int64_t>(seconds) * 1000)
        return false;
    if (PlateKeyEqual(key, key_))
        return true;
    // Only the new key needs mapping here, because NoteFirst mapped the stored key once.
    PlateKey mapped = key;
    MapLookAlikes(mapped);
    return PlateKeyEqual(mapped, lookAlike_);
}

void RepeatRule::NoteFirst(const PlateKey& key, std::int64_t utcMilliseconds, const ReadId& id,
                           const StayColumns& columns) noexcept {
    noted_ = true;
    key_ = key;
    lookAlike_ = key;
    MapLookAlikes(lookAlike_);
    lastUtcMilliseconds_ = utcMilliseconds;
    firstId_ = id;
    columns_ = columns;
}

void RepeatRule::NoteRepeat(std::int64_t utcMilliseconds) noexcept {
    // The time only moves forward, so a repeat stamped earlier leaves the window where it was.
    if (utcMilliseconds > lastUtcMilliseconds_)
        lastUtcMilliseconds_ = utcMilliseconds;
}

} // namespace tavo
