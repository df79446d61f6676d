// The texts a read at the car park's gates makes, from its record's RecordParking: the index's four
// columns (停车, 入场编号, 停车分钟, 应收; the amount in 元 with two decimals, common/NumberText's
// YuanText) and the hidden edit 1004's text. ASCII throughout (the ids, words and numbers are).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/Bytes.h"
#include "records/ResultRecord.h"

namespace tavo {

// The index's car park columns: the outcome's word, the entry read's id (a repeat's: the first
// read's), the minutes and the due in 元 (both only for a read that closed a stay; a repeat's:
// the first read's). Four empty fields for none.
std::array<GbkBytes, 4> ParkingIndexFields(const std::optional<RecordParking>& parking);

// The fourth hidden edit's text (id 1004): "<停车>,<entry id>,<minutes>,<due 元 0.00>", as the
// index's four columns.
GbkBytes ParkingEditText(const RecordParking& parking);

} // namespace tavo
