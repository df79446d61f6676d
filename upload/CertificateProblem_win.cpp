// Naming what is wrong with a server certificate that WinHTTP refused without saying why (Wine's
// WinHTTP reports every refusal as a failed secure channel). A TLS handshake of its own, through
// Schannel, only fetches the server's certificate: nothing is sent over it, and it is closed at
// once. Windows' own chain building and SSL policy, with the host name, then say what is wrong.
// Delivery never goes through this handshake, and its checks are never relaxed.
#include "upload/CertificateProblem.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// The Windows headers above first.
#include <wincrypt.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tavo {

namespace {

constexpr int kStepMs = 100;         // how often a wait looks at the cancel event
constexpr int kLongestWaitMs = 5000; // for the connection and for each answer
constexpr int kMostRounds = 16;      // handshake rounds before giving up
constexpr std::size_t kMostBytes = 256 * 1024;

class Socket {
public:
    explicit Socket(SOCKET socket) : socket_(socket) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return socket_; }

private:
    SOCKET socket_;
};

// Waits until the socket can be written (connected) or read; false on timeout, on a failed
// connection or on cancel. (Only the one socket is waited for, so select's count says which; the
// 32-bit delay import has no __WSAFDIsSet behind FD_ISSET.)
bool WaitForSocket(SOCKET socket, bool write, HANDLE cancel) {
    for (int waited = 0; waited < kLongestWaitMs; waited += kStepMs) {
        if (cancel != nullptr && WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0)
            return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket, &set);
        fd_set failed;
        FD_ZERO(&failed);
        FD_SET(socket, &failed);
        timeval step{0, kStepMs * 1000};
        const int ready = select(0, write ? nullptr : &set, write ? &set : nullptr,
                                 write ? &failed : nullptr, &step);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        if (!write)
            return true;
        int error = 0;
        int size = sizeof error;
        return getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) ==
                   0 &&
               error == 0;
    }
    return false;
}

SOCKET Connect(const std::string& host, std::uint16_t port, HANDLE cancel) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return INVALID_SOCKET;
    SOCKET connected = INVALID_SOCKET;
    for (addrinfo* address = found; address != nullptr && connected == INVALID_SOCKET;
         address = address->ai_next) {
        SOCKET attempt = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (attempt == INVALID_SOCKET)
            continue;
        u_long nonBlocking = 1;
        ioctlsocket(attempt, FIONBIO, &nonBlocking);
        const bool started =
            connect(attempt, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0 ||
            WSAGetLastError() == WSAEWOULDBLOCK;
        if (started && WaitForSocket(attempt, true, cancel))
            connected = attempt;
        else
            closesocket(attempt);
    }
    freeaddrinfo(found);
    return connected;
}

bool SendAll(SOCKET socket, const char* data, std::size_t size, HANDLE cancel) {
    while (size > 0) {
        const int sent = send(socket, data, static_cast<int>(size), 0);
        if (sent < 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitForSocket(socket, true, cancel))
                return false;
            continue;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveMore(SOCKET socket, std::vector<char>& data, HANDLE cancel) {
    if (data.size() >= kMostBytes || !WaitForSocket(socket, false, cancel))
        return false;
    char buffer[16384];
    const int got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    data.insert(data.end(), buffer, buffer + got);
    return true;
}

// Schannel, loaded when first needed (the station starts without it).
PSecurityFunctionTableW Sspi() {
    static const PSecurityFunctionTableW table = []() -> PSecurityFunctionTableW {
        const HMODULE library = LoadLibraryW(L"secur32.dll");
        if (library == nullptr)
            return nullptr;
        const auto init = reinterpret_cast<INIT_SECURITY_INTERFACE_W>(
            reinterpret_cast<void*>(GetProcAddress(library, "InitSecurityInterfaceW")));
        return init != nullptr ? init() : nullptr;
    }();
    return table;
}

// The server's certificate, by a handshake that validates nothing itself; null when none came.
PCCERT_CONTEXT FetchServerCertificate(const std::string& host, std::uint16_t port, HANDLE cancel) {
    PSecurityFunctionTableW sspi = Sspi();
    if (sspi == nullptr)
        return nullptr;
    const Socket socket(Connect(host, port, cancel));
    if (socket.Get() == INVALID_SOCKET)
        return nullptr;

    SCHANNEL_CRED settings{};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    CredHandle credentials{};
    TimeStamp expiry{};
    wchar_t package[] = UNISP_NAME_W;
    if (sspi->AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings,
                                        nullptr, nullptr, &credentials, &expiry) != SEC_E_OK)
        return nullptr;

    std::wstring name(host.begin(), host.end());
    const ULONG wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;
    CtxtHandle context{};
    bool haveContext = false;
    std::vector<char> received;
    SECURITY_STATUS status = SEC_I_CONTINUE_NEEDED;
    for (int round = 0; round < kMostRounds &&
                        (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE);
         ++round) {
        if (haveContext && (received.empty() || status == SEC_E_INCOMPLETE_MESSAGE) &&
            !ReceiveMore(socket.Get(), received, cancel))
            break;
        SecBuffer in[2] = {
            {static_cast<unsigned long>(received.size()), SECBUFFER_TOKEN, received.data()},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
        ULONG attributes = 0;
        status = sspi->InitializeSecurityContextW(
            &credentials, haveContext ? &context : nullptr, name.data(), wanted, 0, 0,
            haveContext ? &inDesc : nullptr, 0, &context, &outDesc, &attributes, &expiry);
        haveContext = true;
        if (out.pvBuffer != nullptr) {
            const bool sent =
                out.cbBuffer == 0 ||
                SendAll(socket.Get(), static_cast<const char*>(out.pvBuffer), out.cbBuffer, cancel);
            sspi->FreeContextBuffer(out.pvBuffer);
            if (!sent)
                break;
        }
        if (status == SEC_E_INCOMPLETE_MESSAGE)
            continue;
        // What the call did not use stays for the next round.
        if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer <= received.size())
            received.erase(received.begin(), received.end() - in[1].cbBuffer);
        else
            received.clear();
    }
    PCCERT_CONTEXT certificate = nullptr;
    if (status == SEC_E_OK &&
        sspi->QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
            SEC_E_OK)
        certificate = nullptr;
    if (haveContext)
        sspi->DeleteSecurityContext(&context);
    sspi->FreeCredentialsHandle(&credentials);
    return certificate;
}

// What Windows' SSL policy finds wrong with the certificate for the host; empty when nothing.
std::string PolicyProblem(PCCERT_CONTEXT certificate, const std::string& host) {
    CERT_CHAIN_PARA chainSettings{};
    chainSettings.cbSize = sizeof chainSettings;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore,
                                 &chainSettings, 0, nullptr, &chain))
        return "";
    std::wstring name(host.begin(), host.end());
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof result;
    const bool checked =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result);
    const DWORD chainErrors = chain->TrustStatus.dwErrorStatus;
    CertFreeCertificateChain(chain);
    if (!checked)
        return "";
    switch (static_cast<HRESULT>(result.dwError)) {
    case 0:
        // Wine's policy passes a chain that ends below any root; the chain says so itself.
        if ((chainErrors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                            CERT_TRUST_IS_NOT_SIGNATURE_VALID)) != 0)
            return kUnknownAuthority;
        if ((chainErrors & CERT_TRUST_IS_NOT_TIME_VALID) != 0)
            return kExpired;
        return "";
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT:
    case TRUST_E_CERT_SIGNATURE:
        return kUnknownAuthority;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
        return kExpired;
    case CERT_E_CN_NO_MATCH:
        return kWrongHost;
    case CERT_E_REVOKED:
        return kRevoked;
    case CERT_E_WRONG_USAGE:
        return "not meant for a server";
    default: {
        char text[48];
        std::snprintf(text, sizeof text, "not accepted (policy error 0x%08lX)", result.dwError);
        return text;
    }
    }
}

} // namespace

std::string RefusedCertificateProblem(const std::string& host, std::uint16_t port,
                                      void* cancelEvent) {
    const HANDLE cancel = static_cast<HANDLE>(cancelEvent);
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return "";
    const PCCERT_CONTEXT certificate = FetchServerCertificate(host, port, cancel);
    if (certificate == nullptr)
        return "";
    const std::string problem = PolicyProblem(certificate, host);
    CertFreeCertificateContext(certificate);
    return problem;
}

} // namespace tavo
