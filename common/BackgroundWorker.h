// The station's background threads (the archive sweep, the event sender, the records window's
// reader) are each one BackgroundWorker: its owner starts it, asks it to stop and waits for it; the
// thread waits on the worker's lock and condition for its owner's requests, and each stop wakes
// every such wait. A thread that cannot be started is one error-log line that names it.
//
// RunGuarded runs one round or item of a thread's body: what the round raises, a standard
// exception or anything else, is handed to the caller, who writes its own line about it, and the
// thread goes on with the next round.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "common/GbkBytes.h"

namespace tavo {

class BackgroundWorker {
public:
    // Makes the thread that runs `run`; throws std::system_error when it cannot (tests give one
    // that always throws).
    using Launcher = std::function<std::thread(std::function<void()> run)>;
    static std::thread LaunchThread(std::function<void()> run);

    // `part` names the thread in its start failure's line ("存档清理线程", GBK).
    explicit BackgroundWorker(GbkBytes part, Launcher launch = LaunchThread);
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;
    // Stops the thread.
    ~BackgroundWorker();

    // Owner: runs `run` on a new thread, with no stop asked. True when it runs (or already ran and
    // was not stopped); false when it could not be started: one error-log line, "<part>无法启动："
    // and what the system said.
    bool Start(std::function<void()> run);
    // Any thread, not holding Lock(): asks the thread to stop and wakes its waits. The thread's
    // own work looks at StopRequested where it can be cut short.
    void RequestStop();
    // Owner: waits for the thread to end; nothing when it does not run.
    void Join();
    // Owner: RequestStop, then Join. Harmless when not started or already stopped.
    void Stop();
    // Any thread, without the lock.
    bool StopRequested() const;

    // The lock over what the owner and the thread share (requests, results, counts).
    std::unique_lock<std::mutex> Lock() const;
    // Wakes the thread's waits; called after a change made under Lock().
    void Wake();
    // The thread, holding `lock` (from Lock()): waits until `ready()` or a stop is asked; false
    // when a stop is asked.
    template <class Ready> bool Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        wake_.wait(lock, [&] { return stopping_ || ready(); });
        return !stopping_;
    }
    // As Wait, also returning (true) when `deadline` passes.
    template <class Clock, class Duration, class Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock,
                   std::chrono::time_point<Clock, Duration> deadline, Ready ready) {
        wake_.wait_until(lock, deadline, [&] { return stopping_ || ready(); });
        return !stopping_;
    }

private:
    const GbkBytes part_;
    const Launcher launch_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Set under the lock (for the waits), read without it where work is cut short; cleared by
    // Start while no thread runs.
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// What a guarded round raised.
struct Raised {
    bool Standard = false; // a std::exception; false for anything else thrown
    GbkView What;          // its what() with Standard, as it stands; valid only during the call
};

// Runs `round()`; true when it returned. What it raises is handed to `failed(const Raised&)`
// and the result is false; whatever `failed` itself raises (no memory left for a line) is
// dropped, so that the thread goes on all the same.
template <class Round, class Failed> bool RunGuarded(Round&& round, Failed&& failed) noexcept {
    const auto report = [&failed](const Raised& raised) noexcept {
        try {
            failed(raised);
        } catch (...) {
            // Not even the line could be written: the thread goes on.
        }
    };
    try {
        round();
        return true;
    } catch (const std::exception& error) {
        report(Raised{true, AsGbk(error.what())});
    } catch (...) {
        report(Raised{false, GbkView()});
    }
    return false;
}

} // namespace tavo
