// The tests' HTTPS receiver: tls_receiver.py run as a program of the host beside Wine (Wine starts
// a Linux program when it is given its path), in a folder below Z:\tmp that both sides see. It
// makes a CA of the test's own and four server certificates (trusted, expired, wronghost,
// unknownca), serves each on a port of its own, and keeps the Idempotency-Key of every POST it
// took. The CA is trusted only inside the test's Wine prefix, through its registry, and only
// while a TrustedTestCa lives; the host's trust store is never used.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavo::e2e {

class TlsReceiver {
public:
    // Starts the receiver and waits (at most a minute) until it serves; Ready tells whether it
    // does, Failure why not.
    TlsReceiver();
    ~TlsReceiver();
    TlsReceiver(const TlsReceiver&) = delete;
    TlsReceiver& operator=(const TlsReceiver&) = delete;

    bool Ready() const { return !ports_.empty(); }
    const std::string& Failure() const { return failure_; }
    // "https://localhost:<port of that certificate><path>" (WinHTTP under Wine fails the TLS
    // handshake with a server named by its address).
    std::string Url(const std::string& certificate, const std::string& path) const;
    // The Idempotency-Keys of the POSTs taken with that certificate, in order.
    std::vector<std::string> Keys(const std::string& certificate) const;
    // The test CA's certificate (DER) and its SHA-1 in upper-case hex.
    std::string CaDer() const;
    std::wstring CaSha1() const;

private:
    std::filesystem::path folder_; // as Windows sees it
    std::map<std::string, int> ports_;
    std::string failure_;
};

// The CA as a trusted root of the Wine prefix, removed again when this goes: the key
// HKLM\Software\Microsoft\SystemCertificates\Root\Certificates\<SHA-1>, value Blob, holding
// the certificate as property 0x20.
class TrustedTestCa {
public:
    explicit TrustedTestCa(const TlsReceiver& receiver);
    ~TrustedTestCa();
    TrustedTestCa(const TrustedTestCa&) = delete;
    TrustedTestCa& operator=(const TrustedTestCa&) = delete;
    bool Added() const { return added_; }

private:
    std::wstring key_;
    bool added_ = false;
};

} // namespace tavo::e2e
