// The car park's keys of [STATION].
#include "parking/ParkingSettings.h"

#include "common/GbkText.h"
#include "common/NumberText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

namespace {

// Shared cap of all four fee keys (FirstFee, NextFee, DayCap, NoEntryFee), given to
// ParseYuanTenths in fen.
constexpr std::int64_t kMostFeeFen = 999990; // 9999.9 元

void LogInvalid(GbkView key, const GbkBytes& value, const GbkBytes& fallback) {
    ErrorLog(Utf8ToGbk("设置 [STATION] ") + key + Utf8ToGbk(" 的值无效：") + value +
             Utf8ToGbk("，按默认值 ") + fallback);
}

// An absent key returns the fallback without a log line. Only a present value that
// ParseWholeNumber rejects, whether outside low..high or not a whole number, is logged, with the
// fallback written back as decimal text.
std::int32_t ReadNumber(const StationKeyReader& read, GbkView key, std::int32_t low,
                        std::int32_t high, std::int32_t fallback) {
    GbkBytes text;
    if (!read(key, text))
        return fallback;
    std::int32_t value = fallback;
    if (!ParseWholeNumber(text, low, high, value)) {
        LogInvalid(key, text, DecimalText(fallback));
        return fallback;
    }
    return value;
}

// The default as the settings file would write it: 5, 2.5.
GbkBytes FeeText(std::int64_t fen) {
    // Worked: 250 fen gives "2", then, since 250 % 100 = 50, "." and '0' + 25 % 10 = '5', so
    // "2.5". 500 fen gives just "5". Only the tenths digit is written, since fees keep at most one
    // decimal.
    GbkBytes text = DecimalText(fen / 100);
    if (fen % 100 != 0) {
        text += GbkView(".");
        text.push_back(static_cast<char>('0' + fen / 10 % 10));
    }
    return text;
}

std::int64_t ReadFee(const StationKeyReader& read, GbkView key, std::int64_t fallback) {
    GbkBytes text;
    if (!read(key, text))
        return fallback;
    std::int64_t fen = fallback;
    if (!ParseYuanTenths(text, kMostFeeFen, fen)) {
        LogInvalid(key, text, FeeText(fallback));
        return fallback;
    }
    return fen;
}

} // namespace

ParkingSettings ReadParkingSettings(const StationKeyReader& read) {
    ParkingSettings settings;
    // This key has no struct default to fall back on, so a bad value logs and reads as off.
    settings.Parking = ReadNumber(read, "Parking", 0, 1, 0) == 1;
    Tariff& fees = settings.Fees;
    // Each fallback is the Tariff's own default, so a missing key leaves that member as it was.
    fees.FreeStayMinutes = ReadNumber(read, "FreeStayMinutes", 0, 1440, fees.FreeStayMinutes);
    fees.FirstMinutes = ReadNumber(read, "FirstMinutes", 1, 1440, fees.FirstMinutes);
    fees.FirstFeeFen = ReadFee(read, "FirstFee", fees.FirstFeeFen);
    fees.NextMinutes = ReadNumber(read, "NextMinutes", 1, 1440, fees.NextMinutes);
    fees.NextFeeFen = ReadFee(read, "NextFee", fees.NextFeeFen);
    fees.DayCapFen = ReadFee(read, "DayCap", fees.DayCapFen);
    settings.Spaces = ReadNumber(read, "Spaces", 0, 100000, settings.Spaces);
    settings.RepeatSeconds = ReadNumber(read, "RepeatSeconds", 0, 600, settings.RepeatSeconds);
    // The fallback is FirstFeeFen as just read, so without NoEntryFee the no-entry charge follows
    // a configured FirstFee rather than the struct's 500.
    settings.NoEntryFeeFen = ReadFee(read, "NoEntryFee", fees.FirstFeeFen);
    return settings;
}

bool CheckParkingLanes(ParkingSettings& settings, Lane left, Lane right) {
    if (!settings.Parking)
        return true;
    // Either camera may be the entry one. Two lanes of the same kind, or any other lane value,
    // fail.
    const bool oneInOneOut =
        (left == Lane::In && right == Lane::Out) || (left == Lane::Out && right == Lane::In);
    if (oneInOneOut)
        return true;
    ErrorLog(Utf8ToGbk("设置 [STATION] Parking=1 需要一台相机的车道为 in、另一台为 out"
                       "（LeftLane、RightLane），停车场功能关闭"));
    // Turned off in the caller's settings, so code reading Parking afterwards sees the car park
    // disabled.
    settings.Parking = false;
    return false;
}

} // namespace tavo
