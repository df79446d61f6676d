// The instance lock: the named mutex "高清车牌识别" that one running station holds from its first
// step to its last, so that no two stations ever have the cameras open at once. A start that
// finds the lock held either raises the running station's window and ends, or, when the holder
// is on its way out (its window gone, its cameras being freed), waits for the lock and then runs
// as the first instance.
#pragma once

#include <windows.h>

#include <chrono>

#include "common/Win32Handles_win.h"

namespace tavo {

// How long a start waits for the holder's window or for the lock.
constexpr std::chrono::seconds kInstanceLockPatience{30};

class InstanceLock {
public:
    enum class Outcome {
        First,  // the lock is ours: run
        Raised, // another station runs; its window was raised: end
        Busy,   // the lock stayed held and no window came within the patience: end
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Released and closed: the process's last step.
    ~InstanceLock();

    // Takes the lock. When another process holds it, waits at most `patience` for whichever
    // comes first: the holder's main window (raised), or the lock (taken).
    Outcome Take(std::chrono::milliseconds patience);

private:
    UniqueHandle mutex_;
    bool held_ = false;
};

// Shows the running station's main window maximised and on top; false when there is none.
bool RaiseRunningInstance();

} // namespace tavo
