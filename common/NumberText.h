// Numbers as the settings file writes them: whole numbers, and amounts of money in 元 with at
// most one decimal (the 角), taken into whole fen.
#pragma once

#include <cstdint>

#include "common/GbkBytes.h"

namespace tavo {

// The whole number in decimal digits only, when it lies in [low, high]; false otherwise (value
// untouched). Leading zeros are allowed; signs, blanks inside and fractions are not.
bool ParseWholeNumber(GbkView text, std::int32_t low, std::int32_t high, std::int32_t& value);

// An amount in 元 with at most one decimal ("5", "5.", "2.5", "0.5", ".5" is not one), in fen,
// when it lies in [0, highFen]; false otherwise (fen untouched). Digits and one '.' only.
bool ParseYuanTenths(GbkView text, std::int64_t highFen, std::int64_t& fen);

// Fen as 元 with two decimals ("12.50"), as the index and the hidden edit write them.
GbkBytes YuanText(std::int64_t fen);

} // namespace tavo
