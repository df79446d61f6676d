// The stay's time and fee in the camera's phrases, after the plate's, in the caller's area.
#include "protocol/ParkingAnnouncement.h"

namespace tavo {

namespace {

// Phrase numbers of the camera's table.
constexpr int kTen = 10;
constexpr int kHundred = 11;      // 百
constexpr int kThousand = 12;     // 千
constexpr int kHours = 16;        // 小时
constexpr int kMinutes = 17;      // 分钟
constexpr int kYuan = 19;         // 元
constexpr int kParked = 34;       // 停车
constexpr int kSpent = 35;        // 消费
constexpr int kGoodJourney = 46;  // 一路顺风
constexpr int kBalanceShort = 47; // 余额不足，卡上余额只有
constexpr int kBalanceLeft = 54;  // 卡上余额
constexpr int kGuardConfirm = 64; // 值班员请确认放行
constexpr int kDays = 67;         // 天
constexpr int kSpacesFull = 73;   // 车位已满
constexpr int kTemporary = 140;   // 临时车
constexpr int kJiao = 142;        // 角
constexpr int kPleasePay = 143;   // 请缴费
// From this value upward, a number is spoken digit by digit, with no place words.
constexpr std::int64_t kDigitByDigitFrom = 10000;

constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kMinutesPerDay = 24 * kMinutesPerHour;

// Only AddChineseNumber calls this, with numbers of 10000 or more. The digits are collected lowest
// first and then added highest first, so 12045 adds 1, 2, 0, 4, 5. Twenty slots hold any int64.
bool AddDigits(PhraseListWriter& list, std::int64_t number) {
    char digits[20];
    int count = 0;
    for (; number > 0; number /= 10)
        digits[count++] = static_cast<char>(number % 10);
    while (count > 0)
        if (!list.AddNumber(digits[--count]))
            return false;
    return true;
}

// 100..9999: places from the thousands down, each with its word.
bool AddPlaces(PhraseListWriter& list, int number) {
    const int digits[4] = {number / 1000, number / 100 % 10, number / 10 % 10, number % 10};
    const int words[4] = {kThousand, kHundred, kTen, -1};
    bool spokenBefore = false;
    // zeroSince marks a zero that follows a spoken digit. It adds one 0 before the next nonzero
    // digit, and trailing zeros add nothing: 1005 gives 1 千 0 5, 1050 gives 1 千 0 5 十, and 1200
    // gives 1 千 2 百.
    bool zeroSince = false;
    for (int place = 0; place < 4; ++place) {
        const int digit = digits[place];
        if (digit == 0) {
            zeroSince = spokenBefore;
            continue;
        }
        if (zeroSince && !list.AddNumber(0))
            return false;
        // The ones place has no word (-1), so only its digit is added.
        if (!list.AddNumber(digit) || (words[place] >= 0 && !list.AddNumber(words[place])))
            return false;
        spokenBefore = true;
        zeroSince = false;
    }
    return true;
}

// This is a copy of the decision with Greeting set to Lane::None. Every voice that adds its own
// phrases after the decision passes this copy; only AsToday passes the decision unchanged.
SpokenDecision WithoutGreeting(SpokenDecision decision) {
    decision.Greeting = Lane::None;
    return decision;
}

bool AddAll(PhraseListWriter& list, const SpokenParking& spoken) {
    // Each case chains its adds with &&, so the first add that fails stops the case, and
    // AppendParkingPhrases rewinds what was already added.
    switch (spoken.Voice) {
    case ParkingVoice::AsToday:
        return AppendDecisionPhrases(list, spoken.Decision);
    case ParkingVoice::Full:
        return AppendDecisionPhrases(list, WithoutGreeting(spoken.Decision)) &&
               list.AddNumber(kSpacesFull);
    case ParkingVoice::FreeStay:
        return list.AddNumber(kTemporary) && list.AddNumber(kParked) &&
               AddSpokenStay(list, spoken.Minutes) && list.AddNumber(kGoodJourney);
    case ParkingVoice::Due:
        return AppendDecisionPhrases(list, WithoutGreeting(spoken.Decision)) &&
               list.AddNumber(kParked) && AddSpokenStay(list, spoken.Minutes) &&
               list.AddNumber(kPleasePay) && AddSpokenAmount(list, spoken.DueFen);
    case ParkingVoice::BalancePaid:
        return AppendDecisionPhrases(list, WithoutGreeting(spoken.Decision)) &&
               list.AddNumber(kParked) && AddSpokenStay(list, spoken.Minutes) &&
               list.AddNumber(kSpent) && AddSpokenMoney(list, spoken.DueFen) &&
               list.AddNumber(kBalanceLeft) && AddSpokenMoney(list, spoken.BalanceLeftFen) &&
               list.AddNumber(kGoodJourney);
    case ParkingVoice::BalanceShort:
        return AppendDecisionPhrases(list, WithoutGreeting(spoken.Decision)) &&
               list.AddNumber(kBalanceShort) && AddSpokenMoney(list, spoken.FromBalanceFen) &&
               list.AddNumber(kPleasePay) &&
               AddSpokenMoney(list, spoken.DueFen - spoken.FromBalanceFen);
    case ParkingVoice::Settled:
        return list.AddNumber(kGoodJourney);
    case ParkingVoice::NoEntry:
        break;
    }
    // NoEntry, and any value that no case matches, ends here with 临时车 followed by 值班员请确认放行.
    return list.AddNumber(kTemporary) && list.AddNumber(kGuardConfirm);
}

} // namespace

bool AddChineseNumber(PhraseListWriter& list, std::int64_t number) {
    // Numbers below 1 fail, so zero is never spoken by this function; AddSpokenMoney speaks small
    // amounts itself.
    if (number < 1)
        return false;
    if (number < 100)
        return AddSpokenNumber(list, static_cast<int>(number));
    if (number < kDigitByDigitFrom)
        return AddPlaces(list, static_cast<int>(number));
    return AddDigits(list, number);
}

bool AddSpokenStay(PhraseListWriter& list, std::int64_t minutes) {
    if (minutes < 1)
        return false;
    // The minutes are split into days, hours and minutes. For 1565 minutes that is 1 天, 2 小时 and 5
    // 分钟; a part of zero is skipped, so 60 minutes gives only 1 小时.
    const std::int64_t days = minutes / kMinutesPerDay;
    const std::int64_t hours = minutes % kMinutesPerDay / kMinutesPerHour;
    const std::int64_t rest = minutes % kMinutesPerHour;
    if (days > 0 && !(AddChineseNumber(list, days) && list.AddNumber(kDays)))
        return false;
    if (hours > 0 && !(AddChineseNumber(list, hours) && list.AddNumber(kHours)))
        return false;
    return rest == 0 || (AddChineseNumber(list, rest) && list.AddNumber(kMinutes));
}

bool AddSpokenAmount(PhraseListWriter& list, std::int64_t fen) {
    // Fen beyond the jiao are dropped, so 1258 is spoken as 12 元 5 角 and 1200 as 12 元. Below 10
    // fen neither part would be spoken, so the call fails.
    const std::int64_t yuan = fen / 100;
    const int jiao = static_cast<int>(fen / 10 % 10);
    if (fen < 10)
        return false;
    if (yuan > 0 && !(AddChineseNumber(list, yuan) && list.AddNumber(kYuan)))
        return false;
    return jiao == 0 || (list.AddNumber(jiao) && list.AddNumber(kJiao));
}

bool AddSpokenMoney(PhraseListWriter& list, std::int64_t fen) {
    if (fen < 0)
        return false;
    // Amounts under 10 fen are spoken as 0 元, so an empty balance can still be spoken.
    if (fen < 10)
        return list.AddNumber(0) && list.AddNumber(kYuan);
    return AddSpokenAmount(list, fen);
}

bool AppendParkingPhrases(PhraseListWriter& list, const SpokenParking& spoken) {
    const std::size_t before = list.Size();
    if (AddAll(list, spoken))
        return true;
    // On failure the list is cut back to its size before the call, so a partial announcement never
    // stays in the caller's area.
    list.Rewind(before);
    return false;
}

} // namespace tavo
