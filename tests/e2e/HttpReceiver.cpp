// The tests' HTTP receiver: one thread that accepts, reads and answers one request at a time.
#include "tests/e2e/HttpReceiver.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace tavo::e2e {

namespace {

// Winsock started once for the test program.
void StartWinsock() {
    // The static local runs WSAStartup only on the first call, so every receiver can call this
    // from its constructor without starting Winsock again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

// Port 0 lets bind pick a free port, as the constructor relies on.
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits up to 50 ms for the socket to have something to read.
bool Readable(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval wait{0, 50000};
    return select(0, &set, nullptr, nullptr, &wait) > 0;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

HttpReceiver::HttpReceiver() {
    StartWinsock();
    // The probe socket is bound to port 0 and asked which port it got, then closed, so nothing
    // listens until Start binds the same number; port_ stays 0 if bind or getsockname fails.
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
    closesocket(probe);
}

HttpReceiver::~HttpReceiver() {
    Stop();
}

std::string HttpReceiver::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool HttpReceiver::Listen(int status) {
    return Start(status, false);
}

bool HttpReceiver::Hang() {
    return Start(0, true);
}

bool HttpReceiver::Start(int status, bool hang) {
    // Stopping first joins any earlier thread and closes its listener, so Listen after Hang, or
    // Listen twice, rebinds the same port cleanly.
    Stop();
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL reuse = TRUE;
    // SO_REUSEADDR lets the port be bound again right after the previous listener on it was
    // closed.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse),
               sizeof reuse);
    const sockaddr_in address = Loopback(port_);
    if (listener_ == INVALID_SOCKET ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        Stop();
        return false;
    }
    // These are set before the thread is created, so Run sees this run's mode from its first pass.
    status_ = status;
    hang_ = hang;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void HttpReceiver::Stop() {
    // Run and ReadRequest wake at least every 50 ms through Readable and check this flag, so the
    // join below returns soon. The listener is closed only after the join, so the thread never
    // uses a closed socket.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ != INVALID_SOCKET)
        closesocket(listener_);
    listener_ = INVALID_SOCKET;
    // The lock is needed because Run appends to hanging_ under the same mutex.
    const std::lock_guard lock(mutex_);
    for (const SOCKET connection : hanging_)
        closesocket(connection);
    hanging_.clear();
}

void HttpReceiver::ServeList(const std::string& path, std::string body, std::string etag) {
    const std::lock_guard lock(mutex_);
    listPath_ = path;
    listBody_ = std::move(body);
    listETag_ = std::move(etag);
}

void HttpReceiver::LimitBody(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    bodyLimit_ = bytes;
}

std::vector<HttpReceiver::Request> HttpReceiver::Requests() const {
    const std::lock_guard lock(mutex_);
    // A copy is returned, so callers can look through it while the thread keeps appending.
    return requests_;
}

std::vector<HttpReceiver::Request> HttpReceiver::RequestsTo(const std::string& path) const {
    std::vector<Request> to;
    // The match is exact on the target, so "/hb" does not match "/hb?x=1".
    for (Request& request : Requests())
        if (request.Target == path)
            to.push_back(std::move(request));
    return to;
}

std::string HttpReceiver::AnswerTo(const Request& request) const {
    // The lock lets ServeList and LimitBody change these fields while the thread answers.
    const std::lock_guard lock(mutex_);
    const auto header = [&request](const char* name) {
        const auto found = request.Headers.find(name);
        return found == request.Headers.end() ? std::string() : found->second;
    };
    int status = status_;
    std::string extra;
    std::string body;
    if (request.Method == "GET" && !listPath_.empty() && request.Target == listPath_) {
        // For example, with etag "v1" and If-None-Match "v1", the answer is 304 with an empty body
        // and still carries "ETag: v1".
        if (!listETag_.empty() && header("if-none-match") == listETag_) {
            status = 304;
        } else {
            status = 200;
            body = listBody_;
        }
        if (!listETag_.empty())
            extra = "ETag: " + listETag_ + "\r\n";
    } else if (request.Method == "POST" && bodyLimit_ != 0 && request.Body.size() > bodyLimit_) {
        status = 413;
    }
    return "HTTP/1.1 " + std::to_string(status) + " Test\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

bool HttpReceiver::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polling runs every 50 ms. A count of 0 returns true at once.
    while (Requests().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void HttpReceiver::Run() {
    while (!stopping_) {
        if (!Readable(listener_))
            continue;
        const SOCKET connection = accept(listener_, nullptr, nullptr);
        if (connection == INVALID_SOCKET)
            continue;
        Request request;
        const bool read = ReadRequest(connection, request);
        // The answer is built before the request is moved into requests_. Hang mode builds none.
        const std::string answer = read && !hang_ ? AnswerTo(request) : std::string();
        if (read) {
            const std::lock_guard lock(mutex_);
            // The request is recorded before the answer is sent, so WaitForRequests can return
            // while the answer is still being sent.
            requests_.push_back(std::move(request));
        }
        if (read && hang_) {
            const std::lock_guard lock(mutex_);
            // A hanging connection stays open until Stop closes it.
            hanging_.push_back(connection);
            continue;
        }
        if (read) {
            // send may take only part of the answer, so the loop continues from where it stopped
            // and ends early only on an error or a zero return.
            for (std::size_t sent = 0; sent < answer.size();) {
                const int put = send(connection, answer.data() + sent,
                                     static_cast<int>(answer.size() - sent), 0);
                if (put <= 0)
                    break;
                sent += static_cast<std::size_t>(put);
            }
            // Shutting down the send side tells the client the response has ended before the
            // socket is closed.
            shutdown(connection, SD_SEND);
        }
        closesocket(connection);
    }
}

bool HttpReceiver::ReadRequest(SOCKET connection, Request& request) {
    std::string data;
    std::size_t headersEnd = std::string::npos;
    std::size_t length = 0;
    char buffer[65536];
    while (!stopping_) {
        if (headersEnd == std::string::npos) {
            // The headers are parsed once, when the blank line first arrives; after that only the
            // body length is awaited.
            headersEnd = data.find("\r\n\r\n");
            if (headersEnd != std::string::npos) {
                const std::string head = data.substr(0, headersEnd);
                std::size_t lineEnd = head.find("\r\n");
                const std::string first = head.substr(0, lineEnd);
                const std::size_t space = first.find(' ');
                request.Method = first.substr(0, space);
                // For "POST /hb?x=1 HTTP/1.1", the method is "POST" and the target is "/hb?x=1".
                request.Target = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
                while (lineEnd != std::string::npos) {
                    const std::size_t start = lineEnd + 2;
                    lineEnd = head.find("\r\n", start);
                    const std::string line = head.substr(start, lineEnd - start);
                    const std::size_t colon = line.find(':');
                    // Lines with no colon are skipped. Names are lowered and leading spaces are
                    // removed from values; a repeated header keeps its last value.
                    if (colon == std::string::npos)
                        continue;
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    request.Headers[Lower(line.substr(0, colon))] = value;
                }
                // operator[] adds an empty "content-length" entry when the header is absent, and
                // strtoul turns that into length 0.
                length = std::strtoul(request.Headers["content-length"].c_str(), nullptr, 10);
            }
        }
        // For headersEnd 100 and length 5, 109 bytes are needed and the body is bytes 104 to 108;
        // bytes beyond that are ignored.
        if (headersEnd != std::string::npos && data.size() >= headersEnd + 4 + length) {
            request.Body = data.substr(headersEnd + 4, length);
            return true;
        }
        if (!Readable(connection))
            continue;
        const int got = recv(connection, buffer, sizeof buffer, 0);
        // A return of 0 (the client closed the connection) or an error ends the read without a
        // request.
        if (got <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return false;
}

} // namespace tavo::e2e
