// Camera objects: connection, sends, result slots; and the camera set.
#include "camera/UnitVerizCamera.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <thread>

#include "camera/IceLibrary.h"
#include "camera/PlateCallback.h"
#include "camera/tavoToolUnit.h"
#include "protocol/DisplayFrames.h"
#include "protocol/ICESDK.h"

namespace tavo {

TVerizCamera* Camera3 = nullptr;
TVerizCamera* Camera13 = nullptr;

namespace {

// Guards the two set references against the library thread's search while the window thread
// creates or frees the set.
std::mutex& CameraSetLock() {
    static std::mutex lock;
    return lock;
}

// The cameras of the set, Camera3's first; Camera3 and Camera13 point at them. FreeCameras
// destroys them; the holder itself is never destroyed, so that a set still standing when the
// process ends is not closed from a static destructor while the library may still call back.
std::array<std::unique_ptr<TVerizCamera>, 2>& OwnedCameras() {
    static auto* cameras = new std::array<std::unique_ptr<TVerizCamera>, 2>;
    return *cameras;
}

// Copies a text of at most size - 1 bytes into a fixed area and ends it with a NUL.
void CopyText(char* area, std::size_t size, GbkView text) {
    const std::size_t length = text.size() < size ? text.size() : size - 1;
    if (length > 0)
        std::memcpy(area, text.data(), length);
    area[length] = '\0';
}

// Copies a picture that fits its area; gives the stored count. The buffer keeps its old bytes
// beyond it.
std::int32_t CopyPicture(char* area, std::string_view picture) {
    if (picture.empty() || picture.size() > kPictureSize)
        return 0;
    std::memcpy(area, picture.data(), picture.size());
    return static_cast<std::int32_t>(picture.size());
}

} // namespace

TakenResult::TakenResult(TakenResult&& other) noexcept
    : TakenFields(other), camera_(other.camera_), slot_(other.slot_) {
    other.slot_ = -1;
    other.Result = nullptr;
}

TakenResult::~TakenResult() {
    if (slot_ >= 0)
        camera_->ReleaseSlot(slot_);
}

std::unique_ptr<TVerizCamera::ResultSlot[], TVerizCamera::SlotsRelease>
TVerizCamera::AllocateSlots() {
    void* storage = std::calloc(kSlotCount, sizeof(ResultSlot));
    if (!storage)
        throw std::bad_alloc();
    auto* slots = static_cast<ResultSlot*>(storage);
    // Default-initialised in place: the result areas keep calloc's zero bytes untouched; the
    // members with constructors of their own are set.
    for (int i = 0; i < kSlotCount; ++i)
        new (&slots[i]) ResultSlot;
    return std::unique_ptr<ResultSlot[], SlotsRelease>(slots);
}

void TVerizCamera::SlotsRelease::operator()(ResultSlot* slots) const {
    for (int i = 0; i < kSlotCount; ++i)
        slots[i].~ResultSlot();
    std::free(slots);
}

TVerizCamera::TVerizCamera() : slots_(AllocateSlots()) {}

TVerizCamera::~TVerizCamera() {
    CloseCamera();
}

bool TVerizCamera::OpenCamera(GbkView address, std::uintptr_t videoWindow) {
    if (sdkHandle_ != 0)
        CloseCamera();
    if (CameraId == 0)
        return false;
    // Not under the lock: the library may deliver a result before OpenPreview returns.
    const GbkBytes text(address);
    const ICE_HANDLE handle = IceOpenPreview(text.c_str(), videoWindow, OnPlateResult, this);
    std::lock_guard guard(lock_);
    sdkHandle_ = handle;
    return handle != 0;
}

void TVerizCamera::CloseCamera() {
    if (sdkHandle_ == 0)
        return;
    // Not under the lock: Close waits for a running callback, which takes the lock.
    IceClose(sdkHandle_);
    std::lock_guard guard(lock_);
    sdkHandle_ = 0;
    online_ = false;
}

bool TVerizCamera::QueryOnline() {
    // The window thread is the only writer, so it reads the handle without the lock.
    const bool online = sdkHandle_ != 0 && IceGetStatus(sdkHandle_);
    std::lock_guard guard(lock_);
    online_ = online;
    return online;
}

bool TVerizCamera::IsOnline() const {
    std::lock_guard guard(lock_);
    return online_;
}

ICE_HANDLE TVerizCamera::CurrentHandle() const {
    std::lock_guard guard(lock_);
    return sdkHandle_;
}

bool TVerizCamera::SendSerial(GbkView text) {
    return SendSerialBytes(text.bytes());
}

bool TVerizCamera::SendSerialBytes(std::string_view bytes) {
    const ICE_HANDLE handle = CurrentHandle();
    if (handle == 0 ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    return IceTransSerialPort(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

bool TVerizCamera::ShowPlateText(GbkView text) {
    return SendDisplayCommand(text, kDisplayCommand48, 1);
}

bool TVerizCamera::SendDisplayCommand(GbkView text, std::int32_t command, std::int32_t mode) {
    if (CurrentHandle() == 0)
        return false;
    switch (command) {
    case kDisplayCommand48:
        return SendSerialBytes(BuildCommand48Frame(text, mode));
    case kDisplayCommand98:
        return SendSerialBytes(BuildCommand98Frame(text, mode));
    default:
        return false;
    }
}

GbkBytes TVerizCamera::TextToPhraseList(GbkView text) const {
    return ConvertTextToPhrases(text);
}

bool TVerizCamera::PlayPhrases(const GbkBytes& phrases) {
    const ICE_HANDLE handle = CurrentHandle();
    if (handle == 0)
        return false;
    return IceBroadcastGroup(handle, phrases.c_str());
}

void TVerizCamera::KeepLost(GbkView address, GbkView plate, const ResultArrival& arrival,
                            std::uint32_t ticket) {
    if (lostKept_ == kKeptLostResults)
        return;
    KeptLost& kept = lost_[lostKept_++];
    CopyText(kept.Result.Address, kResultIPSize, address);
    CopyText(kept.Result.Plate, kResultPlateSize, plate);
    kept.Result.Arrival = arrival;
    kept.Ticket = ticket;
}

void TVerizCamera::KeepLostSlot(int slot) {
    const ResultSlot& lost = slots_[slot];
    KeepLost(AsGbk(TextUpToNul(lost.Result.ResultIP, kResultIPSize)),
             AsGbk(TextUpToNul(lost.Result.ResultPlate, kResultPlateSize)), lost.Arrival,
             lost.Ticket);
}

int TVerizCamera::SlotForNewResult(const IncomingResult& incoming) {
    if (waitingCount_ == kWaitingSlots) {
        // All slots wait: the oldest gives way. Its message will find it gone.
        const int oldest = RemoveWaiting(0);
        ++lostResults_;
        KeepLostSlot(oldest);
        return oldest;
    }
    // At most three wait and one is taken, so one of the five slots is free.
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (state_[slot] == SlotState::Free)
            return slot;
    ++lostResults_;
    ResultArrival arrival{};
    CopyText(arrival.Id, kResultIdSize, incoming.Id);
    arrival.ReceivedAt = incoming.ReceivedAt;
    KeepLost(incoming.Address, incoming.Plate, arrival, 0);
    return -1;
}

std::uint32_t TVerizCamera::StoreResult(const IncomingResult& incoming) {
    std::lock_guard guard(lock_);
    const int slot = SlotForNewResult(incoming);
    if (slot < 0)
        return 0;
    ResultSlot& target = slots_[slot];
    CopyText(target.Result.ResultIP, kResultIPSize, incoming.Address);
    CopyText(target.Result.ResultPlate, kResultPlateSize, incoming.Plate);
    target.Result.FullPictureLen = CopyPicture(target.Result.FullPicture, incoming.FullPicture);
    target.Result.CloseUpLen = CopyPicture(target.Result.CloseUpPicture, incoming.CloseUpPicture);
    target.RefusedFullPictureLen = incoming.RefusedFullPictureLen;
    target.RefusedCloseUpLen = incoming.RefusedCloseUpLen;
    target.Arrival = ResultArrival{};
    CopyText(target.Arrival.Id, kResultIdSize, incoming.Id);
    target.Arrival.ReceivedAt = incoming.ReceivedAt;
    // The ticket goes out as a message's lParam, where 0 means a message from outside.
    if (++lastTicket_ == 0)
        ++lastTicket_;
    target.Ticket = lastTicket_;
    anyStored_ = true;
    state_[slot] = SlotState::Waiting;
    waiting_[(waitingHead_ + waitingCount_) % kWaitingSlots] = slot;
    ++waitingCount_;
    latest_ = slot;
    return target.Ticket;
}

int TVerizCamera::RemoveWaiting(int place) {
    const int slot = waiting_[(waitingHead_ + place) % kWaitingSlots];
    // The younger waiting results move up one place; the order stays.
    for (int k = place; k + 1 < waitingCount_; ++k)
        waiting_[(waitingHead_ + k) % kWaitingSlots] =
            waiting_[(waitingHead_ + k + 1) % kWaitingSlots];
    --waitingCount_;
    return slot;
}

void TVerizCamera::WithdrawResult(std::uint32_t ticket) {
    std::lock_guard guard(lock_);
    for (int i = 0; i < waitingCount_; ++i) {
        if (slots_[waiting_[(waitingHead_ + i) % kWaitingSlots]].Ticket != ticket)
            continue;
        const int slot = RemoveWaiting(i);
        state_[slot] = SlotState::Free;
        ++unannouncedResults_;
        KeepLostSlot(slot);
        return;
    }
}

void TVerizCamera::NoteSends(std::uint32_t ticket, bool broadcast, bool serial) {
    if (ticket == 0)
        return;
    std::lock_guard guard(lock_);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ResultSlot& result = slots_[slot];
        if (state_[slot] != SlotState::Free && result.Ticket == ticket) {
            result.Arrival.Broadcast = broadcast;
            result.Arrival.Serial = serial;
            return;
        }
    }
    for (int i = 0; i < lostKept_; ++i) {
        if (lost_[i].Ticket == ticket) {
            lost_[i].Result.Arrival.Broadcast = broadcast;
            lost_[i].Result.Arrival.Serial = serial;
            return;
        }
    }
}

TakenResult TVerizCamera::TakeWaitingResult() {
    std::lock_guard guard(lock_);
    TakenResult taken = TakeLostOnly();
    if (waitingCount_ > 0)
        HandOverSlot(RemoveWaiting(0), taken);
    return taken;
}

TakenResult TVerizCamera::TakeResultForMessage(std::uint32_t ticket) {
    std::lock_guard guard(lock_);
    TakenResult taken = TakeLostOnly();
    if (ticket != 0) {
        for (int i = 0; i < waitingCount_; ++i)
            if (slots_[waiting_[(waitingHead_ + i) % kWaitingSlots]].Ticket == ticket) {
                HandOverSlot(RemoveWaiting(i), taken);
                break;
            }
        return taken;
    }
    if (waitingCount_ > 0) {
        HandOverSlot(RemoveWaiting(0), taken);
        return taken;
    }
    // The latest result once more, unless there is none yet or it is being handled right now.
    if (!anyStored_ || state_[latest_] != SlotState::Free)
        return taken;
    HandOverSlot(latest_, taken);
    taken.Again = true;
    taken.RefusedFullPictureLen = 0;
    taken.RefusedCloseUpLen = 0;
    return taken;
}

TakenResult TVerizCamera::TakeLostOnly() {
    TakenResult taken(*this);
    taken.LostResults = lostResults_;
    lostResults_ = 0;
    taken.UnannouncedResults = unannouncedResults_;
    unannouncedResults_ = 0;
    taken.LostKept = lostKept_;
    for (int i = 0; i < lostKept_; ++i)
        taken.Lost[i] = lost_[i].Result;
    lostKept_ = 0;
    return taken;
}

void TVerizCamera::HandOverSlot(int slot, TakenResult& taken) {
    state_[slot] = SlotState::Taken;
    taken.slot_ = slot;
    taken.Result = &slots_[slot].Result;
    taken.Arrival = slots_[slot].Arrival;
    taken.RefusedFullPictureLen = slots_[slot].RefusedFullPictureLen;
    taken.RefusedCloseUpLen = slots_[slot].RefusedCloseUpLen;
}

void TVerizCamera::ReleaseSlot(int slot) {
    std::lock_guard guard(lock_);
    state_[slot] = SlotState::Free;
}

const TPlateResult& TVerizCamera::LatestResultUnlocked() const {
    return slots_[latest_].Result;
}

void CreateCameras() {
    // Made here, so that the callback's first id allocates nothing.
    StationResultIds();
    IceInit();
    auto left = std::make_unique<TVerizCamera>();
    auto right = std::make_unique<TVerizCamera>();
    {
        std::lock_guard guard(CameraSetLock());
        Camera3 = left.get();
        Camera13 = right.get();
        OwnedCameras()[0] = std::move(left);
        OwnedCameras()[1] = std::move(right);
    }
    Camera3->CameraId = kLeftCameraId;
    Camera3->InstanceTag = TimeStampText();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Camera13->CameraId = kRightCameraId;
    Camera13->InstanceTag = TimeStampText();
}

void FreeCameras() {
    if (!OwnedCameras()[0] && !OwnedCameras()[1])
        return;
    // Each reference is cleared before its object goes, so that a callback arriving meanwhile
    // finds no camera; the destructor's close waits for one that is running.
    TVerizCamera** references[] = {&Camera3, &Camera13};
    for (std::size_t i = 0; i < std::size(references); ++i) {
        std::unique_ptr<TVerizCamera> camera;
        {
            std::lock_guard guard(CameraSetLock());
            camera = std::move(OwnedCameras()[i]);
            *references[i] = nullptr;
        }
        camera.reset();
    }
    IceFini();
}

CameraSetLifetime::~CameraSetLifetime() {
    try {
        FreeCameras();
    } catch (...) {
        // The library's end is the last step of the set; nothing is left to undo.
    }
}

TVerizCamera* FindCameraByObject(const void* param) {
    std::lock_guard guard(CameraSetLock());
    TVerizCamera* found = nullptr;
    for (TVerizCamera* camera : {Camera3, Camera13})
        if (camera != nullptr && camera == param)
            found = camera;
    return found;
}

const CameraSide* SideOfCamera(std::int32_t cameraId) {
    switch (cameraId) {
    case kLeftCameraId:
        return &kLeftSide;
    case kRightCameraId:
        return &kRightSide;
    default:
        return nullptr;
    }
}

ResultIds& StationResultIds() {
    // Never destroyed: a callback may still make an id while the process ends.
    static auto* ids = new ResultIds(RandomRunNumber());
    return *ids;
}

TVerizCamera* FindCameraById(std::uintptr_t cameraId) {
    TVerizCamera* found = nullptr;
    for (TVerizCamera* camera : {Camera3, Camera13})
        if (camera != nullptr && static_cast<std::uintptr_t>(camera->CameraId) == cameraId)
            found = camera;
    return found;
}

} // namespace tavo
