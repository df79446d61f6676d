// The tray icon's one owner removes the icon on every way the station ends: 退出, the taskbar
// entry's close, a WM_CLOSE from another program, an error during the start. Wine drops a
// destroyed window's icon by itself, so each check is made while the window still exists: the
// shell answers a change of the icon (window, 103) only while the icon is there.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/TApplication.h"
#include "app/TrayIcon.h"
#include "app/UFrmMain_tavoCamera.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo {
namespace {

// True while the shell holds the window's icon.
bool IconPresent(HWND window) {
    NOTIFYICONDATAW probe{};
    probe.cbSize = NOTIFYICONDATAW_V1_SIZE;
    probe.hWnd = window;
    probe.uID = kTrayIconId;
    probe.uFlags = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// A plain window for the icon to belong to.
struct PlainWindow {
    PlainWindow()
        : Hwnd(CreateWindowExW(0, L"STATIC", L"tray test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr)) {}
    ~PlainWindow() { DestroyWindow(Hwnd); }
    HWND Hwnd;
};

// A fresh program folder with started logs, as the station has beside its exe.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tavo-tray-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root_);
        SetProgramFolder(Utf16ToGbk(root_.u16string()));
        StartLogUnit();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
};

TEST_F(TrayTest, TheOwnerAddsOnceRemovesWhenToldOrWhenItGoesAndCanAddAgain) {
    PlainWindow window;
    ASSERT_NE(window.Hwnd, nullptr);
    {
        TrayIcon icon;
        icon.SetWindow(window.Hwnd);
        EXPECT_FALSE(icon.Remove()) << "nothing to remove before the first add";
        EXPECT_FALSE(IconPresent(window.Hwnd));
        ASSERT_TRUE(icon.Add());
        ASSERT_TRUE(IconPresent(window.Hwnd));
        EXPECT_FALSE(icon.Add()) << "a second add fails while the icon is there";
        EXPECT_TRUE(IconPresent(window.Hwnd));
        EXPECT_TRUE(icon.SetTip(Utf8ToGbk("【高清车牌识别】左边离线")));

        EXPECT_TRUE(icon.Remove());
        EXPECT_FALSE(IconPresent(window.Hwnd));
        EXPECT_FALSE(icon.Remove()) << "removed once";

        // Added again (as after the shell's restart), with the tip it has now.
        EXPECT_TRUE(icon.Add());
        EXPECT_TRUE(IconPresent(window.Hwnd));
    }
    EXPECT_FALSE(IconPresent(window.Hwnd)) << "the owner took its icon with it";
    EXPECT_TRUE(IsWindow(window.Hwnd));
}

TEST_F(TrayTest, PresentTellsWhetherTheShellHoldsTheIconAndAnIconItHoldsIsRemovedAtTheEnd) {
    PlainWindow window;
    ASSERT_NE(window.Hwnd, nullptr);
    {
        TrayIcon icon;
        icon.SetWindow(window.Hwnd);
        EXPECT_FALSE(icon.Present());
        ASSERT_TRUE(icon.Add());
        EXPECT_TRUE(icon.Present());

        // The shell loses it (Explorer restarting): not there, and an add brings it back.
        NOTIFYICONDATAW removal{};
        removal.cbSize = NOTIFYICONDATAW_V1_SIZE;
        removal.hWnd = window.Hwnd;
        removal.uID = kTrayIconId;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &removal));
        EXPECT_FALSE(icon.Present());
        EXPECT_TRUE(icon.Add());
        EXPECT_TRUE(icon.Present());
        EXPECT_TRUE(IconPresent(window.Hwnd));
    }
    EXPECT_FALSE(IconPresent(window.Hwnd)) << "the owner took its icon with it";
}

// Handles the thread's messages until the run is asked to end (WM_QUIT), at most 10 s.
bool RunUntilQuit() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return true;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return false;
}

// The station's own window, started as the entry starts it, ended each way an operator or
// another program can end it: the icon is gone once the run is asked to end, while the window
// still exists (it is destroyed only after the message loop).
TEST_F(TrayTest, EachWayTheStationIsClosedRemovesTheIconBeforeTheWindowGoes) {
    struct Way {
        const char* Name;
        std::function<void(TApplication&, HWND)> Close;
    };
    const Way ways[] = {
        {"退出 in the tray menu",
         [](TApplication&, HWND main) {
             SendMessageW(main, WM_COMMAND, MAKEWPARAM(kTrayMenuN3, 0), 0);
         }},
        {"the taskbar entry's close",
         [](TApplication& application, HWND) {
             SendMessageW(application.Handle(), WM_CLOSE, 0, 0);
         }},
        {"WM_CLOSE from another program",
         [](TApplication&, HWND main) { PostMessageW(main, WM_CLOSE, 0, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.Name);
        TApplication application;
        application.Initialize();
        auto mainWindow = std::make_unique<TFrmMain_tavoCamera>(application);
        mainWindow->Create();
        const HWND main = mainWindow->Hwnd();
        ASSERT_TRUE(IconPresent(main)) << "shown when the station is ready";

        way.Close(application, main);
        ASSERT_TRUE(RunUntilQuit());
        EXPECT_TRUE(IsWindow(main));
        EXPECT_FALSE(IconPresent(main));
        mainWindow.reset();
    }
}

// The end of the Windows session stops the station in full before it is answered: the icon is
// gone while the window still exists, and the run is asked to end.
TEST_F(TrayTest, TheEndOfTheSessionRemovesTheIconBeforeItIsAnswered) {
    TApplication application;
    application.Initialize();
    auto mainWindow = std::make_unique<TFrmMain_tavoCamera>(application);
    mainWindow->Create();
    const HWND main = mainWindow->Hwnd();
    ASSERT_TRUE(IconPresent(main)) << "shown when the station is ready";

    EXPECT_EQ(SendMessageW(main, WM_ENDSESSION, TRUE, 0), 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(IconPresent(main));
    ASSERT_TRUE(RunUntilQuit());
    mainWindow.reset();
}

} // namespace
} // namespace tavo
