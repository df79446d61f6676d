// The plate-result handling on the window thread.
#include "camera/PlateResultHandler.h"

#include <exception>
#include <string>
#include <utility>

#include "camera/CameraSet.h"
#include "camera/UnitVerizCamera.h"
#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "protocol/DisplayFrames.h"
#include "records/CaptureArchive.h"
#include "records/DecisionText.h"

namespace tavo {

namespace {

GbkBytes CameraName(const TVerizCamera& camera) {
    return Utf8ToGbk("摄像头") + DecimalText(camera.CameraId);
}

// What went wrong before the result reached the window thread.
void LogLinkTrouble(const TVerizCamera& camera, const TakenResult& taken) {
    for (int lost = 0; lost < taken.LostResults; ++lost)
        ErrorLog(CameraName(camera) + Utf8ToGbk(" 等待处理的识别结果已满，最早的一个被丢弃"));
    for (int lost = 0; lost < taken.UnannouncedResults; ++lost)
        ErrorLog(CameraName(camera) + Utf8ToGbk(" 的识别结果未能通知主窗口，被丢弃"));
    if (taken.RefusedFullPictureLen != 0)
        ErrorLog(CameraName(camera) + Utf8ToGbk(" 的全景图片过大（") +
                 DecimalText(taken.RefusedFullPictureLen) + Utf8ToGbk(" 字节），未存档"));
    if (taken.RefusedCloseUpLen != 0)
        ErrorLog(CameraName(camera) + Utf8ToGbk(" 的车牌图片过大（") +
                 DecimalText(taken.RefusedCloseUpLen) + Utf8ToGbk(" 字节），未存档"));
}

const unsigned char* PictureBytes(const char* area) {
    return reinterpret_cast<const unsigned char*>(area);
}

// Archives a result's pictures under its time of arrival, without sending anything: the result
// of a camera that is closed by now.
void ArchiveOnly(const TVerizCamera& camera, const TPlateResult& result, TResultRecord& record,
                 PlateResultWork& work) {
    const GbkView address = record.Address;
    const GbkView plate = record.Plate;
    bool written = true;
    if (result.CloseUpLen > 0)
        written &= SaveCaptureImage(PictureBytes(result.CloseUpPicture), result.CloseUpLen, address,
                                    plate, kPlateSuffixFlag, camera.InstanceTag, record.ReceivedAt,
                                    record.CloseUpPicturePath);
    if (result.FullPictureLen > 0)
        written &= SaveCaptureImage(PictureBytes(result.FullPicture), result.FullPictureLen,
                                    address, plate, kNoSuffixFlag, camera.InstanceTag,
                                    record.ReceivedAt, record.FullPicturePath);
    if (!written)
        work.ArchiveWriteFailed = true;
}

// Archives and sends one result; what became of it goes into the record, what is to be shown
// into the work.
void ArchiveAndSend(TVerizCamera& camera, const TPlateResult& result, TResultRecord& record,
                    PlateResultWork& work) {
    record.Online = camera.QueryOnline();
    if (!record.Online) {
        record.State = ResultState::Offline;
        return;
    }
    ArchiveOnly(camera, result, record, work);
    const GbkBytes shown = TrimText(record.Plate);
    if (shown.empty())
        return;
    work.Shown = PlateShown{shown, record.FullPicturePath, record.Decision};
    record.Command48 = camera.ShowPlateText(shown);
    record.Command98 = camera.SendDisplayCommand(shown, kDisplayCommand98, 1);
}

// The decision the callback made, with the listed vehicle's texts whole.
std::optional<RecordDecision> DecisionOf(const ResultArrival& arrival) {
    if (!arrival.Decision)
        return std::nullopt;
    RecordDecision decision;
    decision.Decision = arrival.Decision->Decision;
    const Vehicle* found = arrival.Decision->Found;
    if (found == nullptr || decision.Decision == VehicleDecision::Unknown) {
        decision.Category = UnlistedCategory();
        return decision;
    }
    if (decision.Decision == VehicleDecision::Suspect) {
        // Not taken for any listed vehicle: a 临时车 beside the 黑名单 plate it may be.
        decision.Category = UnlistedCategory();
        decision.ListedPlate = found->Plate;
        decision.Tolerant = true;
        return decision;
    }
    decision.Category = GbkBytes(CategoryName(found->Category));
    decision.Name = found->Name;
    decision.ListedPlate = found->Plate;
    decision.ValidTo = found->ValidTo;
    decision.Tolerant = arrival.Decision->Kind != MatchKind::Exact;
    return decision;
}

// The record of a result as it arrived; the handling fills in the rest.
TResultRecord ArrivedRecord(const TVerizCamera& camera, const char* address, const char* plate,
                            const ResultArrival& arrival) {
    TResultRecord record;
    record.Id = AsGbk(TextUpToNul(arrival.Id, kResultIdSize));
    record.CameraId = camera.CameraId;
    record.Address = AsGbk(TextUpToNul(address, kResultIPSize));
    record.Plate = AsGbk(TextUpToNul(plate, kResultPlateSize));
    record.ReceivedAt = arrival.ReceivedAt;
    record.Broadcast = arrival.Broadcast;
    record.Serial = arrival.Serial;
    record.Decision = DecisionOf(arrival);
    return record;
}

// Results lost before the window thread took them, recorded as dropped, oldest first.
void RecordLostResults(const TVerizCamera& camera, const TakenResult& taken,
                       PlateResultWork& work) {
    for (int i = 0; i < taken.LostKept; ++i) {
        const LostResult& lost = taken.Lost[i];
        TResultRecord record = ArrivedRecord(camera, lost.Address, lost.Plate, lost.Arrival);
        record.State = ResultState::Dropped;
        work.Records.push_back(std::move(record));
        work.Gates.push_back(lost.Arrival.Gate);
    }
}

// The error's own text goes into the line as its bytes are.
void LogHandlingError(std::string_view message) {
    try {
        ErrorLog(Utf8ToGbk("车牌自动识别报错！") + AsGbk(message));
    } catch (...) {
        // Not even the log line could be made; the window thread goes on.
    }
}

} // namespace

namespace {

// What becomes of a taken result: handled as a message asks, or recorded as dropped at the exit.
enum class TakenFate { Handle, Drop };

// Logs and records what a take handed over, and what becomes of its result.
void RecordTaken(TVerizCamera& camera, const TakenResult& taken, TakenFate fate,
                 PlateResultWork& work) {
    LogLinkTrouble(camera, taken);
    RecordLostResults(camera, taken, work);
    if (taken.Result == nullptr)
        return;
    work.ResultTaken = true;
    TResultRecord record =
        ArrivedRecord(camera, taken.Result->ResultIP, taken.Result->ResultPlate, taken.Arrival);
    if (fate == TakenFate::Drop) {
        ArchiveOnly(camera, *taken.Result, record, work);
        record.State = ResultState::Dropped;
    } else {
        ArchiveAndSend(camera, *taken.Result, record, work);
        if (taken.Again)
            record.State = ResultState::Again;
    }
    work.Records.push_back(std::move(record));
    work.Gates.push_back(taken.Arrival.Gate);
}

// Takes one result of the camera (or nothing) with `take` and records it; an error on the way
// ends the handling and goes to the error log.
template <typename Take>
PlateResultWork TakeAndRecord(const CameraSet& cameras, std::uintptr_t cameraId, TakenFate fate,
                              Take take) {
    PlateResultWork work;
    TVerizCamera* camera = cameras.FindById(cameraId);
    if (camera == nullptr)
        return work;
    try {
        const TakenResult taken = take(*camera);
        RecordTaken(*camera, taken, fate, work);
    } catch (const std::exception& error) {
        LogHandlingError(error.what());
    } catch (...) {
        LogHandlingError("unknown error");
    }
    return work;
}

} // namespace

PlateResultWork HandlePlateResult(const CameraSet& cameras, std::uintptr_t cameraId,
                                  std::intptr_t lParam) {
    return TakeAndRecord(cameras, cameraId, TakenFate::Handle, [lParam](TVerizCamera& camera) {
        return camera.TakeResultForMessage(static_cast<std::uint32_t>(lParam));
    });
}

PlateResultWork HandleWaitingResult(const CameraSet& cameras, std::uintptr_t cameraId) {
    return TakeAndRecord(cameras, cameraId, TakenFate::Handle,
                         [](TVerizCamera& camera) { return camera.TakeWaitingResult(); });
}

PlateResultWork DropWaitingResult(const CameraSet& cameras, std::uintptr_t cameraId) {
    return TakeAndRecord(cameras, cameraId, TakenFate::Drop,
                         [](TVerizCamera& camera) { return camera.TakeWaitingResult(); });
}

} // namespace tavo
