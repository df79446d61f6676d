// The feed's test fixture, fake transport and kept reports.
#include "tests/upload/UploadFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/GbkText.h"

namespace tavo {

// Returns a path together with the text expected when it is shown, with "?" in place of the bad
// part. On Windows the path is a lone high surrogate 0xD800 followed by rest, widened char by
// char. Elsewhere it is a 0xFF byte, which cannot begin a UTF-8 sequence.
Unconvertible UnconvertibleName(const std::string& rest) {
#ifdef _WIN32
    std::wstring name;
    name.push_back(static_cast<wchar_t>(0xD800));
    for (const char c : rest)
        name.push_back(static_cast<wchar_t>(c));
    return {std::filesystem::path(name), "?" + rest};
#else
    return {std::filesystem::path("\xFF" + rest), "?" + rest};
#endif
}

// Each test gets its own folder under the temp directory, named from its suite and test names.
// Whatever an earlier run left there is removed first. This remove_all throws on failure, while
// TearDown's overload with an error_code does not.
void UploadTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("tavo-upload-") + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

void UploadTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Reads the whole file as raw bytes. It yields an empty string when nothing can be read.
std::string UploadTest::ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Creates any missing parent folders, then replaces the file's contents with the bytes exactly as
// given.
void UploadTest::WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Only regular files are listed, and they are sorted so comparisons do not depend on directory
// order. Because of the error_code, a missing folder gives an empty list instead of an exception.
std::vector<std::string> UploadTest::FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

FakeTransport::FakeTransport(std::vector<ScriptedAnswer> script, ScriptedAnswer otherwise)
    : script_(script.begin(), script.end()), otherwise_(otherwise) {}

// The request is recorded and waiters are woken before an answer is chosen, so WaitForRequests
// sees it even if the answer hangs. When the script is used up, otherwise_ answers. Hang waits
// until Cancel, and the wait releases the mutex so Cancel can take it. After a cancel the result
// is "cancelled". Status answers with its code, and every other kind is "connection refused".
HttpAnswer FakeTransport::Post(const UploadTarget& target, const HttpRequest& request) {
    std::unique_lock lock(mutex_);
    received_.push_back({target, request});
    changed_.notify_all();
    ScriptedAnswer answer = otherwise_;
    if (!script_.empty()) {
        answer = script_.front();
        script_.pop_front();
    }
    if (answer.What == ScriptedAnswer::Hang)
        changed_.wait(lock, [this] { return cancelled_; });
    if (cancelled_)
        return HttpAnswer{false, 0, "cancelled", ""};
    if (answer.What == ScriptedAnswer::Status)
        return HttpAnswer{true, answer.Code, "", ""};
    return HttpAnswer{false, 0, "connection refused", ""};
}

// A used-up GET script means no answer. An answered body larger than bodyLimit becomes the failure
// "body too large".
HttpResponse FakeTransport::Get(const UploadTarget& target,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                std::size_t bodyLimit) {
    const std::lock_guard lock(mutex_);
    gets_.push_back({target, headers, bodyLimit});
    changed_.notify_all();
    if (cancelled_)
        return HttpResponse{HttpAnswer{false, 0, "cancelled", ""}, "", ""};
    if (getScript_.empty())
        return GetNoAnswer();
    HttpResponse response = getScript_.front();
    getScript_.pop_front();
    if (response.Answer.Answered && response.Body.size() > bodyLimit)
        return HttpResponse{HttpAnswer{false, 0, "body too large", ""}, "", ""};
    return response;
}

void FakeTransport::ScriptGets(std::vector<HttpResponse> responses) {
    const std::lock_guard lock(mutex_);
    getScript_.assign(responses.begin(), responses.end());
}

std::vector<FakeTransport::ReceivedGet> FakeTransport::Gets() const {
    const std::lock_guard lock(mutex_);
    return gets_;
}

// The cancel holds for all later calls: every later Post and Get returns "cancelled".
void FakeTransport::Cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

std::vector<FakeTransport::Received> FakeTransport::Requests() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

// Counts only POSTs in received_. GETs also wake this wait but never satisfy it. Returns false on
// timeout.
bool FakeTransport::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

// Each line is converted from GBK to UTF-8, so tests compare it with UTF-8 literals. Each kind
// keeps its own list in arrival order, all under one mutex.
void KeptReports::UploadError(const GbkBytes& gbkLine) {
    const std::lock_guard lock(mutex_);
    errors_.push_back(GbkToUtf8(gbkLine));
}

void KeptReports::UploadDebug(const GbkBytes& gbkLine) {
    const std::lock_guard lock(mutex_);
    debugs_.push_back(GbkToUtf8(gbkLine));
}

void KeptReports::UploadAlarm(const GbkBytes& gbkText) {
    const std::lock_guard lock(mutex_);
    alarms_.push_back(GbkToUtf8(gbkText));
}

std::vector<std::string> KeptReports::Alarms() const {
    const std::lock_guard lock(mutex_);
    return alarms_;
}

std::vector<std::string> KeptReports::Errors() const {
    const std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<std::string> KeptReports::Debugs() const {
    const std::lock_guard lock(mutex_);
    return debugs_;
}

} // namespace tavo
