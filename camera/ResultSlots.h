// The result slot queue of one camera: the results the library delivers wait in fixed slots until
// the window thread takes them, oldest first or by the ticket of their message; what gives way
// or cannot be announced is kept as lost for the next take. The library thread stores, the
// window thread takes; a lock guards the slots, and storing allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/ResultId.h"
#include "parking/ParkingRules.h"
#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListHolder.h"

namespace tavo {

constexpr std::size_t kResultIPSize = 33;     // 32 bytes of text and the NUL
constexpr std::size_t kResultPlateSize = 17;  // 16 bytes of text and the NUL
constexpr std::size_t kPictureSize = 1048577; // one byte more than 1 MiB

// One recognition result in fixed areas. Texts are GBK and NUL-terminated.
struct TPlateResult {
    char ResultIP[kResultIPSize];
    char ResultPlate[kResultPlateSize];
    char FullPicture[kPictureSize];
    std::int32_t FullPictureLen;
    char CloseUpPicture[kPictureSize];
    std::int32_t CloseUpLen;
};

// A result as the callback hands it over, already fitted to the areas: texts of at most 32 and
// 16 bytes, pictures of at most kPictureSize bytes. A picture that did not fit arrives empty,
// with the count the library gave in its Refused field.
struct IncomingResult {
    GbkView Address;
    GbkView Plate;
    std::string_view FullPicture;
    std::string_view CloseUpPicture;
    std::int32_t RefusedFullPictureLen = 0;
    std::int32_t RefusedCloseUpLen = 0;
    // When the callback received the result, and the id it gave it there.
    LocalTime ReceivedAt;
    GbkView Id;
    // The vehicle list's decision for the plate, made in the callback (none when the list is
    // off or the plate is empty), and the list it was made in, which its vehicle belongs to.
    std::optional<PlateDecision> Decision;
    VehicleListSnapshot List;
    // With the car park on: what the callback decided at the gate (and spoke), with the cars
    // inside it decided with.
    std::optional<GateDecision> Gate;
};

// What the station knows of a result besides its texts and pictures, kept with it wherever it
// goes (waiting, taken, lost). Fixed areas, so that keeping it allocates nothing.
struct ResultArrival {
    char Id[kResultIdSize]; // the recognition's id, NUL-terminated
    LocalTime ReceivedAt;
    // The callback's voice and serial sends; empty when they had not been made.
    std::optional<bool> Broadcast;
    std::optional<bool> Serial;
    // The callback's decision and the list that holds its vehicle (see IncomingResult). The list
    // goes wherever the result goes and is let go on the window thread with it; a slot written
    // anew on the library thread only drops a count of a list the holder still keeps, never the
    // last.
    std::optional<PlateDecision> Decision;
    VehicleListSnapshot List;
    // The callback's step at the car park's gate and the cars inside it was decided with, kept
    // and let go as the list is (the holder keeps every snapshot it handed out).
    std::optional<GateDecision> Gate;
};

// A result that was lost before the window thread took it (it gave way to a newer one while the
// waiting results were full, or no message could announce it), kept so that the window thread
// can record it. Fixed areas, so that keeping it allocates nothing.
struct LostResult {
    char Address[kResultIPSize];
    char Plate[kResultPlateSize];
    ResultArrival Arrival;
};

// Lost results kept between two takes; those beyond are only counted.
constexpr int kKeptLostResults = 16;

class ResultSlots;

// What a take hands to the window thread. One struct, so that a TakenResult moves it whole.
struct TakenFields {
    // Null when no result was taken.
    const TPlateResult* Result = nullptr;
    // The taken result's id, time of arrival and sends (those the callback had made by then).
    ResultArrival Arrival{};
    // True when the result was handled before and is taken once more at another program's
    // request; its refused pictures were reported the first time.
    bool Again = false;
    // Counts of pictures of this result that were too long for their areas (0 = none).
    std::int32_t RefusedFullPictureLen = 0;
    std::int32_t RefusedCloseUpLen = 0;
    // Results of this camera that were replaced while waiting, since the last take.
    int LostResults = 0;
    // Results of this camera withdrawn because the window could not be told of them, since the
    // last take.
    int UnannouncedResults = 0;
    // The first LostKept of those lost and withdrawn results, oldest first.
    int LostKept = 0;
    std::array<LostResult, kKeptLostResults> Lost{};
};

// A result of a camera, held for the window thread until this goes out of scope; the callback
// never writes a slot while it is held.
class TakenResult : public TakenFields {
public:
    TakenResult(TakenResult&& other) noexcept;
    TakenResult& operator=(TakenResult&&) = delete;
    ~TakenResult();

private:
    friend class ResultSlots;
    explicit TakenResult(ResultSlots& slots) : slots_(&slots) {}
    ResultSlots* slots_;
    int slot_ = -1;
};

class ResultSlots {
public:
    // Results that can wait for the window thread; one more slot is the one it is handling.
    static constexpr int kWaitingSlots = 4;

    ResultSlots();
    ResultSlots(const ResultSlots&) = delete;
    ResultSlots& operator=(const ResultSlots&) = delete;

    // Library thread: stores a result as the newest waiting one. When all slots wait, the oldest
    // waiting result gives way and is counted as lost. Copies only; allocates nothing. Returns
    // the result's ticket, which its message carries and WithdrawResult names (0 when it was not
    // stored; never 0 otherwise).
    std::uint32_t StoreResult(const IncomingResult& incoming);
    // Library thread: the window could not be told of the result with this ticket, so no
    // message will come for it. Left waiting, it would make every later message take the result
    // before its own; so it is withdrawn, if it still waits, and counted as unannounced.
    void WithdrawResult(std::uint32_t ticket);
    // Library thread: what became of the voice and serial sends of the result with this ticket,
    // kept with it wherever it is by now (waiting, taken or lost). Allocates nothing.
    void NoteSends(std::uint32_t ticket, bool broadcast, bool serial);
    // Window thread: takes the oldest waiting result.
    TakenResult TakeWaitingResult();
    // Window thread, for one WM_PLATE_RESULT whose lParam is `ticket`. A message of ours (a
    // ticket) takes exactly its own result, or nothing when that result is no longer waiting
    // (it gave way, was withdrawn, or a message from outside took it). A message from another
    // program (ticket 0) takes the oldest waiting result, or, when none waits, the latest result
    // once more (Again), so that it has the camera's current result handled again; nothing
    // while that one is being handled.
    TakenResult TakeResultForMessage(std::uint32_t ticket);

    // The latest result stored (zero-filled before the first), read without the lock: the
    // library thread rewrites it, so only a test that knows no callback can run reads it.
    const TPlateResult& LatestResultUnlocked() const;

private:
    friend class TakenResult;

    static constexpr int kSlotCount = kWaitingSlots + 1;
    enum class SlotState : std::uint8_t { Free, Waiting, Taken };
    struct ResultSlot {
        TPlateResult Result;
        ResultArrival Arrival;
        std::int32_t RefusedFullPictureLen;
        std::int32_t RefusedCloseUpLen;
        std::uint32_t Ticket;
    };
    struct KeptLost {
        LostResult Result;
        std::uint32_t Ticket;
    };

    int SlotForNewResult(const IncomingResult& incoming);
    // Under the lock: a take that hands over what was lost since the last one, and no result yet.
    TakenResult TakeLostOnly();
    // Under the lock: the waiting result at this place of the queue (0 = oldest) leaves it.
    int RemoveWaiting(int place);
    // Under the lock: the slot becomes taken and its result goes to taken.
    void HandOverSlot(int slot, TakenResult& taken);
    void ReleaseSlot(int slot);
    // Under the lock: keeps a lost result for the next take, when there is room.
    void KeepLost(GbkView address, GbkView plate, const ResultArrival& arrival,
                  std::uint32_t ticket);
    void KeepLostSlot(int slot);

    mutable std::mutex lock_;
    struct SlotsRelease {
        void operator()(ResultSlot* slots) const;
    };
    // The slots take over 10 MiB; their storage comes zero-filled from calloc, which hands a
    // block this large over as fresh pages of the system, untouched: the pages are paid for as
    // results fill them, not by the start, which would otherwise wait for all of it to be
    // written with zeros.
    static std::unique_ptr<ResultSlot[], SlotsRelease> AllocateSlots();
    std::unique_ptr<ResultSlot[], SlotsRelease> slots_;
    std::array<SlotState, kSlotCount> state_{};
    std::array<int, kWaitingSlots> waiting_{}; // slot numbers, oldest first from waitingHead_
    int waitingHead_ = 0;
    int waitingCount_ = 0;
    int latest_ = 0;
    int lostResults_ = 0;
    int unannouncedResults_ = 0;
    int lostKept_ = 0;
    std::array<KeptLost, kKeptLostResults> lost_{};
    std::uint32_t lastTicket_ = 0;
    bool anyStored_ = false;
};

} // namespace tavo
