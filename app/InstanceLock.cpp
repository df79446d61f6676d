// The instance lock and the raising of the running station.
#include "app/InstanceLock.h"

#include "app/UFrmMain_tavoCamera.h"
#include "app/WinText.h"
#include "common/StationName.h"

namespace tavo {

namespace {

// How often a waiting start looks for the holder's window.
constexpr DWORD kLookEveryMs = 50;

} // namespace

bool RaiseRunningInstance() {
    const HWND running =
        FindWindowW(kMainWindowClass, WideText(Utf8ToGbk(kMainWindowCaption)).c_str());
    if (!running)
        return false;
    ShowWindow(running, SW_MINIMIZE);
    ShowWindow(running, SW_SHOWMAXIMIZED);
    BringWindowToTop(running);
    return true;
}

InstanceLock::~InstanceLock() {
    if (held_)
        ReleaseMutex(mutex_.Get());
}

InstanceLock::Outcome InstanceLock::Take(std::chrono::milliseconds patience) {
    mutex_.Reset(CreateMutexW(nullptr, TRUE, WideText(Utf8ToGbk(kStationName)).c_str()));
    if (!mutex_)
        return Outcome::Busy;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        held_ = true;
        return Outcome::First;
    }
    // Held by another station: it is starting (its window comes soon) or ending (its window has
    // gone, the lock follows once its cameras are freed).
    const auto end = std::chrono::steady_clock::now() + patience;
    do {
        if (RaiseRunningInstance())
            return Outcome::Raised;
        // An abandoned lock (its holder ended without letting go) is ours as well.
        const DWORD waited = WaitForSingleObject(mutex_.Get(), kLookEveryMs);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            held_ = true;
            return Outcome::First;
        }
    } while (std::chrono::steady_clock::now() < end);
    return Outcome::Busy;
}

} // namespace tavo
