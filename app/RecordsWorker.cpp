// The records window's thread: day reading and picture decoding off the window thread.
#include "app/RecordsWorker.h"

#include <objbase.h>

#include <exception>
#include <system_error>
#include <utility>

#include "common/ArchivePicture.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/Win32Handles_win.h"
#include "common/tavoLogUnit.h"

namespace tavo {

RowPicture LoadRowPicture(IWICImagingFactory* factory, GbkView relativePath, SIZE box) {
    RowPicture result;
    if (!IsOpenableArchivePicture(relativePath))
        return result;
    Bytes bytes;
    switch (ReadHostFileUpTo(ProgramPath(relativePath), kMaxPictureBytes, bytes)) {
    case BoundedRead::Read:
        break;
    case BoundedRead::TooLarge:
        result.State = PictureState::TooLarge;
        return result;
    case BoundedRead::Failed:
        result.State = PictureState::Gone;
        return result;
    }
    result.State = DecodePicture(factory, bytes, box, result.Picture) ? PictureState::Shown
                                                                      : PictureState::Undecodable;
    return result;
}

RecordsWorker::RecordsWorker(HWND window, UINT readyMessage)
    : window_(window), readyMessage_(readyMessage) {}

RecordsWorker::~RecordsWorker() {
    Stop();
}

bool RecordsWorker::Start() {
    if (thread_.joinable())
        return true;
    try {
        stopping_ = false;
        thread_ = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error& error) {
        ErrorLog(Utf8ToGbk("记录查询线程无法启动：") + AsGbk(error.what()));
        return false;
    }
}

void RecordsWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dayWanted_.reset();
        picturesWanted_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void RecordsWorker::RequestDay(std::uint64_t generation, const LocalTime& day,
                               const CameraAddresses& addresses) {
    {
        std::lock_guard lock(mutex_);
        dayWanted_ = DayRequest{generation, day, addresses};
    }
    wake_.notify_all();
}

void RecordsWorker::RequestPictures(PictureRequest request) {
    {
        std::lock_guard lock(mutex_);
        picturesWanted_ = std::move(request);
    }
    wake_.notify_all();
}

std::optional<DayResult> RecordsWorker::TakeDay() {
    std::lock_guard lock(mutex_);
    return std::exchange(dayDone_, std::nullopt);
}

std::optional<PictureResult> RecordsWorker::TakePictures() {
    std::lock_guard lock(mutex_);
    return std::exchange(picturesDone_, std::nullopt);
}

void RecordsWorker::GiveUp(const std::optional<DayRequest>& day,
                           const std::optional<PictureRequest>& pictures) {
    // The window waits for an answer: a day without rows, or pictures that cannot be shown.
    {
        std::lock_guard lock(mutex_);
        if (day) {
            dayDone_ = DayResult{day->Generation, RecordsDay()};
        } else if (pictures) {
            PictureResult result;
            result.Generation = pictures->Generation;
            result.Full.State = result.CloseUp.State = PictureState::Undecodable;
            picturesDone_ = std::move(result);
        }
    }
    Announce();
}

void RecordsWorker::Announce() {
    PostMessageW(window_, readyMessage_, 0, 0);
}

void RecordsWorker::Run() {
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
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || dayWanted_ || picturesWanted_; });
            if (stopping_)
                return;
            // A day first: the rows matter more than the pictures of a row.
            if (dayWanted_)
                day = std::exchange(dayWanted_, std::nullopt);
            else
                pictures = std::exchange(picturesWanted_, std::nullopt);
        }
        try {
            if (day) {
                DayResult result{day->Generation, ReadRecordsDay(day->Day, day->Addresses, [this] {
                                     return stopping_.load();
                                 })};
                std::lock_guard lock(mutex_);
                dayDone_ = std::move(result);
            } else {
                PictureResult result;
                result.Generation = pictures->Generation;
                result.Full =
                    LoadRowPicture(factory.Get(), pictures->FullPicturePath, pictures->FullBox);
                result.CloseUp = LoadRowPicture(factory.Get(), pictures->CloseUpPicturePath,
                                                pictures->CloseUpBox);
                std::lock_guard lock(mutex_);
                picturesDone_ = std::move(result);
            }
            Announce();
        } catch (const std::exception& error) {
            ErrorLog(Utf8ToGbk("记录查询出错：") + AsGbk(error.what()));
            GiveUp(day, pictures);
        } catch (...) {
            ErrorLog(Utf8ToGbk("记录查询出错"));
            GiveUp(day, pictures);
        }
    }
}

} // namespace tavo
