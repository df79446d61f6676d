// The HTTPS receiver run beside Wine, and the test CA in the prefix's registry.
#include "tests/e2e/TlsReceiver.h"

#include <cstdint>
#include <thread>

#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {

namespace {

// Where Wine shows the host's root folder.
constexpr wchar_t kHostRoot[] = L"Z:";

// Keeps only lines that end in '\n', with any '\r' left in place; text after the last newline is
// dropped, so "a\nb" gives just "a", and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Writes the value low byte first, as the store's blob wants; 0x20 becomes the bytes 20 00 00 00.
void AppendLe32(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

TlsReceiver::TlsReceiver() {
    // The process id keeps test runs side by side in folders of their own; python3 gets this Linux
    // path.
    const std::string hostFolder = "/tmp/tavo-e2e-tls-" + std::to_string(GetCurrentProcessId());
    // The same folder as Windows sees it, through the Z: drive, for this process's own reads and
    // writes.
    folder_ = fs::path(std::wstring(kHostRoot) + Wide(hostFolder));
    std::error_code ignored;
    // A folder left by an earlier run with the same id would hold a stale ready or failed file and
    // end the wait below at once.
    fs::remove_all(folder_, ignored);
    fs::create_directories(folder_);
    std::wstring command =
        L"Z:\\usr\\bin\\python3 " + Wide(TAVO_TLS_RECEIVER) + L" " + Wide(hostFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        // ports_ stays empty here, so Ready is false and Failure carries the reason.
        failure_ = "python3 could not be started: error " + std::to_string(GetLastError());
        return;
    }
    // A program of the host gives no handle to wait on: the files tell how it goes.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The receiver signals how its start went only by writing one of these two files.
    if (!WaitFor([&] { return fs::exists(folder_ / L"ready") || fs::exists(folder_ / L"failed"); },
                 std::chrono::seconds(60))) {
        failure_ = "the receiver did not start within a minute";
        return;
    }
    if (fs::exists(folder_ / L"failed")) {
        failure_ = ReadBytes(folder_ / L"failed");
        return;
    }
    // Each line of ports.txt is "<certificate> <port>"; a line without a blank is skipped.
    for (const std::string& line : Lines(ReadBytes(folder_ / L"ports.txt"))) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
            ports_[line.substr(0, blank)] = std::stoi(line.substr(blank + 1));
    }
}

TlsReceiver::~TlsReceiver() {
    // An empty stop file is the receiver's signal to end; the sleep gives it time before the
    // folder goes.
    WriteBytes(folder_ / L"stop", "");
    // It ends within a tenth of a second; its files go with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string TlsReceiver::Url(const std::string& certificate, const std::string& path) const {
    const auto found = ports_.find(certificate);
    // A certificate with no port gets port 1, so the URL is still well formed but nothing answers
    // there.
    return "https://localhost:" + std::to_string(found == ports_.end() ? 1 : found->second) + path;
}

std::vector<std::string> TlsReceiver::Keys(const std::string& certificate) const {
    return Lines(ReadBytes(folder_ / Wide(certificate + ".keys")));
}

std::string TlsReceiver::CaDer() const {
    return ReadBytes(folder_ / L"ca.der");
}

std::wstring TlsReceiver::CaSha1() const {
    return Wide(ReadBytes(folder_ / L"ca.sha1"));
}

TrustedTestCa::TrustedTestCa(const TlsReceiver& receiver)
    : key_(L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + receiver.CaSha1()) {
    const std::string der = receiver.CaDer();
    // Forty hex digits are the 20 bytes of a SHA-1; without a certificate and such a name, nothing
    // is written and Added stays false.
    if (der.empty() || receiver.CaSha1().size() != 40)
        return;
    // The certificate as the store keeps it: property 0x20, a reserved 1, the length, the DER.
    std::string blob;
    AppendLe32(blob, 0x20);
    AppendLe32(blob, 1);
    AppendLe32(blob, static_cast<std::uint32_t>(der.size()));
    blob += der;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    // Added is true only when the Blob value itself was written, not just when the key was
    // created.
    added_ = RegSetValueExW(key, L"Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                            static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
}

TrustedTestCa::~TrustedTestCa() {
    // Runs whether or not Added is true; the key holds only the Blob value, so a plain delete
    // removes it.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key_.c_str());
}

} // namespace tavo::e2e
