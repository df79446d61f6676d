// Shared by the feed's tests: a fresh folder per test, a transport whose answers the test
// scripts (and which can hang until cancelled, as a server that never answers), and reports that
// keep their lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/Bytes.h"
#include "upload/HttpTransport.h"
#include "upload/UploadSender.h"

namespace tavo {

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string ReadFile(const std::filesystem::path& path);
    static void WriteFile(const std::filesystem::path& path, std::string_view bytes);
    // The names of the files right in a folder, sorted.
    static std::vector<std::string> FileNames(const std::filesystem::path& folder);

    std::filesystem::path folder_;
};

// A name no UTF-8 text converts to, `rest` after it: an unpaired UTF-16 surrogate on Windows
// (NTFS takes it), a byte that is not UTF-8 elsewhere. With the readable form the outbox gives.
struct Unconvertible {
    std::filesystem::path Name;
    std::string Readable;
};
Unconvertible UnconvertibleName(const std::string& rest);

// What the fake server does with one request.
struct ScriptedAnswer {
    enum Kind { Status, NoAnswer, Hang } What = Status;
    int Code = 200;
};
inline ScriptedAnswer Answer(int code) {
    return {ScriptedAnswer::Status, code};
}
inline ScriptedAnswer NoAnswer() {
    return {ScriptedAnswer::NoAnswer, 0};
}
inline ScriptedAnswer Hang() {
    return {ScriptedAnswer::Hang, 0};
}

class FakeTransport final : public HttpTransport {
public:
    // Answers in turn; once the script is used up, `otherwise` for every request.
    explicit FakeTransport(std::vector<ScriptedAnswer> script,
                           ScriptedAnswer otherwise = Answer(200));

    HttpAnswer Post(const UploadTarget& target, const HttpRequest& request) override;
    // Answers each GET with the next of `responses`, then with no answer.
    HttpResponse Get(const UploadTarget& target,
                     const std::vector<std::pair<std::string, std::string>>& headers,
                     std::size_t bodyLimit) override;
    void Cancel() override;

    void ScriptGets(std::vector<HttpResponse> responses);
    struct ReceivedGet {
        UploadTarget Target;
        std::vector<std::pair<std::string, std::string>> Headers;
        std::size_t BodyLimit = 0;
    };
    std::vector<ReceivedGet> Gets() const;

    struct Received {
        UploadTarget Target;
        HttpRequest Request;
    };
    // Every request posted so far, answered or not.
    std::vector<Received> Requests() const;
    // Waits until `count` requests were posted; false when that took longer than `timeout`.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<ScriptedAnswer> script_;
    ScriptedAnswer otherwise_;
    bool cancelled_ = false;
    std::vector<Received> received_;
    std::deque<HttpResponse> getScript_;
    std::vector<ReceivedGet> gets_;
};

// The answers a fake server gives to a GET.
inline HttpResponse GetAnswer(int status, std::string etag = "", std::string body = "") {
    return HttpResponse{HttpAnswer{true, status, "", ""}, std::move(etag), std::move(body)};
}
inline HttpResponse GetNoAnswer() {
    return HttpResponse{HttpAnswer{false, 0, "connection refused", ""}, "", ""};
}

class KeptReports final : public UploadReports {
public:
    void UploadError(const GbkBytes& gbkLine) override;
    void UploadDebug(const GbkBytes& gbkLine) override;
    void UploadAlarm(const GbkBytes& gbkText) override;
    // The lines so far, as UTF-8.
    std::vector<std::string> Errors() const;
    std::vector<std::string> Debugs() const;
    std::vector<std::string> Alarms() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> errors_;
    std::vector<std::string> debugs_;
    std::vector<std::string> alarms_;
};

} // namespace tavo
