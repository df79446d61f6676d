// The result slot queue.
#include "camera/ResultSlots.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace tavo {

namespace {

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

// A result's list (and the decision that points into it) let go; the holder keeps every list it
// handed out, so this never frees one.
void ForgetList(ResultArrival& arrival) {
    arrival.Decision.reset();
    arrival.List.reset();
    arrival.Gate.reset();
}

} // namespace

ResultSlots::ResultSlots() : slots_(AllocateSlots()) {}

TakenResult::TakenResult(TakenResult&& other) noexcept
    : TakenFields(other), slots_(other.slots_), slot_(other.slot_) {
    other.slot_ = -1;
    other.Result = nullptr;
}

TakenResult::~TakenResult() {
    if (slot_ >= 0)
        slots_->ReleaseSlot(slot_);
}

std::unique_ptr<ResultSlots::ResultSlot[], ResultSlots::SlotsRelease> ResultSlots::AllocateSlots() {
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

void ResultSlots::SlotsRelease::operator()(ResultSlot* slots) const {
    for (int i = 0; i < kSlotCount; ++i)
        slots[i].~ResultSlot();
    std::free(slots);
}

void ResultSlots::KeepLost(GbkView address, GbkView plate, const ResultArrival& arrival,
                           std::uint32_t ticket) {
    if (lostKept_ == kKeptLostResults)
        return;
    KeptLost& kept = lost_[lostKept_++];
    CopyText(kept.Result.Address, kResultIPSize, address);
    CopyText(kept.Result.Plate, kResultPlateSize, plate);
    kept.Result.Arrival = arrival;
    kept.Ticket = ticket;
}

void ResultSlots::KeepLostSlot(int slot) {
    const ResultSlot& lost = slots_[slot];
    KeepLost(AsGbk(TextUpToNul(lost.Result.ResultIP, kResultIPSize)),
             AsGbk(TextUpToNul(lost.Result.ResultPlate, kResultPlateSize)), lost.Arrival,
             lost.Ticket);
}

int ResultSlots::SlotForNewResult(const IncomingResult& incoming) {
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
    arrival.Decision = incoming.Decision;
    arrival.List = incoming.List;
    arrival.Gate = incoming.Gate;
    KeepLost(incoming.Address, incoming.Plate, arrival, 0);
    return -1;
}

std::uint32_t ResultSlots::StoreResult(const IncomingResult& incoming) {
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
    target.Arrival.Decision = incoming.Decision;
    target.Arrival.List = incoming.List;
    target.Arrival.Gate = incoming.Gate;
    // The ticket goes out as a message's lParam, where 0 means a message from outside.
    if (++lastTicket_ == 0)
        ++lastTicket_;
    target.Ticket = lastTicket_;
    anyStored_ = true;
    state_[slot] = SlotState::Waiting;
    waiting_[(waitingHead_ + waitingCount_) % kWaitingSlots] = slot;
    ++waitingCount_;
    // The latest result before gives up its list: it will not be taken again.
    if (latest_ != slot && state_[latest_] == SlotState::Free)
        ForgetList(slots_[latest_].Arrival);
    latest_ = slot;
    return target.Ticket;
}

int ResultSlots::RemoveWaiting(int place) {
    const int slot = waiting_[(waitingHead_ + place) % kWaitingSlots];
    // The younger waiting results move up one place; the order stays.
    for (int k = place; k + 1 < waitingCount_; ++k)
        waiting_[(waitingHead_ + k) % kWaitingSlots] =
            waiting_[(waitingHead_ + k + 1) % kWaitingSlots];
    --waitingCount_;
    return slot;
}

void ResultSlots::WithdrawResult(std::uint32_t ticket) {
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

void ResultSlots::NoteSends(std::uint32_t ticket, bool broadcast, bool serial) {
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

TakenResult ResultSlots::TakeWaitingResult() {
    std::lock_guard guard(lock_);
    TakenResult taken = TakeLostOnly();
    if (waitingCount_ > 0)
        HandOverSlot(RemoveWaiting(0), taken);
    return taken;
}

TakenResult ResultSlots::TakeResultForMessage(std::uint32_t ticket) {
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

TakenResult ResultSlots::TakeLostOnly() {
    TakenResult taken(*this);
    taken.LostResults = lostResults_;
    lostResults_ = 0;
    taken.UnannouncedResults = unannouncedResults_;
    unannouncedResults_ = 0;
    taken.LostKept = lostKept_;
    for (int i = 0; i < lostKept_; ++i)
        taken.Lost[i] = std::move(lost_[i].Result); // its list goes with it
    lostKept_ = 0;
    return taken;
}

void ResultSlots::HandOverSlot(int slot, TakenResult& taken) {
    state_[slot] = SlotState::Taken;
    taken.slot_ = slot;
    taken.Result = &slots_[slot].Result;
    taken.Arrival = slots_[slot].Arrival;
    taken.RefusedFullPictureLen = slots_[slot].RefusedFullPictureLen;
    taken.RefusedCloseUpLen = slots_[slot].RefusedCloseUpLen;
}

void ResultSlots::ReleaseSlot(int slot) {
    std::lock_guard guard(lock_);
    state_[slot] = SlotState::Free;
    // Only the latest result is ever taken again; the others let their list go now.
    if (slot != latest_)
        ForgetList(slots_[slot].Arrival);
}

const TPlateResult& ResultSlots::LatestResultUnlocked() const {
    return slots_[latest_].Result;
}

} // namespace tavo
