// Camera objects. A TVerizCamera stands for one camera position: its connection through the
// vendor library, the operations that send to the camera, and the results the library delivers
// for it, which wait in its result slots until the window thread takes them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "camera/ResultSlots.h"
#include "camera/ice_ipcsdk.h"
#include "common/Bytes.h"
#include "common/VehicleTerms.h"
#include "parking/ParkingRules.h"
#include "parking/RepeatRule.h"
#include "vehicles/VehicleListHolder.h"

namespace tavo {

// Posted to a camera's NotifyWindow for each result; wParam = CameraId, lParam = the result's
// ticket (never 0). Another program may post it with lParam 0: that asks for the oldest waiting
// result, or for the latest one again.
constexpr std::uint32_t WM_PLATE_RESULT = 0x405;

// What a camera's recognition callback needs of the vehicle list: the list in use and the rules
// of the decision. Set on the window thread before the camera is opened, read by the callback.
struct CameraVehicleRules {
    VehicleListHolder* Holder = nullptr; // null: the list is off
    bool Tolerant = true;
    std::int32_t RemindDays = 7;
    Lane Greeting = Lane::None; // the lane this camera watches
};

// What a camera's recognition callback needs of the car park: the cars inside (kept and replaced
// by the window thread), the settings, the lane this camera watches, the 储值车's balances and the
// exits the guard has settled (both also replaced by the window thread). Set on the window thread
// before the camera is opened, read by the callback.
struct CameraParkingRules {
    CarsInsideHolder* Inside = nullptr; // null: the car park is off
    ParkingSettings Settings;
    Lane Side = Lane::None;
    StoredBalancesHolder* Balances = nullptr; // null: no 储值车 pays from a balance
    SettledStaysHolder* Settled = nullptr;    // null: a repeat says what its first read said
};

class TVerizCamera {
public:
    // Results that can wait for the window thread; one more slot is the one it is handling.
    static constexpr int kWaitingSlots = ResultSlots::kWaitingSlots;

    // `onPlate` is the callback the camera registers with the library when it is opened.
    explicit TVerizCamera(ICE_IPCSDK_OnPlate onPlate);
    TVerizCamera(const TVerizCamera&) = delete;
    TVerizCamera& operator=(const TVerizCamera&) = delete;
    // Closes the camera first.
    ~TVerizCamera();

    // true when the camera was opened and its live video goes to videoWindow. An open camera is
    // closed first; a camera without a number (CameraId 0) is not opened. The address reaches
    // the library exactly as given. Window thread.
    bool OpenCamera(GbkView address, std::uintptr_t videoWindow);
    // Closes the library handle, if any; the camera is then offline. Waiting results stay.
    // Window thread.
    void CloseCamera();
    // true when the camera is open and the library reports it online; IsOnline says the same
    // until the next query or close. Window thread.
    bool QueryOnline();
    // The answer of the last QueryOnline; false before the first, and after a close.
    bool IsOnline() const;

    // Each send returns true exactly when the library reports success, and false without a
    // library call when the camera is not open.
    // The text's GBK bytes as they stand to the serial port: no frame, no CRC.
    bool SendSerial(GbkView text);
    // The text in a command-48 frame with mode 1.
    bool ShowPlateText(GbkView text);
    // The text in a command-48 or command-98 frame; any other command sends nothing (false).
    bool SendDisplayCommand(GbkView text, std::int32_t command, std::int32_t mode);
    // The phrase number list the camera speaks for a text.
    GbkBytes TextToPhraseList(GbkView text) const;
    // Has the camera speak a phrase number list.
    bool PlayPhrases(const GbkBytes& phrases);
    // The same for a list the caller built in an area of its own (no allocation), ended by a NUL
    // as the library takes it.
    bool PlayPhraseArea(const char* phrases);

    // The camera's results (see ResultSlots): stored, withdrawn and noted on the library thread,
    // taken on the window thread.
    std::uint32_t StoreResult(const IncomingResult& incoming) {
        return results_.StoreResult(incoming);
    }
    void WithdrawResult(std::uint32_t ticket) { results_.WithdrawResult(ticket); }
    void NoteSends(std::uint32_t ticket, bool broadcast, bool serial) {
        results_.NoteSends(ticket, broadcast, serial);
    }
    TakenResult TakeWaitingResult() { return results_.TakeWaitingResult(); }
    TakenResult TakeResultForMessage(std::uint32_t ticket) {
        return results_.TakeResultForMessage(ticket);
    }
    const TPlateResult& LatestResultUnlocked() const { return results_.LatestResultUnlocked(); }

    // The library handle (0 when closed), as the library thread may read it while the window
    // thread opens or closes the camera.
    ICE_HANDLE CurrentHandle() const;

    std::int32_t CameraId = 0;
    GbkBytes InstanceTag;
    std::uintptr_t NotifyWindow = 0;
    // The vehicle list, when it is on.
    CameraVehicleRules Vehicles;
    // The car park, when it is on.
    CameraParkingRules Parking;

    // Library thread: runs f with this camera's repeat rule under a lock of its own, which only
    // the callback takes (never the window thread). f must not allocate.
    template <typename F> auto WithRepeatRule(F f) {
        std::lock_guard guard(repeatLock_);
        return f(repeat_);
    }

private:
    // The bytes to the serial port: a frame, or a text's bytes.
    bool SendSerialBytes(std::string_view bytes);

    ICE_IPCSDK_OnPlate onPlate_;
    ResultSlots results_;
    // The car park's repeat rule: the camera's last read, in fixed areas.
    std::mutex repeatLock_;
    RepeatRule repeat_;
    // Guards the handle and the state against the library thread's reads.
    mutable std::mutex lock_;
    // Written on the window thread only, under the lock.
    ICE_HANDLE sdkHandle_ = 0;
    bool online_ = false;
};

} // namespace tavo
