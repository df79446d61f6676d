// The archive sweep's thread.
#include "records/ArchiveSweeper.h"

#include "common/Clock.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

ArchiveSweeper::ArchiveSweeper(SweepRules rules, FreeSpaceFunction freeSpace,
                               std::chrono::milliseconds firstDelay,
                               std::chrono::milliseconds interval)
    : rules_(rules), freeSpace_(std::move(freeSpace)), firstDelay_(firstDelay), interval_(interval),
      worker_(Utf8ToGbk("存档清理线程")) {}

ArchiveSweeper::~ArchiveSweeper() {
    Stop();
}

bool ArchiveSweeper::Start() {
    // Run executes on the worker's thread and the lambda captures this, so the sweeper must not be
    // destroyed while that thread still runs; the destructor calls Stop before any member is
    // destroyed.
    return worker_.Start([this] { Run(); });
}

void ArchiveSweeper::RequestSweep() {
    {
        const auto lock = worker_.Lock();
        requested_ = true;
    }
    // Wake comes after the lock's scope ends, so the woken thread can take the lock at once. A
    // second request made before Run clears requested_ finds it already true, so both requests
    // lead to a single sweep.
    worker_.Wake();
}

void ArchiveSweeper::Stop() {
    worker_.Stop();
}

int ArchiveSweeper::SweepsDone() const {
    const auto lock = worker_.Lock();
    return sweepsDone_;
}

void ArchiveSweeper::SweepGuarded() {
    // Nothing may end the thread: what a sweep raises is one line, and the next sweep comes.
    RunGuarded(
        [this] {
            SweepArchive(rules_, NowLocal(), freeSpace_,
                         [this] { return worker_.StopRequested(); });
        },
        [](const Raised& raised) { ErrorLog(Utf8ToGbk("存档清理出错：") + raised.What); });
}

void ArchiveSweeper::Run() {
    // The steady clock keeps the schedule fixed when the wall clock is set back or forward.
    auto due = std::chrono::steady_clock::now() + firstDelay_;
    auto lock = worker_.Lock();
    for (;;) {
        // A false return ends the thread. Any other return runs one sweep, whether the due time
        // came or requested_ was set.
        if (!worker_.WaitUntil(lock, due, [this] { return requested_; }))
            return;
        // The flag is cleared before the sweep, so a request that arrives during the sweep brings
        // one more sweep right after it.
        requested_ = false;
        // The lock is released for the sweep, so RequestSweep and SweepsDone do not wait for a
        // whole sweep.
        lock.unlock();
        SweepGuarded();
        // The next due time counts from the end of the sweep: with a 60-minute interval and a
        // 5-minute sweep, two sweeps start 65 minutes apart.
        due = std::chrono::steady_clock::now() + interval_;
        lock.lock();
        // The count changes under the lock, because SweepsDone reads it from other threads.
        ++sweepsDone_;
    }
}

} // namespace tavo
