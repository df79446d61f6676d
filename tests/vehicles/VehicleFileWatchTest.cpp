// When the vehicle list's file is read again: after a change that has settled for one look, once
// per change; and the stamp a file gives.
#include <gtest/gtest.h>

#include <vector>

#include "RecordsFixture.h"
#include "vehicles/VehicleFileWatch.h"

namespace tavo {
namespace {

TEST(VehicleFileWatchTest, AChangeIsReadOnceItHasSettledAndOncePerChange) {
    const FileStamp start{true, 100, 1};
    const FileStamp writing{true, 50, 2};
    const FileStamp saved{true, 120, 3};
    const FileStamp gone{};
    struct Look {
        FileStamp Now;
        bool Read;
    };
    // One look a second after a start that read `start`.
    const std::vector<Look> looks = {
        {start, false},   // nothing changed
        {start, false},   //
        {writing, false}, // changed: wait one look
        {saved, false},   // changed again while being written
        {saved, true},    // settled: read
        {saved, false},   // read already
        {gone, false},    // removed
        {gone, true},     // settled: read (the reading reports it missing)
        {gone, false},    // once per change
        {saved, false},   //
        {saved, true},    // back: read again
    };
    VehicleFileWatch watch;
    watch.NoteRead(start);
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const bool read = watch.ShouldRead(looks[i].Now);
        EXPECT_EQ(read, looks[i].Read) << "look " << i;
        if (read)
            watch.NoteRead(looks[i].Now);
    }
}

class FileStampTest : public RecordsTest {};

TEST_F(FileStampTest, SizeAndWriteTimeOfAFileAndNoneForAMissingOne) {
    const auto path = Host("bin\\Vehicles.csv");
    EXPECT_EQ(StampOfFile(path), FileStamp{});
    WriteHostFile(path, "abc");
    const FileStamp first = StampOfFile(path);
    EXPECT_TRUE(first.Exists);
    EXPECT_EQ(first.Size, 3u);
    WriteHostFile(path, "abcd");
    const FileStamp second = StampOfFile(path);
    EXPECT_EQ(second.Size, 4u);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace tavo
