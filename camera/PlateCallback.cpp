// The recognition callback, on the vendor library's thread.
#include "camera/PlateCallback.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

#include "camera/CameraRegistry.h"
#include "camera/MessagePoster.h"
#include "camera/UnitVerizCamera.h"
#include "common/Bytes.h"
#include "common/Clock.h"
#include "common/ResultId.h"
#include "protocol/ICESDK.h"
#include "protocol/ParkingAnnouncement.h"
#include "protocol/VehicleAnnouncement.h"

namespace tavo {

// The callback's type must be the one the library calls.
static_assert(std::is_same_v<decltype(&OnPlateResult), ICE_IPCSDK_OnPlate>);

namespace {

struct Picture {
    std::string_view Data;
    std::int32_t Refused = 0;
};

// A null picture or a negative count is an empty picture; one longer than its area is refused
// and remembered by its count, so the window thread can report it.
Picture FitPicture(const char* bytes, std::int32_t count) {
    if (bytes == nullptr || count <= 0)
        return {};
    if (static_cast<std::size_t>(count) > kPictureSize)
        return {{}, count};
    return {std::string_view(bytes, static_cast<std::size_t>(count)), 0};
}

// An area for the plate's phrase list and the decision's phrases (or the car park's, which hold
// them) after it, with its NUL: a plate of 16 bytes has at most 16 phrases of at most 3 digits
// and a comma each.
constexpr std::size_t kPlatePhraseBytes = (kResultPlateSize - 1) * 4;
constexpr std::size_t kPhraseAreaSize = kPlatePhraseBytes + kMostParkingPhraseBytes + 1;

// The decision for the plate by the list in use on the day it arrived; none when the list is off
// or the plate is empty. Allocates nothing.
std::optional<PlateDecision> DecideArrival(const CameraVehicleRules& rules, GbkView plate,
                                           const LocalTime& receivedAt, VehicleListSnapshot& list) {
    if (rules.Holder == nullptr)
        return std::nullopt;
    list = rules.Holder->Current();
    const CalendarDate today{receivedAt.year, receivedAt.month, receivedAt.day};
    return DecidePlate(*list, plate, today, rules.Tolerant, rules.RemindDays);
}

// After the plate's phrases (the area's first `platePhrases` bytes), "," and the decision's. False
// when they do not fit (the plate's phrases are then spoken alone).
bool AddDecisionPhrases(std::size_t platePhrases, const PlateDecision& decision, Lane greeting,
                        char (&area)[kPhraseAreaSize], std::size_t& size) {
    PhraseListWriter writer(area, kPhraseAreaSize - 1, platePhrases);
    SpokenDecision spoken;
    spoken.Decision = decision.Decision;
    spoken.Greeting = greeting;
    if (decision.Found != nullptr) {
        spoken.Category = decision.Found->Category;
        if (decision.Found->ValidTo)
            spoken.ValidTo = *decision.Found->ValidTo;
    }
    if (!AppendDecisionPhrases(writer, spoken))
        return false;
    size = writer.Size();
    return true;
}

SpokenDecision SpokenOf(const std::optional<PlateDecision>& decision, Lane greeting) {
    SpokenDecision spoken;
    spoken.Greeting = greeting;
    if (!decision)
        return spoken; // without the list every car is a 临时车: unknown
    spoken.Decision = decision->Decision;
    if (decision->Found != nullptr) {
        spoken.Category = decision->Found->Category;
        if (decision->Found->ValidTo)
            spoken.ValidTo = *decision->Found->ValidTo;
    }
    return spoken;
}

// The read at the gate as the car park's rules take it. A plate that does not normalise has an
// empty key: nothing is decided for it.
GateRead ReadAtGate(const CameraParkingRules& rules, GbkView plate,
                    const std::optional<PlateDecision>& decision, std::int64_t utcMilliseconds) {
    GateRead read;
    read.Side = rules.Side;
    if (!NormalisePlate(plate, read.Key))
        read.Key = PlateKey{};
    read.UtcMilliseconds = utcMilliseconds;
    if (!decision)
        return read; // unknown: a 临时车
    read.Decision = decision->Decision;
    const Vehicle* found = decision->Found;
    // A suspect is no listed car: it pays as a 临时车, and its stay is found tolerantly.
    if (found != nullptr && decision->Decision != VehicleDecision::Suspect &&
        decision->Decision != VehicleDecision::Unknown) {
        read.Category = found->Category;
        read.Blacklisted = found->Category == VehicleCategory::Blacklist;
        if (!NormalisePlate(found->Plate, read.ListedKey))
            read.ListedKey = PlateKey{};
    }
    return read;
}

// The car park's decision for a read: a repeat of the camera's last read carries the first one's
// columns (and wishes a good journey when its exit is settled); otherwise the step with the cars
// inside and the balances now, noted as the camera's last read. The snapshots taken here are only
// let go here: their holders keep them, so none is freed on this thread.
// Allocates nothing; the camera's repeat lock is the callback's own.
GateDecision DecideAtGate(TVerizCamera& camera, const GateRead& read,
                          const char (&id)[kResultIdSize], VehicleDecision decision) {
    const CameraParkingRules& rules = camera.Parking;
    GateDecision gate;
    gate.Read = read;
    camera.WithRepeatRule([&](RepeatRule& repeat) {
        if (repeat.IsRepeat(read.Key, read.UtcMilliseconds, rules.Settings.RepeatSeconds)) {
            repeat.NoteRepeat(read.UtcMilliseconds);
            gate.Repeat = true;
            gate.FirstId = repeat.FirstId();
            gate.First = repeat.FirstColumns();
            gate.Step.Outcome = ParkingOutcome::Repeat;
            SettledStaysSnapshot settled;
            if (rules.Settled != nullptr)
                settled = rules.Settled->Current();
            gate.Voice = RepeatVoice(gate.First, gate.FirstId, settled.get());
            return;
        }
        gate.Inside = rules.Inside->Current();
        StoredBalancesSnapshot balances;
        if (rules.Balances != nullptr)
            balances = rules.Balances->Current();
        gate.Step = DecideGate(read, *gate.Inside, rules.Settings, balances.get());
        gate.Voice = VoiceFor(gate.Step, decision);
        if (read.Key.Size == 0)
            return;
        ReadId readId{};
        std::copy(std::begin(id), std::end(id), readId.begin());
        repeat.NoteFirst(read.Key, read.UtcMilliseconds, readId, ColumnsOf(gate.Step, gate.Voice));
    });
    return gate;
}

// After the plate's phrases, "," and the car park's: the decision's as its voice says, with the
// stay's time and fee. False when they do not fit (the plate's phrases are then spoken alone).
bool AddParkingPhrases(std::size_t platePhrases, const GateDecision& gate,
                       const SpokenDecision& decision, char (&area)[kPhraseAreaSize],
                       std::size_t& size) {
    PhraseListWriter writer(area, kPhraseAreaSize - 1, platePhrases);
    SpokenParking spoken;
    spoken.Voice = gate.Voice;
    spoken.Decision = decision;
    spoken.Minutes = gate.Repeat ? gate.First.Minutes : gate.Step.Minutes;
    spoken.DueFen = gate.Repeat ? gate.First.DueFen : gate.Step.DueFen;
    spoken.FromBalanceFen = gate.Repeat ? gate.First.FromBalanceFen : gate.Step.FromBalanceFen;
    spoken.BalanceLeftFen = gate.Repeat ? gate.First.BalanceLeftFen : gate.Step.BalanceLeftFen;
    if (!AppendParkingPhrases(writer, spoken))
        return false;
    size = writer.Size();
    return true;
}

void HandleResult(TVerizCamera& camera, const char* address, const char* plate,
                  const char* fullPicture, std::int32_t fullPictureLen, const char* closeUpPicture,
                  std::int32_t closeUpLen) {
    const LocalTime receivedAt = NowLocal();
    const std::int64_t utcMilliseconds = UtcMillisecondsNow();
    char id[kResultIdSize];
    StationResultIds().Next(utcMilliseconds, id);
    // Texts are cut at their areas; a text never is read past them.
    const GbkView plateText = AsGbk(TextUpToNul(plate, kResultPlateSize - 1));
    // The plate's phrase list, then the decision's phrases after it, in an area of the callback's
    // own, ended by a NUL as the library takes it: a plate of its area's 16 bytes always fits.
    char phrases[kPhraseAreaSize];
    const std::optional<std::size_t> platePhrases =
        WriteTextPhrases(plateText, phrases, kPlatePhraseBytes);
    if (!platePhrases)
        return;
    std::size_t spokenSize = *platePhrases;
    VehicleListSnapshot list;
    const std::optional<PlateDecision> decision =
        DecideArrival(camera.Vehicles, plateText, receivedAt, list);
    std::optional<GateDecision> gate;
    if (camera.Parking.Inside != nullptr) {
        const GateRead read = ReadAtGate(camera.Parking, plateText, decision, utcMilliseconds);
        gate = DecideAtGate(camera, read, id, read.Decision);
        // An empty plate is announced as without the car park: by the plate alone.
        if (decision || read.Key.Size > 0)
            AddParkingPhrases(*platePhrases, *gate, SpokenOf(decision, camera.Parking.Side),
                              phrases, spokenSize);
    } else if (decision) {
        AddDecisionPhrases(*platePhrases, *decision, camera.Vehicles.Greeting, phrases, spokenSize);
    }
    phrases[spokenSize] = '\0';

    const Picture full = FitPicture(fullPicture, fullPictureLen);
    const Picture closeUp = FitPicture(closeUpPicture, closeUpLen);
    IncomingResult incoming;
    incoming.Address = AsGbk(TextUpToNul(address, kResultIPSize - 1));
    incoming.Plate = plateText;
    incoming.FullPicture = full.Data;
    incoming.CloseUpPicture = closeUp.Data;
    incoming.RefusedFullPictureLen = full.Refused;
    incoming.RefusedCloseUpLen = closeUp.Refused;
    incoming.ReceivedAt = receivedAt;
    incoming.Id = AsGbk(std::string_view(id));
    incoming.Decision = decision;
    incoming.List = std::move(list);
    incoming.Gate = std::move(gate);
    const std::uint32_t ticket = camera.StoreResult(incoming);

    // The camera's answer; failures stop nothing, and the post goes out regardless. What became
    // of the two sends is kept with the result for its record.
    const bool broadcast = camera.PlayPhraseArea(phrases);
    const bool serial = camera.SendSerial(plateText);
    camera.NoteSends(ticket, broadcast, serial);
    // The message names its result by the ticket. A result that found no slot has none: it is
    // kept as lost and recorded at the next take, and a message with lParam 0 would be taken for
    // another program's request.
    if (ticket == 0)
        return;
    if (!PostWindowMessage(camera.NotifyWindow, WM_PLATE_RESULT,
                           static_cast<std::uintptr_t>(camera.CameraId),
                           static_cast<std::intptr_t>(ticket)))
        camera.WithdrawResult(ticket); // no message will take it
}

} // namespace

ResultIds& StationResultIds() {
    // Never destroyed: a callback may still make an id while the process ends.
    static auto* ids = new ResultIds(RandomRunNumber());
    return *ids;
}

void ICE_CALLBACK OnPlateResult(void* param, const char* address, const char* plate,
                                const char* /*plateColor*/, const char* fullPicture,
                                int32_t fullPictureLen, const char* closeUpPicture,
                                int32_t closeUpLen, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                uintptr_t, uintptr_t, uintptr_t) {
    try {
        TVerizCamera* camera = FindCameraByObject(param);
        if (camera == nullptr)
            return;
        HandleResult(*camera, address, plate, fullPicture, fullPictureLen, closeUpPicture,
                     closeUpLen);
    } catch (...) {
        // The library's thread must not see an error; the result is dropped.
    }
}

} // namespace tavo
