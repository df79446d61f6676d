// The recognition callback, on the vendor library's thread.
#include "camera/PlateCallback.h"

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

// An area for the plate's phrase list and the decision's phrases after it, with its NUL: a plate
// of 16 bytes has at most 16 phrases of at most 3 digits and a comma each.
constexpr std::size_t kPlatePhraseBytes = (kResultPlateSize - 1) * 4;
constexpr std::size_t kPhraseAreaSize = kPlatePhraseBytes + kMostDecisionPhraseBytes + 1;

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

void HandleResult(TVerizCamera& camera, const char* address, const char* plate,
                  const char* fullPicture, std::int32_t fullPictureLen, const char* closeUpPicture,
                  std::int32_t closeUpLen) {
    const LocalTime receivedAt = NowLocal();
    char id[kResultIdSize];
    StationResultIds().Next(UtcMillisecondsNow(), id);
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
    if (decision)
        AddDecisionPhrases(*platePhrases, *decision, camera.Vehicles.Greeting, phrases, spokenSize);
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
