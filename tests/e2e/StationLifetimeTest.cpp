// End-to-end tests of the station's lifetime as a whole: the instance lock held from the first
// step to the last, so that a start during another station's start or exit never makes two
// stations with open cameras, an exit that is quick whatever the archive sweep is doing, and the
// end of the Windows session or 退出 while a dialog of the vehicle window is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>

#include "common/GbkText.h"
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

// The vehicle window and its dialogs.
constexpr UINT kTrayMenuVehicles = 2005; // "车辆名单"
constexpr wchar_t kVehiclesClass[] = L"TFrmVehicles_tavoCamera";
constexpr int kVehiclesAddId = 4006;
constexpr int kVehiclesImportId = 4012;
constexpr int kVehiclePlateId = 5001;

// The dialog open over the vehicle window (or the menu) when the run ends.
enum class OpenDialog {
    Add,               // 添加车辆, a plate typed
    MessageOverTheAdd, // the add dialog's message that the plate is listed (two loops)
    ImportFile,        // the import's file dialog, a file named but not yet opened
    ImportChoice,      // the import's 合并 / 替换 / 取消 after its preview
    TrayMenu,          // the tray menu (not the vehicle window's; its loop ends otherwise)
};
// How the run ends.
enum class RunEnd {
    SessionEnd, // WM_QUERYENDSESSION, then WM_ENDSESSION
    TrayExit,   // 退出 from the tray menu, which opens over the dialog
    Closed,     // WM_CLOSE from another program: the stop comes once the loops have unwound
};

class EndWithADialogOpen : public ::testing::TestWithParam<std::tuple<OpenDialog, RunEnd>> {
protected:
    // Opens the dialog over the vehicle window, or the main window's tray menu; its window, or
    // null.
    HWND Open(OpenDialog which, HWND main, HWND vehicles) {
        if (which == OpenDialog::TrayMenu) {
            PostMessageW(main, kWmTrayNotify, kTrayIconId, WM_RBUTTONDOWN);
            HWND menu = nullptr;
            WaitFor([&] { return (menu = PopUpMenuOf(main)) != nullptr; });
            return menu;
        }
        const fs::path file = folder_.Root() / L"import.csv";
        WriteBytes(file, Utf8ToGbk("车牌,类别\r\n粤F55555,月租车\r\n").bytes());
        if (which == OpenDialog::ImportFile) {
            ClickButton(vehicles, kVehiclesImportId);
            const HWND dialog = WaitForDialogOver(vehicles);
            const HWND box = dialog ? FileNameBox(dialog) : nullptr;
            if (!box)
                return nullptr;
            SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
            return dialog;
        }
        if (which == OpenDialog::ImportChoice) {
            if (!PickFile(vehicles, kVehiclesImportId, file))
                return nullptr;
            return WaitForDialog("导入车辆名单");
        }
        ClickButton(vehicles, kVehiclesAddId);
        const HWND add = WaitForDialog("添加车辆");
        if (!add || which == OpenDialog::Add) {
            if (add)
                SetItemText(add, kVehiclePlateId, "粤F55555");
            return add;
        }
        SetItemText(add, kVehiclePlateId, "闽B11111");
        ClickButton(add, IDOK);
        return WaitForDialogOver(add);
    }

    // 退出 chosen in the tray menu as the guard does: the fifth item with the vehicle list on.
    void ExitFromTheTrayMenu(HWND main) {
        PostMessageW(main, kWmTrayNotify, kTrayIconId, WM_RBUTTONDOWN);
        HWND menu = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (menu = PopUpMenuOf(main)) != nullptr; }))
            << "no tray menu over the dialog";
        for (int item = 0; item < 5; ++item)
            PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    }

    StationFolder folder_;
};

// Whichever dialog of the vehicle window, or the tray menu, is open (each runs a loop of its own,
// below the handler of the message that ends the run), the end of the session and 退出 stop at
// once: while the camera still closes, the dialog and the vehicle window are there. However the run
// ends, once the loops have unwound the station ends with 0, the addresses written and the list
// file as it was (the dialog's change is not applied).
TEST_P(EndWithADialogOpen, StopsAtOnceWithoutDestroyingTheDialogsWindowsAndChangesNothing) {
    const auto [which, end] = GetParam();
    // The camera takes two seconds to close: the stop still runs when the windows are looked at.
    WriteBytes(folder_.AddCamera(kLeft) / L"slow-close", "2000");
    folder_.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP= 192.168.1.100 \r\n"
                          "[STATION]\r\nVehicleList=1\r\n");
    const fs::path list = folder_.Root() / L"bin" / L"Vehicles.csv";
    const GbkBytes listText = Utf8ToGbk("车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n"
                                        "闽B11111,月租车,李四,,,,,\r\n");
    WriteBytes(list, listText.bytes());

    StationProcess station;
    ASSERT_TRUE(station.Start(folder_));
    const HWND main = WaitForMainWindowOf(station);
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<GbkBytes> log = folder_.DebugLogTexts();
        return std::count(log.begin(), log.end(), Utf8ToGbk("连接左边摄像头成功")) == 1;
    }));
    PostMessageW(main, WM_COMMAND, kTrayMenuVehicles, 0);
    const HWND vehicles = WaitForVisibleWindow(kVehiclesClass);
    ASSERT_NE(vehicles, nullptr) << "no vehicle window";
    const HWND dialog = Open(which, main, vehicles);
    ASSERT_NE(dialog, nullptr) << "no dialog over the vehicle window";

    const auto ending = std::chrono::steady_clock::now();
    std::atomic<bool> answered = false;
    DWORD_PTR queryAnswer = 0;
    std::thread session;
    if (end == RunEnd::SessionEnd) {
        session = std::thread([&] {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &queryAnswer);
            SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 30000, &answer);
            answered = true;
        });
    } else if (end == RunEnd::TrayExit) {
        ExitFromTheTrayMenu(main);
    } else {
        PostMessageW(main, WM_CLOSE, 0, 0);
    }
    // The close step has run (the icon goes with it); the stop is under way.
    EXPECT_TRUE(WaitFor([&] { return !TrayIconPresent(main); }));
    std::this_thread::sleep_for(500ms);
    const bool stopping = !answered && station.Running();
    EXPECT_TRUE(stopping) << "the stop ended before the camera could have closed";
    if (stopping && end != RunEnd::Closed) {
        EXPECT_TRUE(IsWindow(dialog)) << "a window whose loop was on the stack was destroyed";
        EXPECT_TRUE(IsWindow(vehicles)) << "a window whose loop was on the stack was destroyed";
    }

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        5s - (std::chrono::steady_clock::now() - ending));
    EXPECT_EQ(station.WaitForExit(std::max(left, 0ms)), 0u) << "not ended with 0 within 5 s";
    if (session.joinable())
        session.join();
    if (station.Running())
        station.Kill();
    if (end == RunEnd::SessionEnd) {
        EXPECT_TRUE(answered);
        EXPECT_EQ(queryAnswer, static_cast<DWORD_PTR>(TRUE));
    }
    EXPECT_EQ(folder_.StoredSetting("LEFTIP"), GbkView(kLeft));
    EXPECT_EQ(LifeEntries(folder_.Journal(kLeft)), Texts({"open", "close", "fini"}));
    EXPECT_EQ(AsGbkBytes(ReadBytes(list)), listText)
        << "the dialog's change was applied; debug log:\n"
        << [&] {
               std::string lines;
               for (const GbkBytes& line : folder_.DebugLogTexts())
                   lines += GbkToUtf8(line) + '\n';
               return lines;
           }();
    EXPECT_FALSE(InstanceLockExists());
    for (const GbkBytes& line : folder_.ErrorLogTexts())
        ADD_FAILURE() << "error log: " << GbkToUtf8(line);
}

// "AddSessionEnd", "ImportChoiceTrayExit", ...
std::string CaseName(const ::testing::TestParamInfo<std::tuple<OpenDialog, RunEnd>>& info) {
    static const char* const dialogs[] = {"Add", "MessageOverTheAdd", "ImportFile", "ImportChoice",
                                          "TrayMenu"};
    static const char* const ends[] = {"SessionEnd", "TrayExit", "Closed"};
    return std::string(dialogs[static_cast<int>(std::get<0>(info.param))]) +
           ends[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    VehicleWindow, EndWithADialogOpen,
    ::testing::Combine(::testing::Values(OpenDialog::Add, OpenDialog::MessageOverTheAdd,
                                         OpenDialog::ImportFile, OpenDialog::ImportChoice),
                       ::testing::Values(RunEnd::SessionEnd, RunEnd::TrayExit, RunEnd::Closed)),
    CaseName);
// 退出 is chosen in the tray menu itself, which ends its loop as any choice does.
INSTANTIATE_TEST_SUITE_P(TrayMenu, EndWithADialogOpen,
                         ::testing::Combine(::testing::Values(OpenDialog::TrayMenu),
                                            ::testing::Values(RunEnd::SessionEnd, RunEnd::Closed)),
                         CaseName);

} // namespace
} // namespace tavo::e2e
