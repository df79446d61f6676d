// The boundary between the station and the network: one request at a time (a POST of an event or
// heartbeat, a GET of the vehicle list), cancellable from another thread.
// WinHttpTransport_win.cpp is the station's; tests put fakes of their own in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "upload/UploadRequest.h"
#include "upload/UploadUrl.h"

namespace tavo {

struct HttpAnswer {
    bool Answered = false; // true when the server answered with a status
    int Status = 0;        // the answer's status code, when answered
    std::string Failure;   // what went wrong when not answered (ASCII, for the debug log)
    // When not answered because the server's certificate was not accepted: what is wrong with
    // it (ASCII, for the error log). Empty otherwise.
    std::string Certificate;
};

// What a GET brought back.
struct HttpResponse {
    HttpAnswer Answer;
    std::string ETag; // the answer's ETag header as it stands (quotes kept); empty without one
    std::string Body; // the whole body, when answered
    // The answer's Content-Length, when it gave one: a body of another length was cut short (or
    // is not what the server meant to send).
    std::optional<std::uint64_t> ContentLength = std::nullopt;
};

// The most a GET reads of a body: a larger one is a failure.
inline constexpr std::size_t kMaxGetBodyBytes = 32 * 1024 * 1024;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Posts the request to the target and waits for the status of the answer (its body is not
    // needed). Not answered on any network failure, on a timeout (connect, send and receive at
    // most 5 s each) and after Cancel. Called by one thread at a time.
    virtual HttpAnswer Post(const UploadTarget& target, const HttpRequest& request) = 0;

    // GETs the target with the headers given (header-safe, e.g. If-None-Match, Authorization)
    // and reads the answer's status, its ETag and its body whole. Not answered, as Post is, and
    // also when the body is larger than `bodyLimit` bytes (nothing of it is kept). Called by one
    // thread at a time.
    virtual HttpResponse Get(const UploadTarget& target,
                             const std::vector<std::pair<std::string, std::string>>& headers,
                             std::size_t bodyLimit) = 0;

    // From any thread: a Post or Get under way ends at once, not answered, and so does every
    // later one.
    virtual void Cancel() = 0;
};

} // namespace tavo
