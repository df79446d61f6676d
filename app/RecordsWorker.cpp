// The records window's thread: day reading and picture decoding off the window thread.
#include "app/RecordsWorker.h"

#include <objbase.h>

#include <utility>

#include "common/ArchivePicture.h"
#include "common/GbkText.h"
#include "common/Win32Handles_win.h"
#include "common/tavoLogUnit.h"

namespace tavo {

RowPicture LoadRowPicture(IWICImagingFactory* factory, GbkView relativePath, SIZE box) {
    RowPicture result;
    Bytes bytes;
    switch (ReadArchivePictureFile(relativePath, ArchivePictureChecks{.JpgOnly = true}, bytes)) {
    case ArchivePictureRead::Read:
        break;
    case ArchivePictureRead::NotArchived:
    case ArchivePictureRead::NotPlainFile: // not asked for: the file is opened as it stands
        return result;
    case ArchivePictureRead::TooLarge:
        result.State = PictureState::TooLarge;
        return result;
    case ArchivePictureRead::Failed:
        result.State = PictureState::Gone;
        return result;
    }
    // Decoding fits the picture into `box`; a failed decode means the file was read but cannot be
    // shown. `factory` is null when the WIC factory could not be made in Run.
    result.State = DecodePicture(factory, bytes, box, result.Picture) ? PictureState::Shown
                                                                      : PictureState::Undecodable;
    return result;
}

RecordsWorker::RecordsWorker(HWND window, UINT readyMessage)
    : window_(window), readyMessage_(readyMessage), worker_(Utf8ToGbk("记录查询线程")) {}

// Ensures the thread has ended before the members it uses are destroyed.
RecordsWorker::~RecordsWorker() {
    Stop();
}

bool RecordsWorker::Start() {
    return worker_.Start([this] { Run(); });
}

void RecordsWorker::Stop() {
    {
        // Pending requests are cleared under the lock before the stop, so any not yet taken are
        // dropped rather than started.
        const auto lock = worker_.Lock();
        dayWanted_.reset();
        picturesWanted_.reset();
    }
    worker_.Stop();
}

void RecordsWorker::RequestDay(std::uint64_t generation, const LocalTime& day,
                               const CameraAddresses& addresses) {
    {
        const auto lock = worker_.Lock();
        // A newer day request replaces one the thread has not yet taken; one already being read
        // still finishes and is posted.
        dayWanted_ = DayRequest{generation, day, addresses};
    }
    // Wake comes after the lock is released, so the woken thread can take the lock at once.
    worker_.Wake();
}

void RecordsWorker::RequestPictures(PictureRequest request) {
    {
        const auto lock = worker_.Lock();
        picturesWanted_ = std::move(request);
    }
    worker_.Wake();
}

std::optional<DayResult> RecordsWorker::TakeDay() {
    const auto lock = worker_.Lock();
    // The slot is emptied as it is read, so each result is taken once and a second take returns
    // empty.
    return std::exchange(dayDone_, std::nullopt);
}

std::optional<PictureResult> RecordsWorker::TakePictures() {
    const auto lock = worker_.Lock();
    return std::exchange(picturesDone_, std::nullopt);
}

void RecordsWorker::GiveUp(const std::optional<DayRequest>& day,
                           const std::optional<PictureRequest>& pictures) {
    // The window waits for an answer: a day without rows, or pictures that cannot be shown.
    {
        const auto lock = worker_.Lock();
        // Run takes only one request per pass, so at most one of the two is set; a day is checked
        // first to match that order.
        if (day) {
            dayDone_ = DayResult{day->Generation, RecordsDay()};
        } else if (pictures) {
            PictureResult result;
            result.Generation = pictures->Generation;
            result.Full.State = result.CloseUp.State = PictureState::Undecodable;
            picturesDone_ = std::move(result);
        }
    }
    // The window is told even after a failure, so it stops waiting for this generation.
    Announce();
}

void RecordsWorker::Announce() {
    // Only a notice is posted; the window fetches the data with TakeDay or TakePictures.
    PostMessageW(window_, readyMessage_, 0, 0);
}

void RecordsWorker::Run() {
    // The COM apartment lives for the whole thread. Creation failure is logged only, and the loop
    // still runs with a null factory.
    const ComApartment apartment;
    ComPtr<IWICImagingFactory> factory;
    if (!apartment.Ok() ||
        FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.Receive()))))
        ErrorLog(Utf8ToGbk("记录查询无法使用图片解码（WIC）"));

    for (;;) {
        std::optional<DayRequest> day;
        std::optional<PictureRequest> pictures;
        {
            auto lock = worker_.Lock();
            // A false return ends the thread; the lock is held while the predicate is checked.
            if (!worker_.Wait(lock, [this] { return dayWanted_ || picturesWanted_; }))
                return;
            // A day first: the rows matter more than the pictures of a row.
            if (dayWanted_)
                day = std::exchange(dayWanted_, std::nullopt);
            else
                pictures = std::exchange(picturesWanted_, std::nullopt);
        }
        RunGuarded(
            [&] {
                if (day) {
                    // The read polls the stop request, so a long day read can end early on Stop.
                    DayResult result{day->Generation,
                                     ReadRecordsDay(day->Day, day->Addresses,
                                                    [this] { return worker_.StopRequested(); })};
                    // The lock is taken only to store the result; reading runs unlocked, so new
                    // requests can arrive meanwhile.
                    const auto lock = worker_.Lock();
                    dayDone_ = std::move(result);
                } else {
                    PictureResult result;
                    result.Generation = pictures->Generation;
                    result.Full =
                        LoadRowPicture(factory.Get(), pictures->FullPicturePath, pictures->FullBox);
                    result.CloseUp = LoadRowPicture(factory.Get(), pictures->CloseUpPicturePath,
                                                    pictures->CloseUpBox);
                    const auto lock = worker_.Lock();
                    picturesDone_ = std::move(result);
                }
                // Announce runs after the lock's scope has ended, so the lock is never held while
                // posting.
                Announce();
            },
            [&](const Raised& raised) {
                ErrorLog(raised.Standard ? Utf8ToGbk("记录查询出错：") + raised.What
                                         : Utf8ToGbk("记录查询出错"));
                // The same `day` or `pictures` that failed gets an empty answer.
                GiveUp(day, pictures);
            });
    }
}

} // namespace tavo
