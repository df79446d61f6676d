// The station's own settings beyond the two camera addresses: section [STATION] of
// bin\FormLayout.ini, read once at start through the settings store. Every key is optional, and
// an absent key keeps the station as it was without it. The station never writes this section.
//
// | key                | default | range            | meaning                                   |
// |--------------------|---------|------------------|-------------------------------------------|
// | KeepDays           | 0       | 0..36500         | days of archive and daily logs kept; 0 all |
// | MinFreeMB          | 0       | 0..16777216      | free space the archive sweep keeps; 0 off  |
// | CameraCheckSeconds | 0       | 0..86400         | camera watch interval; 0 off               |
// | RecognitionIndex   | 0       | 0..1             | 1 writes the daily recognition index       |
// | UploadUrl          | empty   | text             | where each event is posted; empty off      |
// | UploadToken        | empty   | text             | bearer token sent with each event          |
// | UploadPictures     | 0       | 0..1             | 1 sends the two pictures with each event   |
// | UploadKeep         | 10000   | 1..1000000       | most events kept waiting for the server    |
// | VehicleList        | 0       | 0..1             | 1 decides each plate by the vehicle list   |
// | VehicleTolerance   | 1       | 0..1             | 1 also matches look-alikes and a province  |
// | RemindDays         | 7       | 0..365           | days before the end date that remind       |
// | LeftLane           | empty   | in, out          | the left camera's lane: its greeting       |
// | RightLane          | empty   | in, out          | the right camera's lane: its greeting      |
//
// The site's server beyond the event feed:
//
// | key                | default | range            | meaning                                   |
// |--------------------|---------|------------------|-------------------------------------------|
// | VehicleListUrl     | empty   | text             | where the list is fetched; empty off       |
// | VehicleListSeconds | 300     | 30..86400        | seconds between two fetches of the list    |
// | HeartbeatUrl       | empty   | text             | where the heartbeat is posted; empty off   |
// | HeartbeatSeconds   | 60      | 10..3600         | seconds between two heartbeats             |
#pragma once

#include <cstdint>
#include <string_view>

#include "common/Bytes.h"
#include "common/NumberText.h"
#include "common/VehicleTerms.h"

namespace tavo {

// The section's name in the settings file.
constexpr GbkView kStationSection = "STATION";

struct StationSettings {
    std::int32_t KeepDays = 0;
    std::int32_t MinFreeMB = 0;
    std::int32_t CameraCheckSeconds = 0;
    bool RecognitionIndex = false;
    GbkBytes UploadUrl;
    GbkBytes UploadToken;
    bool UploadPictures = false;
    std::int32_t UploadKeep = 10000;
    bool VehicleList = false;
    bool VehicleTolerance = true;
    std::int32_t RemindDays = 7;
    Lane LeftLane = Lane::None;
    Lane RightLane = Lane::None;

    // The site's server beyond the event feed.
    GbkBytes VehicleListUrl;
    std::int32_t VehicleListSeconds = 300;
    GbkBytes HeartbeatUrl;
    std::int32_t HeartbeatSeconds = 60;
};

// Reads every key of the section once. A number that is not a whole number in its range, and a
// lane that is neither empty nor `in` nor `out`, is written to the error log and taken as its
// default. Texts are taken trimmed, as the store
// gives them. Throws only what the settings store throws.
StationSettings ReadStationSettings();

// The stored value of a key of the section, trimmed, when the key is there (the settings of
// other parts, the car park's, are read through it). Throws only what the settings store throws.
bool ReadStationKey(GbkView key, GbkBytes& value);

} // namespace tavo
