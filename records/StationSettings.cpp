// The [STATION] section of the settings file, read once at start.
#include "records/StationSettings.h"

#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/UMyUtils.h"

namespace tavo {

namespace {

// A key with its inclusive range and the int field it sets, so one loop reads every number key.
struct NumberKey {
    GbkView Key;
    std::int32_t Low;
    std::int32_t High;
    std::int32_t StationSettings::*Field;
};

// A switch is read as a number from 0 to 1 and stored as a bool.
struct SwitchKey {
    GbkView Key;
    bool StationSettings::*Field;
};

// A text key's value is stored as the store gives it, with no checks.
struct TextKey {
    GbkView Key;
    GbkBytes StationSettings::*Field;
};

// The lows and highs here are the inclusive bounds checked by ParseWholeNumber. UploadKeep alone
// cannot be 0.
constexpr NumberKey kNumberKeys[] = {
    {"KeepDays", 0, 36500, &StationSettings::KeepDays},
    {"MinFreeMB", 0, 16777216, &StationSettings::MinFreeMB},
    {"CameraCheckSeconds", 0, 86400, &StationSettings::CameraCheckSeconds},
    {"UploadKeep", 1, 1000000, &StationSettings::UploadKeep},
    {"RemindDays", 0, 365, &StationSettings::RemindDays},
};

constexpr SwitchKey kSwitchKeys[] = {
    {"RecognitionIndex", &StationSettings::RecognitionIndex},
    {"UploadPictures", &StationSettings::UploadPictures},
    {"VehicleList", &StationSettings::VehicleList},
    {"VehicleTolerance", &StationSettings::VehicleTolerance},
};

constexpr TextKey kTextKeys[] = {
    {"UploadUrl", &StationSettings::UploadUrl},
    {"UploadToken", &StationSettings::UploadToken},
};

// The site's server beyond the event feed.
constexpr NumberKey kServerNumberKeys[] = {
    {"VehicleListSeconds", 30, 86400, &StationSettings::VehicleListSeconds},
    {"HeartbeatSeconds", 10, 3600, &StationSettings::HeartbeatSeconds},
};

constexpr TextKey kServerTextKeys[] = {
    {"VehicleListUrl", &StationSettings::VehicleListUrl},
    {"HeartbeatUrl", &StationSettings::HeartbeatUrl},
};

bool ReadKey(GbkView key, GbkBytes& value) {
    return ReadStationKey(key, value);
}

void LogInvalid(GbkView key, const GbkBytes& value, std::int32_t fallback) {
    ErrorLog(Utf8ToGbk("设置 [STATION] ") + key + Utf8ToGbk(" 的值无效：") + value +
             Utf8ToGbk("，按默认值 ") + DecimalText(fallback));
}

// A key of the section as a whole number in its range; the default (logged) when it is not.
std::int32_t ReadNumber(GbkView key, std::int32_t low, std::int32_t high, std::int32_t fallback) {
    GbkBytes text;
    // An absent key falls back silently; only a present but bad value is logged.
    if (!ReadKey(key, text))
        return fallback;
    std::int32_t value = fallback;
    // The value starts at the fallback, so a failed parse still returns the default after logging
    // it.
    if (!ParseWholeNumber(text, low, high, value)) {
        LogInvalid(key, text, fallback);
        return fallback;
    }
    return value;
}

struct LaneKey {
    GbkView Key;
    Lane StationSettings::*Field;
};

constexpr LaneKey kLaneKeys[] = {
    {"LeftLane", &StationSettings::LeftLane},
    {"RightLane", &StationSettings::RightLane},
};

// `in`, `out` (any letter case) or empty; anything else is logged and taken as empty.
Lane ReadLane(GbkView key) {
    GbkBytes text;
    // A missing or empty value means no lane and is not logged.
    if (!ReadKey(key, text) || text.empty())
        return Lane::None;
    GbkBytes lower = text;
    // Only A to Z are lowered, so GBK bytes pass through unchanged. For example, "Out" becomes
    // "out" and gives Lane::Out.
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == GbkView("in"))
        return Lane::In;
    if (lower == GbkView("out"))
        return Lane::Out;
    ErrorLog(Utf8ToGbk("设置 [STATION] ") + key + Utf8ToGbk(" 的值无效：") + text +
             Utf8ToGbk("，按未设置"));
    return Lane::None;
}

} // namespace

bool ReadStationKey(GbkView key, GbkBytes& value) {
    // Every read goes through IniValue, so a section holding the deletion marker reads as absent
    // for every key and is erased there.
    return IniValue(kStationSection, key, value, kIniRead);
}

StationSettings ReadStationSettings() {
    // Each field starts at its default, which is passed as the fallback, so an absent or invalid
    // key leaves the default in place.
    StationSettings settings;
    for (const NumberKey& number : kNumberKeys)
        settings.*number.Field =
            ReadNumber(number.Key, number.Low, number.High, settings.*number.Field);
    for (const SwitchKey& onOff : kSwitchKeys)
        settings.*onOff.Field = ReadNumber(onOff.Key, 0, 1, settings.*onOff.Field ? 1 : 0) == 1;
    for (const TextKey& text : kTextKeys)
        ReadKey(text.Key, settings.*text.Field);
    for (const LaneKey& lane : kLaneKeys)
        settings.*lane.Field = ReadLane(lane.Key);

    // The server's keys are read the same way, after the station's own keys.
    for (const NumberKey& number : kServerNumberKeys)
        settings.*number.Field =
            ReadNumber(number.Key, number.Low, number.High, settings.*number.Field);
    for (const TextKey& text : kServerTextKeys)
        ReadKey(text.Key, settings.*text.Field);
    return settings;
}

} // namespace tavo
