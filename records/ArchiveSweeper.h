// The archive sweep's own thread: a sweep shortly after start, then one every interval, and one
// at once when asked (after an archive write failed). It never calls the camera library and
// never touches the window; what it has to say goes to the logs. A sweep looks at a stop request
// before every deletion, so stopping takes no longer than one deletion, however large the
// archive. Whatever a sweep raises is one error-log line, and the thread goes on to the next.
#pragma once

#include <chrono>

#include "common/BackgroundWorker.h"
#include "records/ArchiveSweep.h"

namespace tavo {

class ArchiveSweeper {
public:
    // The first sweep runs `firstDelay` after Start, then one every `interval`.
    ArchiveSweeper(SweepRules rules, FreeSpaceFunction freeSpace,
                   std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval);
    ArchiveSweeper(const ArchiveSweeper&) = delete;
    ArchiveSweeper& operator=(const ArchiveSweeper&) = delete;
    // Stops the thread.
    ~ArchiveSweeper();

    // Starts the thread; false when it could not be started (written to the error log).
    bool Start();
    // Asks for a sweep at once; any thread. Requests made while one is pending count once.
    void RequestSweep();
    // Ends the thread, cutting short the sweep that may be running (at its next deletion); any
    // later request is ignored.
    void Stop();
    // Sweeps finished so far.
    int SweepsDone() const;

private:
    void Run();
    void SweepGuarded();

    const SweepRules rules_;
    const FreeSpaceFunction freeSpace_;
    const std::chrono::milliseconds firstDelay_;
    const std::chrono::milliseconds interval_;
    // Under the worker's lock.
    bool requested_ = false;
    int sweepsDone_ = 0;
    BackgroundWorker worker_;
};

} // namespace tavo
