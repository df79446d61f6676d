// The report (报表) read from the car park's database file, off the window thread: a connection
// of its own, read-only, beside the store's writer (the file is in WAL mode, so reading never
// stops the writer, and the writer never the reading beyond the busy timeout).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "parking/BoothTerms.h"

namespace tavo {

// The passages a reading lists at most: beyond, the earliest are kept and the reading says so.
constexpr std::size_t kMostReportPassages = 100'000;

// The days from `firstDate` to `lastDate` (yyyy-mm-dd, local, both included) as SumReport sums
// them, from every stay whose entry or exit read fell in them (by the reads' local times) and
// every payment made in them; and the passages: those stays whose plate or exit plate holds
// `platePart` (blanks around it left out, Latin letters in any case; empty: all), in the order of
// their first read, each with what its payments paid. At most kMostReportPassages passages, the
// earliest; `cut` (when given) tells whether more matched. Texts come back in GBK. False with the
// failure's text when the file cannot be opened or read, or the dates are not such dates in order.
bool ReadReportRange(const std::filesystem::path& db, const std::string& firstDate,
                     const std::string& lastDate, GbkView platePart, std::vector<ReportDay>& days,
                     std::vector<Passage>& passages, std::string& failure, bool* cut = nullptr);

} // namespace tavo
