// WinHTTP in its asynchronous mode: the calling thread starts a request and waits for either its
// answer or Cancel, so that stopping never waits for a timeout. A GET's body is read by the
// callbacks, one available piece after the other, up to its limit. A cancelled request is closed;
// its small state lives until WinHTTP says the handle is gone, since WinHTTP may still call back.
#include "upload/WinHttpTransport.h"

#include "upload/CertificateProblem.h"

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <utility>
#include <vector>

namespace tavo {

namespace {

constexpr int kTimeoutMs = 5000;
// How long a closed request may take to say it is gone before its state is left to it.
constexpr DWORD kCloseWaitMs = 1000;
// A bound on one post beyond WinHTTP's own timeouts, should those not fire; a GET's body of up
// to 32 MiB may take longer on a slow line, each read within the receive timeout.
constexpr DWORD kLongestPostMs = 60000;
constexpr DWORD kLongestGetMs = 600000;
// The longest ETag taken, in characters; a longer one is left out.
constexpr DWORD kLongestETag = 1024;

std::wstring Widen(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// What one request's callbacks and its poster share. The events hand the fields over.
struct RequestState {
    HANDLE Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE Closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string Body; // must live until the request is sent
    // A GET: the answer's body is read, at most Limit bytes, into Received.
    bool ReadBody = false;
    std::size_t Limit = 0;
    std::string Received;
    std::size_t ReadAt = 0; // where the read under way puts its bytes
    bool TooLarge = false;
    std::string ETag;
    std::optional<std::uint64_t> ContentLength;
    bool Answered = false;
    DWORD Status = 0;
    DWORD Error = 0;
    DWORD SecureFailure = 0; // WINHTTP_CALLBACK_STATUS_FLAG_* of a refused certificate

    ~RequestState() {
        if (Done)
            CloseHandle(Done);
        if (Closed)
            CloseHandle(Closed);
    }
    void Fail(DWORD error) {
        if (Error == 0 && !Answered)
            Error = error;
        SetEvent(Done);
    }
    void Finish() {
        Answered = Error == 0 && !TooLarge;
        SetEvent(Done);
    }
};

// The answer's ETag header, when it is there and ASCII.
std::string ETagOf(HINTERNET request) {
    wchar_t value[kLongestETag + 1] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, L"ETag", value, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::string();
    std::string etag;
    for (DWORD i = 0; i < size / sizeof(wchar_t); ++i) {
        if (value[i] > 0x7F)
            return std::string();
        etag += static_cast<char>(value[i]);
    }
    return etag;
}

// The answer's Content-Length header, when it is there and a number.
std::optional<std::uint64_t> ContentLengthOf(HINTERNET request) {
    wchar_t value[32] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             value, &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    std::uint64_t length = 0;
    const DWORD count = size / sizeof(wchar_t);
    if (count == 0 || count > 19)
        return std::nullopt;
    for (DWORD i = 0; i < count; ++i) {
        if (value[i] < L'0' || value[i] > L'9')
            return std::nullopt;
        length = length * 10 + static_cast<std::uint64_t>(value[i] - L'0');
    }
    return length;
}

// The next piece of a GET's body: bytes that are there are read, none means the body is whole.
void OnDataAvailable(HINTERNET request, RequestState& state, DWORD available) {
    if (available == 0) {
        state.Finish();
        return;
    }
    if (available > state.Limit - state.Received.size()) {
        state.TooLarge = true;
        SetEvent(state.Done);
        return;
    }
    state.ReadAt = state.Received.size();
    state.Received.resize(state.ReadAt + available);
    if (!WinHttpReadData(request, state.Received.data() + state.ReadAt, available, nullptr))
        state.Fail(GetLastError());
}

void OnReadComplete(HINTERNET request, RequestState& state, DWORD read) {
    state.Received.resize(state.ReadAt + read);
    if (read == 0)
        state.Finish();
    else if (!WinHttpQueryDataAvailable(request, nullptr))
        state.Fail(GetLastError());
}

void CALLBACK OnRequestStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info,
                              DWORD infoLength) {
    auto* state = reinterpret_cast<RequestState*>(context);
    if (state == nullptr)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(request, nullptr))
            state->Fail(GetLastError());
        break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
        DWORD code = 0;
        DWORD size = sizeof code;
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &code, &size,
                                WINHTTP_NO_HEADER_INDEX)) {
            state->Status = code;
            if (!state->ReadBody) {
                state->Finish();
            } else {
                state->ETag = ETagOf(request);
                state->ContentLength = ContentLengthOf(request);
                if (!WinHttpQueryDataAvailable(request, nullptr))
                    state->Fail(GetLastError());
            }
        } else {
            state->Fail(GetLastError());
        }
        break;
    }
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        if (info != nullptr && !state->TooLarge)
            OnDataAvailable(request, *state, *static_cast<DWORD*>(info));
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        OnReadComplete(request, *state, infoLength);
        break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info != nullptr)
            state->SecureFailure |= *static_cast<DWORD*>(info);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        state->Fail(static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError);
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        SetEvent(state->Closed);
        break;
    default:
        break;
    }
}

// What is wrong with a refused server certificate, from the flags of its secure failure or,
// without them, from the request's error; empty when the failure was no certificate's. A
// failed secure channel that WinHTTP does not explain is looked into by a handshake of its own.
std::string CertificateProblem(DWORD secureFailure, DWORD error, const UploadTarget& target,
                               HANDLE cancel) {
    struct Named {
        DWORD Flag;
        DWORD Error;
        const char* Text;
    };
    static constexpr Named kProblems[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, ERROR_WINHTTP_SECURE_INVALID_CA,
         kUnknownAuthority},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, ERROR_WINHTTP_SECURE_CERT_DATE_INVALID,
         kExpired},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
         kWrongHost},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, ERROR_WINHTTP_SECURE_CERT_REVOKED, kRevoked},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, ERROR_WINHTTP_SECURE_INVALID_CERT, "invalid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, ERROR_WINHTTP_SECURE_CERT_REV_FAILED,
         "its revocation could not be checked"},
    };
    std::string problem;
    for (const Named& named : kProblems)
        if ((secureFailure & named.Flag) != 0 || (secureFailure == 0 && error == named.Error))
            problem += (problem.empty() ? "" : ", ") + std::string(named.Text);
    if (problem.empty() && target.Secure &&
        (error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR)) {
        problem = RefusedCertificateProblem(target.Host, target.Port, cancel);
        if (problem.empty())
            problem = "not accepted";
    }
    return problem.empty()
               ? problem
               : "server certificate " + problem + " (WinHTTP error " + std::to_string(error) + ")";
}

class WinHttpTransport final : public HttpTransport {
public:
    explicit WinHttpTransport(std::string_view userAgent)
        : session_(WinHttpOpen(Widen(userAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)),
          cancel_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (session_ && WinHttpSetStatusCallback(session_, OnRequestStatus,
                                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                                     WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
            WinHttpCloseHandle(session_);
            session_ = nullptr;
        }
    }
    ~WinHttpTransport() override {
        if (session_)
            WinHttpCloseHandle(session_);
        if (cancel_)
            CloseHandle(cancel_);
    }
    WinHttpTransport(const WinHttpTransport&) = delete;
    WinHttpTransport& operator=(const WinHttpTransport&) = delete;

    HttpAnswer Post(const UploadTarget& target, const HttpRequest& request) override {
        return Exchange(L"POST", target, request.Headers, request.Body, 0).Answer;
    }
    HttpResponse Get(const UploadTarget& target,
                     const std::vector<std::pair<std::string, std::string>>& headers,
                     std::size_t bodyLimit) override {
        return Exchange(L"GET", target, headers, std::string(), bodyLimit);
    }

    void Cancel() override {
        if (cancel_)
            SetEvent(cancel_);
    }

private:
    // One request: sends the body and waits for the answer's status; with `verb` GET also reads
    // the answer's ETag and body, at most `bodyLimit` bytes.
    HttpResponse Exchange(const wchar_t* verb, const UploadTarget& target,
                          const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body, std::size_t bodyLimit);

    HINTERNET session_;
    HANDLE cancel_;
};

HttpAnswer Failed(const char* step, DWORD error) {
    return HttpAnswer{false, 0, std::string("WinHTTP ") + step + " error " + std::to_string(error),
                      ""};
}

HttpResponse
WinHttpTransport::Exchange(const wchar_t* verb, const UploadTarget& target,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body, std::size_t bodyLimit) {
    if (!session_ || !cancel_)
        return HttpResponse{HttpAnswer{false, 0, "WinHTTP cannot be used", ""}, "", ""};
    if (WaitForSingleObject(cancel_, 0) == WAIT_OBJECT_0)
        return HttpResponse{HttpAnswer{false, 0, "cancelled", ""}, "", ""};
    const HINTERNET connection =
        WinHttpConnect(session_, Widen(target.Host).c_str(), target.Port, 0);
    if (!connection)
        return HttpResponse{Failed("connect", GetLastError()), "", ""};
    const HINTERNET handle = WinHttpOpenRequest(
        connection, verb, Widen(target.PathAndQuery).c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, target.Secure ? WINHTTP_FLAG_SECURE : 0);
    if (!handle) {
        const DWORD error = GetLastError();
        WinHttpCloseHandle(connection);
        return HttpResponse{Failed("request", error), "", ""};
    }

    auto* state = new RequestState;
    state->Body = body;
    state->ReadBody = verb == std::wstring_view(L"GET");
    state->Limit = bodyLimit;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state);
    DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
    std::wstring headerText;
    for (const auto& [name, value] : headers)
        headerText += Widen(name) + L": " + Widen(value) + L"\r\n";
    HttpResponse response;
    HttpAnswer& answer = response.Answer;
    bool started =
        state->Done && state->Closed &&
        WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) &&
        WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects,
                         sizeof noRedirects) &&
        WinHttpSetTimeouts(handle, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs) &&
        (headerText.empty() ||
         WinHttpAddRequestHeaders(handle, headerText.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
    if (!started) {
        answer = Failed("setup", GetLastError());
    } else if (!WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, state->Body.data(),
                                   static_cast<DWORD>(state->Body.size()),
                                   static_cast<DWORD>(state->Body.size()), context)) {
        answer = Failed("send", GetLastError());
    } else {
        const HANDLE waits[] = {state->Done, cancel_};
        switch (WaitForMultipleObjects(2, waits, FALSE,
                                       state->ReadBody ? kLongestGetMs : kLongestPostMs)) {
        case WAIT_OBJECT_0:
            if (state->Answered) {
                answer = HttpAnswer{true, static_cast<int>(state->Status), "", ""};
                response.ETag = std::move(state->ETag);
                response.ContentLength = state->ContentLength;
                response.Body = std::move(state->Received);
            } else if (state->TooLarge) {
                answer = HttpAnswer{
                    false, 0, "body larger than " + std::to_string(state->Limit) + " bytes", ""};
            } else {
                answer = Failed("answer", state->Error);
                answer.Certificate =
                    CertificateProblem(state->SecureFailure, state->Error, target, cancel_);
            }
            break;
        case WAIT_OBJECT_0 + 1:
            answer = HttpAnswer{false, 0, "cancelled", ""};
            break;
        default:
            answer = HttpAnswer{false, 0, "WinHTTP gave no answer", ""};
            break;
        }
    }
    // Closing ends whatever the request still does; its last callback says it is gone.
    WinHttpCloseHandle(handle);
    WinHttpCloseHandle(connection);
    if (!state->Closed || WaitForSingleObject(state->Closed, kCloseWaitMs) == WAIT_OBJECT_0)
        delete state;
    // else: WinHTTP may still call back with it, so it is left to them (a few bytes, rarely).
    return response;
}

} // namespace

std::unique_ptr<HttpTransport> MakeWinHttpTransport(std::string_view userAgent) {
    return std::make_unique<WinHttpTransport>(userAgent);
}

} // namespace tavo
