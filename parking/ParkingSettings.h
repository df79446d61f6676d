// The car park's settings, keys of [STATION] in bin\FormLayout.ini, read once at start. Without
// `Parking=1` nothing of the car park runs.
//
// | key             | default | range     | meaning                                              |
// |-----------------|---------|-----------|------------------------------------------------------|
// | Parking         | 0       | 0..1      | 1 pairs entries and exits                            |
// | FreeStayMinutes | 15      | 0..1440   | a stay this long or shorter pays nothing             |
// | FirstMinutes    | 60      | 1..1440   | the first period                                     |
// | FirstFee        | 5       | 0..9999.9 | its fee in 元, at most one decimal (the 角)          |
// | NextMinutes     | 60      | 1..1440   | each further period, begun                           |
// | NextFee         | 2       | 0..9999.9 | its fee                                              |
// | DayCap          | 0       | 0..9999.9 | the most a 24-hour day of the stay costs; 0 no cap   |
// | Spaces          | 0       | 0..100000 | spaces for the cars that pay; 0 not counted          |
// | RepeatSeconds   | 30      | 0..600    | the same plate by the same camera within this time   |
// |                 |         |           | is a repeat; 0 off                                   |
// | NoEntryFee      | FirstFee| 0..9999.9 | what the guard charges an exit with no entry found   |
//
// Anything else is the default and one error-log line, as for every setting.
#pragma once

#include <cstdint>
#include <functional>

#include "common/Bytes.h"
#include "common/VehicleTerms.h"
#include "parking/Tariff.h"

namespace tavo {

struct ParkingSettings {
    bool Parking = false;
    Tariff Fees;
    std::int32_t Spaces = 0;
    std::int32_t RepeatSeconds = 30;
    std::int64_t NoEntryFeeFen = 500; // FirstFee's when the key is absent
};

// Gives the stored value of a [STATION] key when it is there (records/StationSettings.h's
// ReadStationKey at the station, a table in the tests).
using StationKeyReader = std::function<bool(GbkView key, GbkBytes& value)>;

// Reads the car park's keys. A value out of its range or of the wrong form is written to the
// error log and taken as its default.
ParkingSettings ReadParkingSettings(const StationKeyReader& read);

// The car park needs one camera on an `in` lane and one on an `out` lane (LeftLane, RightLane).
// With Parking on and the lanes otherwise, one error-log line and Parking is turned off; false
// then. True when Parking is off or the lanes fit.
bool CheckParkingLanes(ParkingSettings& settings, Lane left, Lane right);

} // namespace tavo
