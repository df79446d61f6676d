// The vehicle list from the site's server: a conditional GET of VehicleListUrl that sends the last
// ETag as If-None-Match (and UploadToken as a bearer token), so that an unchanged list costs one
// 304. A 200 brings the body (at most 32 MiB, and exactly its Content-Length when the answer gives
// one), which the caller checks as the list file is and takes; anything else keeps the list in
// use. Failing is told once: one error line when it starts,
// one debug line when it works again, and after an hour of failure one alarm for the operator,
// then at most once a day.
//
// Check runs on one background thread, every VehicleListSeconds; Cancel may come from any thread.
// It uses only the transport and the reports: never the camera library, never the window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "common/Bytes.h"
#include "upload/HttpTransport.h"
#include "upload/UploadSender.h"
#include "upload/UploadUrl.h"

namespace tavo {

// What one check came to.
enum class ListCheck {
    Unchanged, // 304: the list in use stays
    Taken,     // 200, and the caller took the body
    Failed,    // no answer, an error status, or a body that is no list at all: the list stays
};

struct VehicleListFetchSettings {
    UploadTarget Target;
    std::string Token; // header-safe; empty for none
    std::size_t BodyLimit = kMaxGetBodyBytes;
    // How long checks fail before the alarm, and the least time between two alarms.
    std::chrono::milliseconds AlarmAfter{std::chrono::hours(1)};
    std::chrono::milliseconds AlarmEvery{std::chrono::hours(24)};
};

class VehicleListFetch {
public:
    // Takes the body of a 200 (the list file's bytes, GBK or UTF-8) when it is a list at all:
    // parses it, puts it in use and writes it; true then. False when it is no list at all, with
    // `why` (GBK) for the error line. Called on Check's thread.
    using TakeList = std::function<bool(const std::string& body, GbkBytes& why)>;

    // The transport and reports outlive the fetch.
    VehicleListFetch(HttpTransport& transport, UploadReports& reports,
                     VehicleListFetchSettings settings, TakeList take);

    // One GET of the list at `now` (a steady clock's time, for the failure's alarm). Blocks for
    // at most the transport's timeouts.
    ListCheck Check(std::chrono::steady_clock::time_point now);

    // The ETag of the list last taken; empty before the first, or when the server gave none
    // (the next GET is then unconditional). Check's thread.
    const std::string& ETag() const { return etag_; }

    // From any thread: ends a Check under way, and every later one, without a line.
    void Cancel();

private:
    void Failing(std::chrono::steady_clock::time_point now, const GbkBytes& why);

    HttpTransport& transport_;
    UploadReports& reports_;
    const VehicleListFetchSettings settings_;
    const TakeList take_;
    std::atomic<bool> cancelled_{false};
    // Check's thread only.
    std::string etag_;
    bool failing_ = false;
    std::optional<std::size_t> refusedBody_; // the hash of the last body refused
    std::chrono::steady_clock::time_point failingSince_;
    std::chrono::steady_clock::time_point nextAlarm_;
};

} // namespace tavo
