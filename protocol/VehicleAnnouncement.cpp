// The decision's phrases after the plate's, in the caller's fixed area.
#include "protocol/VehicleAnnouncement.h"

namespace tavo {

namespace {

// Phrase numbers of the camera's table.
constexpr int kTen = 10;
constexpr int kYear = 13;
constexpr int kMonth = 14;
constexpr int kDay = 15;
constexpr int kValidUntil = 23;    // 有效期到
constexpr int kWelcome = 45;       // 欢迎光临
constexpr int kGoodJourney = 46;   // 一路顺风
constexpr int kNotAuthorised = 63; // 无授权
constexpr int kGuardConfirm = 64;  // 值班员请确认放行
constexpr int kNotThisTime = 71;   // 当前时间段未授权
constexpr int kMonthly = 138;      // 月租车
constexpr int kFree = 139;         // 免费车
constexpr int kTemporary = 140;    // 临时车
constexpr int kStored = 141;       // 储值车
constexpr int kRenewSoon = 144;    // 请尽快延期
// AddNumber refuses any phrase above this, so a number outside the camera's table never reaches
// the list.
constexpr int kHighestPhrase = 145;

// Free and Stored have phrases of their own; Monthly, Blacklist and any other value all end at
// 月租车.
int CategoryPhrase(VehicleCategory category) {
    switch (category) {
    case VehicleCategory::Free:
        return kFree;
    case VehicleCategory::Stored:
        return kStored;
    case VehicleCategory::Monthly:
    case VehicleCategory::Blacklist:
        break;
    }
    return kMonthly;
}

bool AddGreeting(PhraseListWriter& list, Lane lane) {
    if (lane == Lane::In)
        return list.AddNumber(kWelcome);
    if (lane == Lane::Out)
        return list.AddNumber(kGoodJourney);
    return true;
}

// Writes straight into the list and stops at the first addition that does not fit, which can leave
// part of the phrases behind; AppendDecisionPhrases rewinds them.
bool AddAll(PhraseListWriter& list, const SpokenDecision& spoken) {
    const int category = CategoryPhrase(spoken.Category);
    switch (spoken.Decision) {
    case VehicleDecision::Allowed:
        return list.AddNumber(category) && AddGreeting(list, spoken.Greeting);
    case VehicleDecision::Expiring:
        return list.AddNumber(category) && AddGreeting(list, spoken.Greeting) &&
               list.AddNumber(kValidUntil) && AddSpokenDate(list, spoken.ValidTo) &&
               list.AddNumber(kRenewSoon);
    case VehicleDecision::Expired:
        return list.AddNumber(category) && list.AddNumber(kValidUntil) &&
               AddSpokenDate(list, spoken.ValidTo);
    case VehicleDecision::NotYet:
        return list.AddNumber(category) && list.AddNumber(kNotThisTime);
    case VehicleDecision::Denied:
        return list.AddNumber(kNotAuthorised) && list.AddNumber(kGuardConfirm);
    case VehicleDecision::Suspect:
        // Perhaps a 黑名单 car misread: no greeting, and the attendant decides.
        return list.AddNumber(kTemporary) && list.AddNumber(kGuardConfirm);
    // Unknown and any decision value not named above fall through to 临时车 with the greeting.
    case VehicleDecision::Unknown:
        break;
    }
    return list.AddNumber(kTemporary) && AddGreeting(list, spoken.Greeting);
}

} // namespace

bool PhraseListWriter::AddNumber(int phrase) {
    if (phrase < 0 || phrase > kHighestPhrase)
        return false;
    // At most three digits, since the phrase is 0..145 past the check above.
    char digits[3];
    std::size_t count = 0;
    if (phrase >= 100)
        digits[count++] = static_cast<char>('0' + phrase / 100);
    if (phrase >= 10)
        digits[count++] = static_cast<char>('0' + phrase / 10 % 10);
    digits[count++] = static_cast<char>('0' + phrase % 10);
    // An empty list takes no comma: with a size of 5 and phrase 140, four bytes must be free,
    // while into an empty list 140 needs three.
    const std::size_t comma = size_ > 0 ? 1 : 0;
    // The room is checked before anything is written, so a failing call leaves the list as it was.
    if (capacity_ - size_ < comma + count)
        return false;
    if (comma)
        area_[size_++] = ',';
    for (std::size_t i = 0; i < count; ++i)
        area_[size_++] = digits[i];
    return true;
}

bool AddSpokenNumber(PhraseListWriter& list, int number) {
    if (number < 1 || number > 99)
        return false;
    const int tens = number / 10;
    const int ones = number % 10;
    if (tens == 0)
        return list.AddNumber(ones);
    // A tens digit of 1 is not said: 15 gives 10,5, 10 gives 10 alone, and 23 gives 2,10,3.
    if (tens > 1 && !list.AddNumber(tens))
        return false;
    return list.AddNumber(kTen) && (ones == 0 || list.AddNumber(ones));
}

bool AddSpokenDate(PhraseListWriter& list, const CalendarDate& date) {
    if (date.Year < 1 || date.Year > 9999)
        return false;
    char digits[4];
    int count = 0;
    // Collects the year's digit values (0..9, not characters) least significant first, so 2024 is
    // stored 4,2,0,2 and then spoken 2,0,2,4, each digit its own phrase number.
    for (int year = date.Year; year > 0; year /= 10)
        digits[count++] = static_cast<char>(year % 10);
    while (count > 0)
        if (!list.AddNumber(digits[--count]))
            return false;
    // The month and the day go through AddSpokenNumber, so a value outside 1..99 makes the whole
    // date fail.
    return list.AddNumber(kYear) && AddSpokenNumber(list, date.Month) && list.AddNumber(kMonth) &&
           AddSpokenNumber(list, date.Day) && list.AddNumber(kDay);
}

bool AppendDecisionPhrases(PhraseListWriter& list, const SpokenDecision& spoken) {
    // The size before any addition, so that a failure partway can be undone and the call adds all
    // or nothing.
    const std::size_t before = list.Size();
    if (AddAll(list, spoken))
        return true;
    list.Rewind(before);
    return false;
}

} // namespace tavo
