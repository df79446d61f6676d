// Recognition ids: the UTC moment, the sequence and the run, in a fixed area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ResultId.h"

namespace tavo {
namespace {

std::string Next(ResultIds& ids, std::int64_t utcMilliseconds) {
    char id[kResultIdSize];
    ids.Next(utcMilliseconds, id);
    // The id comes back NUL-terminated in a kResultIdSize buffer, so it converts straight to a
    // string.
    return id;
}

TEST(ResultIds, NameTheUtcMomentAndSortInTheOrderTheyWereMade) {
    ResultIds ids(0x1a2b3c4d);
    // 2024-03-05 06:07:09.123 UTC.
    const std::int64_t moment = 1709618829123;
    EXPECT_EQ(Next(ids, moment), "20240305T060709123Z-00000001-1a2b3c4d");
    // The sequence keeps counting even when the moment goes back, here to the epoch start with
    // sequence 2.
    EXPECT_EQ(Next(ids, 0), "19700101T000000000Z-00000002-1a2b3c4d");

    ResultIds run(7);
    std::vector<std::string> made;
    for (const std::int64_t at : {moment, moment, moment + 1, moment + 999, moment + 86400000})
        made.push_back(Next(run, at));
    // The fixed-width time comes first and the sequence next, so byte order is making order; equal
    // moments differ only by sequence.
    EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
    EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
    // The fifth id, one day (86400000 ms) after the first; run 7 is printed as eight hex digits.
    EXPECT_EQ(made.back(), "20240306T060709123Z-00000005-00000007");
}

TEST(ResultIds, MomentsOutsideTheFourDigitYearsKeepTheFormat) {
    ResultIds ids(0xffffffff);
    // A moment before the epoch clamps to its start, and INT64_MAX clamps to the last millisecond
    // of 9999.
    EXPECT_EQ(Next(ids, -1), "19700101T000000000Z-00000001-ffffffff");
    EXPECT_EQ(Next(ids, INT64_MAX), "99991231T235959999Z-00000002-ffffffff");
    for (const std::int64_t at : {INT64_MIN, std::int64_t{0}, INT64_MAX})
        EXPECT_EQ(Next(ids, at).size(), kResultIdSize - 1) << at;
}

// The two cameras' callbacks may make ids at the same moment on two threads.
TEST(ResultIds, IdsMadeOnSeveralThreadsAtOnceAreAllDifferent) {
    ResultIds ids(1);
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&ids, &made, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(Next(ids, 1709618829123));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& some : made)
        all.insert(some.begin(), some.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    // 4 × 2000 = 8000 ids come from one shared counter, so the largest sequence is 00008000 in
    // decimal.
    EXPECT_EQ(*all.rbegin(), "20240305T060709123Z-00008000-00000001");
}

} // namespace
} // namespace tavo
