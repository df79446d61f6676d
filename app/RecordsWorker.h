// The records window's own thread: it reads a day's rows and decodes the pictures of the chosen
// row, so that the window thread (which also handles the cameras' results) never waits for the
// disk or a decoder. The window asks for a day or for pictures; a newer request of a kind
// replaces one not yet started. Each result is kept for the window to take, and the window is
// told of it by a posted message (no data rides on the message, so nothing is lost or leaked
// when the window is gone).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "app/PictureDecoder.h"
#include "common/BackgroundWorker.h"
#include "common/Bytes.h"
#include "common/Clock.h"
#include "records/RecordsDay.h"

namespace tavo {

// What became of one picture of a row.
enum class PictureState : std::uint8_t {
    NotArchived, // the row has no path for it, or one that is no picture of the archive
    TooLarge,    // larger than kMaxPictureBytes: not read
    Gone,        // the file is not there (or cannot be read)
    Undecodable, // the file is there, but it is no picture that can be shown
    Shown,
};

struct RowPicture {
    PictureState State = PictureState::NotArchived;
    DecodedPicture Picture; // with State Shown
};

struct PictureRequest {
    std::uint64_t Generation = 0; // the window's count of selections, to drop stale results
    GbkBytes FullPicturePath;     // relative to the program folder; empty when none
    GbkBytes CloseUpPicturePath;
    SIZE FullBox{};
    SIZE CloseUpBox{};
};

struct PictureResult {
    std::uint64_t Generation = 0;
    RowPicture Full;
    RowPicture CloseUp;
};

struct DayResult {
    std::uint64_t Generation = 0;
    RecordsDay Day;
};

class RecordsWorker {
public:
    // Results are announced by posting `readyMessage` to the window.
    RecordsWorker(HWND window, UINT readyMessage);
    RecordsWorker(const RecordsWorker&) = delete;
    RecordsWorker& operator=(const RecordsWorker&) = delete;
    ~RecordsWorker();

    // Starts the thread; false (one error-log line) when it cannot be started.
    bool Start();
    // Asks the thread to stop and waits for it: at once between items; a day being read ends at
    // its next index line (or 64 KiB) or archive name, a picture being read is finished first.
    // Requests not started are dropped.
    void Stop();

    void RequestDay(std::uint64_t generation, const LocalTime& day,
                    const CameraAddresses& addresses);
    void RequestPictures(PictureRequest request);

    // The latest result of each kind, once; empty when none came since the last take.
    std::optional<DayResult> TakeDay();
    std::optional<PictureResult> TakePictures();

private:
    struct DayRequest {
        std::uint64_t Generation = 0;
        LocalTime Day;
        CameraAddresses Addresses;
    };

    void Run();
    // After an item failed: the answer that the window is waiting for, empty.
    void GiveUp(const std::optional<DayRequest>& day,
                const std::optional<PictureRequest>& pictures);
    void Announce();

    const HWND window_;
    const UINT readyMessage_;
    // Under the worker's lock.
    std::optional<DayRequest> dayWanted_;
    std::optional<PictureRequest> picturesWanted_;
    std::optional<DayResult> dayDone_;
    std::optional<PictureResult> picturesDone_;
    BackgroundWorker worker_;
};

// One picture of a row: read with full sharing and decoded to fit the box, when its path is one
// the records window may open (IsOpenableArchivePicture) and the file is not too large.
RowPicture LoadRowPicture(IWICImagingFactory* factory, GbkView relativePath, SIZE box);

} // namespace tavo
