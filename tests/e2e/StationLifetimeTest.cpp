// End-to-end tests of the station's lifetime as a whole: the instance lock held from the first
// step to the last, so that a start during another station's start or exit never makes two
// stations with open cameras, and an exit that is quick whatever the archive sweep is doing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";

// Whether a window answers to the running station's class and caption, as a second start and
// the programs at the gate look for it.
bool RunningCaptionExists() {
    return FindWindowW(kMainClass, MainCaption().c_str()) != nullptr;
}

// The journal entries that mark a camera's and the library's life: open, close and fini.
std::vector<GbkBytes> LifeEntries(const std::vector<GbkBytes>& journal) {
    std::vector<GbkBytes> entries;
    for (const GbkBytes& entry : journal)
        if (entry.starts_with("open ") || entry == "close" || entry == "fini")
            entries.push_back(entry.starts_with("open ") ? GbkBytes("open") : entry);
    return entries;
}

// Keeps this thread's windows answering while waiting (another process shows them).
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

// The test in the part of a station whose start holds the lock but has no window yet.
class LockHolder {
public:
    LockHolder()
        : mutex_(CreateMutexW(nullptr, TRUE, Wide("高清车牌识别").c_str())),
          held_(mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) {}
    ~LockHolder() { Release(); }
    bool Held() const { return held_; }
    void Release() {
        if (!mutex_)
            return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }

private:
    HANDLE mutex_;
    bool held_;
};

void ExitStation(StationProcess& station, HWND main) {
    PostMessageW(main, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(station.WaitForExit(), 0u);
}

// A start while the first station frees its cameras (the simulated camera takes three seconds
// to close) waits for the lock, and runs as the first instance only once the first has closed
// its camera and finished the library: the two never have the camera open at once.
TEST(StationLifetime, StartDuringTheExitWaitsForTheLockAndThenRunsAsTheFirstInstance) {
    StationFolder folder;
    WriteBytes(folder.AddCamera(kLeft) / L"slow-close", "3000");
    folder.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\n");
    StationProcess first;
    ASSERT_TRUE(first.Start(folder));
    const HWND firstMain = WaitForMainWindowOf(first);
    ASSERT_NE(firstMain, nullptr);
    ASSERT_TRUE(WaitFor([&] { return folder.DebugLogTexts().size() >= 3; }));

    PostMessageW(firstMain, WM_COMMAND, kTrayMenuExit, 0);
    ASSERT_TRUE(WaitFor([] { return !RunningCaptionExists(); }));
    ASSERT_TRUE(first.Running()) << "the first ended before the test could start the second";
    EXPECT_TRUE(InstanceLockExists()) << "the lock goes before the cameras";

    StationProcess second;
    ASSERT_TRUE(second.Start(folder));
    std::this_thread::sleep_for(1s);
    if (first.Running()) {
        EXPECT_TRUE(second.Running()) << "the second start gave up while the first was ending";
        EXPECT_FALSE(RunningCaptionExists()) << "two stations at once";
    }
    EXPECT_EQ(first.WaitForExit(), 0u);
    const HWND secondMain = WaitForMainWindowOf(second);
    ASSERT_NE(secondMain, nullptr) << "the second start did not run as the first instance";
    EXPECT_TRUE(WaitFor([&] { return TrayIconPresent(secondMain); }));
    EXPECT_TRUE(WaitFor([&] { return LifeEntries(folder.Journal(kLeft)).size() >= 4; }));

    ExitStation(second, secondMain);
    EXPECT_EQ(LifeEntries(folder.Journal(kLeft)),
              Texts({"open", "close", "fini", "open", "close", "fini"}))
        << "the first's close and the library's end come before the second's open";
    EXPECT_TRUE(folder.ErrorLogs().empty());
}

// A start that finds the lock held by a station that has no window yet waits for it: when the
// window comes it is raised and the start ends; when the lock is let go instead, the start runs
// as the first instance.
TEST(StationLifetime, StartWhileAnotherIsStartingWaitsForItsWindowOrItsLock) {
    StationFolder folder;
    folder.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=\r\n");
    // The second start, made while the test holds the lock with no window: it waits.
    const auto startWaiting = [&](StationProcess& second) {
        ASSERT_TRUE(second.Start(folder));
        std::this_thread::sleep_for(1500ms);
        EXPECT_TRUE(second.Running()) << "it did not wait";
        EXPECT_TRUE(MainWindows().empty());
    };
    {
        LockHolder starting;
        ASSERT_TRUE(starting.Held());
        StationProcess second;
        startWaiting(second);

        // The starting station's window appears.
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kMainClass;
        RegisterClassW(&windowClass);
        const HWND window =
            CreateWindowExW(0, kMainClass, MainCaption().c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 300,
                            200, nullptr, nullptr, instance, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return !second.Running(); }, 10s));
        EXPECT_EQ(second.WaitForExit(), 0u);
        PumpUntil([&] { return IsZoomed(window) != FALSE; }, 2s);
        EXPECT_TRUE(IsWindowVisible(window) && IsZoomed(window)) << "the window was not raised";
        DestroyWindow(window);
        UnregisterClassW(kMainClass, instance);
    }
    {
        LockHolder starting;
        ASSERT_TRUE(starting.Held());
        StationProcess second;
        startWaiting(second);
        starting.Release();
        const HWND main = WaitForMainWindowOf(second);
        ASSERT_NE(main, nullptr) << "the start did not run once the lock was free";
        EXPECT_TRUE(WaitFor([&] { return TrayIconPresent(main); }));
        ExitStation(second, main);
    }
    EXPECT_TRUE(folder.ErrorLogs().empty());
}

// Old pictures as the archive leaves them: `count` pictures in day folders of 100 below
// Log\<address>\2023\mm\dd, written straight through the system (the test's own setup).
void WriteOldPictures(const StationFolder& folder, std::string_view address, int count) {
    for (int i = 0; i < count; ++i) {
        const int dayFolder = i / 100;
        char relative[96];
        std::snprintf(relative, sizeof relative, "Log\\%.*s\\2023\\%02d\\%02d",
                      static_cast<int>(address.size()), address.data(), 1 + dayFolder / 28 % 12,
                      1 + dayFolder % 28);
        const fs::path day = folder.Root() / fs::path(Wide(relative));
        if (i % 100 == 0)
            fs::create_directories(day);
        char name[64];
        std::snprintf(name, sizeof name, "20230101000000_A%05d_%d.jpg", i % 100, dayFolder);
        const HANDLE file = CreateFileW((day / fs::path(Wide(name))).c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "JPEG", 4, &written, nullptr);
        CloseHandle(file);
    }
}

int PicturesBelow(const fs::path& folder) {
    std::error_code error;
    int count = 0;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        count += it->is_regular_file() ? 1 : 0;
    return count;
}

// 退出 in the middle of a sweep of many old pictures ends the station at once, the sweep cut
// short at its next deletion; the next start's sweep goes on with what is left. The number of
// pictures can be raised with TAVO_SWEEP_PICTURES to measure the exit on a larger archive.
TEST(StationLifetime, ExitInTheMiddleOfASweepIsQuickAndTheNextStartGoesOn) {
    const char* asked = std::getenv("TAVO_SWEEP_PICTURES");
    const int pictures = asked ? std::max(1000, std::atoi(asked)) : 10000;
    StationFolder folder;
    folder.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=\r\n[STATION]\r\nKeepDays=30\r\n");
    WriteOldPictures(folder, "10.0.0.9", pictures);
    const fs::path archive = folder.Root() / L"Log" / L"10.0.0.9";
    const GbkBytes deleted = Utf8ToGbk("已删除过期的存档文件夹：Log\\10.0.0.9\\2023\\");
    const auto sweeping = [&] {
        const std::vector<GbkBytes> lines = folder.DebugLogTexts();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const GbkBytes& line) { return line.starts_with(deleted); });
    };

    StationProcess first;
    ASSERT_TRUE(first.Start(folder));
    const HWND main = WaitForMainWindowOf(first);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor(sweeping, 30s)) << "the sweep did not start";

    const auto asking = std::chrono::steady_clock::now();
    PostMessageW(main, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(first.WaitForExit(60s), 0u);
    const auto exitTook = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asking);
    const int left = PicturesBelow(archive);
    std::printf("exit during a sweep of %d old pictures: %lld ms; %d pictures left\n", pictures,
                static_cast<long long>(exitTook.count()), left);
    EXPECT_GT(left, 0) << "the exit waited for the whole sweep";
    EXPECT_FALSE(InstanceLockExists());

    StationProcess next;
    ASSERT_TRUE(next.Start(folder));
    const HWND nextMain = WaitForMainWindowOf(next);
    ASSERT_NE(nextMain, nullptr);
    // Only the year folder is looked at while the sweep runs: a folder the test holds open
    // could not be deleted under it.
    // Some 300 deletions a second on a busy machine under Wine, with room to spare.
    const std::chrono::seconds sweepTime(std::max(120, pictures / 80));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(archive / L"2023"); }, sweepTime))
        << "the next start's sweep did not finish the job";
    ExitStation(next, nextMain);
    EXPECT_EQ(PicturesBelow(archive), 0);
    for (const GbkBytes& line : folder.ErrorLogTexts())
        ADD_FAILURE() << "error log: " << line;
}

} // namespace
} // namespace tavo::e2e
