// The station's background threads: start, stop and the wait on the owner's requests.
#include "common/BackgroundWorker.h"

#include <system_error>
#include <utility>

#include "common/GbkText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

std::thread BackgroundWorker::LaunchThread(std::function<void()> run) {
    return std::thread(std::move(run));
}

BackgroundWorker::BackgroundWorker(GbkBytes part, Launcher launch)
    : part_(std::move(part)), launch_(std::move(launch)) {}

BackgroundWorker::~BackgroundWorker() {
    Stop();
}

bool BackgroundWorker::Start(std::function<void()> run) {
    // A running thread is left as it is: run is dropped, no second thread starts, and the answer
    // is true.
    if (thread_.joinable())
        return true;
    // No thread runs: the stop of the last one is forgotten.
    stopping_ = false;
    try {
        thread_ = launch_(std::move(run));
        return true;
    } catch (const std::system_error& error) {
        ErrorLog(part_ + Utf8ToGbk("无法启动：") + AsGbk(error.what()));
        return false;
    }
}

void BackgroundWorker::RequestStop() {
    {
        // Set under the mutex so that a Wait checking its condition cannot miss this change
        // between its check and its sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void BackgroundWorker::Join() {
    // A thread that never started or was already joined is not joinable, so Stop may be called any
    // number of times.
    if (thread_.joinable())
        thread_.join();
}

void BackgroundWorker::Stop() {
    RequestStop();
    Join();
}

bool BackgroundWorker::StopRequested() const {
    return stopping_;
}

std::unique_lock<std::mutex> BackgroundWorker::Lock() const {
    return std::unique_lock(mutex_);
}

void BackgroundWorker::Wake() {
    wake_.notify_all();
}

} // namespace tavo
