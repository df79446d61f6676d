// The simulator tests' fixture: the loaded library, the recording callback and the helpers.
#include "SimulatorFixture.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "common/GbkText.h"
#include "common/ModuleFolder_win.h"
#include "common/WideText_win.h"

namespace tavo::test {

using namespace std::chrono_literals;

namespace {

// GetProcAddress returns a FARPROC, so the pointer goes through void* to reach each typed pointer;
// a missing export leaves the pointer null, which SetUp then asserts against.
template <typename F> void Resolve(HMODULE module, const char* name, F& function) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

const Sdk& Library() {
    // The function-local static is built once, on the first call, and shared by every test; the
    // module is never freed, so the resolved pointers stay valid for the whole run.
    static const Sdk sdk = [] {
        Sdk s;
        // The library is loaded by a full path: the folder ModuleFolder(nullptr) gives, plus the
        // fixed file name.
        const fs::path dll = fs::path(ModuleFolder(nullptr)) / L"ice_ipcsdk.dll";
        s.module = LoadLibraryW(dll.c_str());
        // On a failed load every function pointer stays null, and SetUp reports the missing
        // library.
        if (!s.module)
            return s;
        Resolve(s.module, "ICE_IPCSDK_Init", s.Init);
        Resolve(s.module, "ICE_IPCSDK_Fini", s.Fini);
        Resolve(s.module, "ICE_IPCSDK_OpenPreview", s.OpenPreview);
        Resolve(s.module, "ICE_IPCSDK_Close", s.Close);
        Resolve(s.module, "ICE_IPCSDK_GetStatus", s.GetStatus);
        Resolve(s.module, "ICE_IPCSDK_TransSerialPort", s.TransSerialPort);
        Resolve(s.module, "ICE_IPCSDK_BroadcastGroup", s.BroadcastGroup);
        return s;
    }();
    return sdk;
}

// For example, ("a", 100005) gives "a100005"; the tests start their numbers at 1000 or 100000 so
// every name has the same digit count, and name order then matches number order.
GbkBytes Numbered(GbkView prefix, int number) {
    return prefix + DecimalText(number);
}

std::vector<GbkBytes> Texts(std::initializer_list<GbkView> texts) {
    return std::vector<GbkBytes>(texts.begin(), texts.end());
}

// The GBK bytes are turned into wide text so that a non-ASCII address such as "东门-…" names the
// same folder on disk.
fs::path HostName(GbkView gbk) {
    return fs::path(WideText(gbk));
}

bool Recorder::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock);
    // The predicate is checked first and after every wake-up, so it returns true at once when
    // enough deliveries are already there, and false only once the timeout has passed.
    return arrived.wait_for(hold, timeout, [&] { return deliveries.size() >= count; });
}

std::vector<Delivery> Recorder::Snapshot() {
    std::lock_guard<std::mutex> hold(lock);
    // The copy is made under the lock, so callers can walk it while the callback thread keeps
    // appending.
    return deliveries;
}

std::vector<GbkBytes> Recorder::Plates() {
    std::vector<GbkBytes> plates;
    for (const auto& delivery : Snapshot())
        plates.push_back(delivery.plate);
    return plates;
}

void ICE_CALLBACK OnPlate(void* param, const char* address, const char* plate, const char*,
                          const char* full, int32_t fullLen, const char* closeUp,
                          int32_t closeUpLen, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                          uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                          uintptr_t, uintptr_t) {
    // Runs on the library's thread, not the test's; every field it touches is either atomic or
    // guarded by lock.
    auto* recorder = static_cast<Recorder*>(param);
    // First check: the test had already marked the camera closed when this callback began.
    if (recorder->closed)
        ++recorder->lateCalls;
    Delivery delivery;
    delivery.param = param;
    // The library passes GBK.
    delivery.address = address ? AsGbk(address) : GbkView("(null)");
    // A null pointer is recorded as "(null)" so that a test can tell it apart from an empty plate.
    delivery.plate = plate ? AsGbk(plate) : GbkView("(null)");
    // Only the pointers are checked here, not the lengths, so an event without pictures still
    // counts as non-null when the library passes empty buffers.
    delivery.picturesNonNull = full && closeUp;
    // Zero or negative lengths leave the picture empty, and the copy stops after exactly fullLen
    // bytes, so embedded 0x00 bytes are kept.
    if (full && fullLen > 0)
        delivery.full.assign(full, static_cast<std::size_t>(fullLen));
    if (closeUp && closeUpLen > 0)
        delivery.closeUp.assign(closeUp, static_cast<std::size_t>(closeUpLen));
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        // Only the append is locked, and notify_all comes after the lock is released, so a waiter
        // can take the lock at once.
        recorder->deliveries.push_back(std::move(delivery));
    }
    recorder->arrived.notify_all();
    // inside runs without the lock held, because it may call Snapshot or Plates, which lock it
    // again; holding it here would deadlock.
    if (recorder->inside)
        recorder->inside(*recorder);
    // Still running once Close has returned counts as late too.
    if (recorder->closed && !recorder->closedInside)
        ++recorder->lateCalls;
}

void WriteBytes(const fs::path& path, std::string_view content) {
    // The file is truncated and written in binary, so CRLF and 0x00 bytes land exactly as given;
    // write errors are not checked.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file in binary; a missing file gives empty Bytes.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t CountFiles(const fs::path& folder) {
    if (!fs::exists(folder))
        return 0;
    // Counts every entry, files and subfolders alike, without recursing.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Renames a folder, retrying a little while the camera's thread happens to be looking into it.
bool RenameFolder(const fs::path& from, const fs::path& to) {
    // Up to 40 tries spaced 25 ms apart, so it gives up after roughly one second.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (MoveFileW(from.c_str(), to.c_str()))
            return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

// A picture-like byte string with 0x00 and 0xFF bytes inside.
Bytes Picture(char tag, std::size_t size) {
    Bytes bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 7 == 0 ? 0x00 : i % 5 == 0 ? 0xFF : tag + i % 3);
    return bytes;
}

void SimulatorTest::SetUp() {
    const Sdk& sdk = Library();
    // A failed ASSERT in SetUp stops the test before its body runs, so the bodies may call the
    // pointers freely.
    ASSERT_NE(sdk.module, nullptr) << "ice_ipcsdk.dll not beside the test program";
    ASSERT_TRUE(sdk.Init && sdk.Fini && sdk.OpenPreview && sdk.Close && sdk.GetStatus &&
                sdk.TransSerialPort && sdk.BroadcastGroup);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id and a per-process serial give each test its own folder, so one test's cameras
    // never leak into the next, and parallel runs stay apart.
    static int serial = 0;
    root_ = fs::path(temp) / (L"tavo-sim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial));
    // Clears anything left in the folder by an earlier run that crashed with the same id and
    // serial.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Set before Init, so the library looks for cameras under this test's folder.
    SetEnvironmentVariableW(L"ICE_SIM_ROOT", root_.c_str());
    sdk.Init();
}

void SimulatorTest::TearDown() {
    // Fini may still be null when SetUp failed. The error_code keeps a folder that is still in use
    // from throwing in TearDown.
    if (Library().Fini)
        Library().Fini();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path SimulatorTest::MakeCamera(GbkView address) {
    const fs::path folder = root_ / HostName(address);
    fs::create_directories(folder / L"inbox");
    return folder;
}

void SimulatorTest::DropEvent(const fs::path& folder, GbkView name, GbkView txt, const Bytes* full,
                              const Bytes* closeUp) {
    fs::create_directories(folder);
    // Pictures go before the .txt, because the library takes an event once its .txt is present and
    // closed.
    if (full)
        WriteBytes(folder / HostName(name + ".full.jpg"), *full);
    if (closeUp)
        WriteBytes(folder / HostName(name + ".plate.jpg"), *closeUp);
    WriteBytes(folder / HostName(name + ".txt"), txt.bytes());
}

ICE_HANDLE SimulatorTest::Open(GbkView address, Recorder& recorder, uintptr_t window) {
    // The copy supplies a terminating zero for c_str.
    const GbkBytes text(address); // ends in 0x00, as the library reads it
    const ICE_HANDLE handle = sdk().OpenPreview(text.c_str(), 1, 1, window, &OnPlate, &recorder);
    // Stored so that an inside action can call the library with r.handle.
    recorder.handle = handle;
    return handle;
}

void SimulatorTest::CloseAndMark(ICE_HANDLE handle, Recorder& recorder) {
    EXPECT_EQ(sdk().Close(handle), 1);
    // Set only after Close has returned; any callback still running or starting after this counts
    // in lateCalls.
    recorder.closed = true;
}

std::vector<GbkBytes> SimulatorTest::Journal(const fs::path& cameraFolder) {
    const GbkBytes text = AsGbkBytes(ReadBytes(cameraFolder / L"journal.txt"));
    // The stamp yyyy-mm-dd hh:mm:ss.mmm is 23 characters; with its trailing space that makes 24,
    // which substr(24) removes below.
    static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )");
    std::vector<GbkBytes> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // A final line without \r\n fails the test but is still taken whole, and the loop then
        // ends.
        EXPECT_NE(end, GbkBytes::npos) << "journal line without \\r\\n";
        const GbkBytes line =
            text.substr(start, end == GbkBytes::npos ? GbkBytes::npos : end - start);
        EXPECT_TRUE(std::regex_search(line.bytes(), stamp)) << line;
        // A line of 24 bytes or fewer is kept as it is; it will already have failed the stamp
        // check.
        entries.push_back(line.size() > 24 ? line.substr(24) : line);
        start = end == GbkBytes::npos ? text.size() : end + 2;
    }
    return entries;
}

} // namespace tavo::test
