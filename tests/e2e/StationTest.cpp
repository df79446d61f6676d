// End-to-end tests of the station program: the real tavoCamera.exe with the simulated camera
// library, started, driven and stopped from outside in a virtual display, and judged by what it
// leaves: windows, tray icon, logs, archive, settings and the calls the cameras received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/GbkText.h"
#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";

GbkBytes HexWindow(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return AsGbkBytes(text); // ASCII only
}

std::vector<GbkBytes> GbkLines(std::initializer_list<const char*> utf8) {
    std::vector<GbkBytes> lines;
    for (const char* line : utf8)
        lines.push_back(Utf8ToGbk(line));
    return lines;
}

// The entries of a journal that follow the first entry starting with `marker`.
std::vector<GbkBytes> EntriesAfter(const std::vector<GbkBytes>& journal, GbkView marker) {
    const auto found = std::find_if(journal.begin(), journal.end(), [&](const GbkBytes& entry) {
        return entry.starts_with(marker);
    });
    return found == journal.end() ? std::vector<GbkBytes>{}
                                  : std::vector<GbkBytes>(found + 1, journal.end());
}

bool Contains(const std::vector<GbkBytes>& entries, GbkView entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool IsDigits(GbkView text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One station for the whole suite, started with two simulated cameras whose addresses are stored
// with blanks around them; the suite ends it through the tray menu.
class RunningStation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<StationRun>();
        run_->StartWithSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP= 192.168.1.100 \r\n"
                                "RIGHTIP=\t192.168.1.101  \r\n");
    }

    static void TearDownTestSuite() { run_.reset(); }

    void SetUp() override {
        ASSERT_NE(run_->Main(), nullptr) << "the station's main window did not appear";
        ASSERT_TRUE(run_->Running()) << "the station is not running";
    }

    static HWND Panel(const wchar_t* name) { return FindPanel(run_->Main(), name); }
    static bool Shown() {
        return IsWindowVisible(run_->Main()) && IsWindowVisible(ApplicationWindow(run_->Main()));
    }
    static bool Hidden() {
        return !IsWindowVisible(run_->Main()) && !IsWindowVisible(ApplicationWindow(run_->Main()));
    }
    static void Tray(LPARAM mouseMessage) {
        SendAndWait(run_->Main(), kWmTrayNotify, kTrayIconId, mouseMessage);
    }

    static std::unique_ptr<StationRun> run_;
};

std::unique_ptr<StationRun> RunningStation::run_;

TEST_F(RunningStation, StartsHiddenInTheTrayWithBothCamerasOpenIntoTheirPanels) {
    EXPECT_EQ(run_->Folder().DebugLogTexts(),
              GbkLines({"tavoCamera 开始启动", "重新加载配置 --- 动态数据", "连接左边摄像头成功",
                        "连接右边摄像头成功"}));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());

    // No window and no taskbar entry: only the icon shows the station.
    const HWND application = ApplicationWindow(run_->Main());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(FindWindowW(nullptr, ApplicationTitle().c_str()), application);
    EXPECT_FALSE(IsWindowVisible(run_->Main()));
    EXPECT_FALSE(IsWindowVisible(application));
    EXPECT_TRUE(TrayIconPresent(run_->Main()));

    // The addresses reached the library trimmed (the simulator refuses one with blanks), and
    // each camera draws into its own panel.
    const HWND left = Panel(L"RzPanel_TopLeft");
    const HWND right = Panel(L"RzPanel_TopRight");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    for (const auto& [address, panel] : {std::pair{kLeft, left}, std::pair{kRight, right}}) {
        SCOPED_TRACE(address);
        const std::vector<GbkBytes> journal = run_->Folder().Journal(address);
        ASSERT_EQ(journal.size(), 1u);
        const GbkBytes opened = "open window=" + HexWindow(panel) + " -> ";
        EXPECT_TRUE(journal[0].starts_with(opened)) << journal[0];
        EXPECT_NE(journal[0], opened + "0");
    }

    // The reload emptied the edits, the plate edit's design text included.
    EXPECT_EQ(ControlText(run_->Main(), kPlateEditId), GbkView(""));
    EXPECT_EQ(ControlText(run_->Main(), kPlateImageEditId), GbkView(""));
}

TEST_F(RunningStation, LeftPanelTakesHalfTheWidthBetween400And1000Pixels) {
    const HWND top = Panel(L"RzPanel_Top");
    const HWND left = Panel(L"RzPanel_TopLeft");
    const HWND right = Panel(L"RzPanel_TopRight");
    ASSERT_TRUE(top && left && right);

    // From the start the left panel takes half of the design size's client width.
    RECT window{}, client{};
    GetClientRect(run_->Main(), &client);
    EXPECT_EQ(RectInParent(top).right, client.right);
    EXPECT_EQ(RectInParent(left).right, client.right / 2);
    EXPECT_EQ(RectInParent(right).left, client.right / 2);
    EXPECT_EQ(RectInParent(right).right, client.right);

    // Through the window: the top panel fills the client area.
    GetWindowRect(run_->Main(), &window);
    GetClientRect(run_->Main(), &client);
    const int extraWidth = (window.right - window.left) - client.right;
    const int extraHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(run_->Main(), nullptr, 0, 0, 1366 + extraWidth, 700 + extraHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitFor([&] { return RectInParent(left).right == 683; }));
    EXPECT_EQ(RectInParent(top).right, 1366);
    EXPECT_EQ(RectInParent(top).bottom, 700);
    EXPECT_EQ(RectInParent(right).left, 683);
    EXPECT_EQ(RectInParent(right).right, 1366);
    EXPECT_EQ(RectInParent(left).bottom, 700);

    // Wider than the screen lets a window grow: size the top panel itself.
    struct Case {
        int topWidth, leftWidth, rightWidth;
    };
    const Case cases[] = {{700, 400, 300}, {801, 400, 401}, {2000, 1000, 1000}, {2600, 1000, 1600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topWidth);
        SetWindowPos(top, nullptr, 0, 0, c.topWidth, 500,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(WaitFor([&] { return RectInParent(left).right == c.leftWidth; }));
        const RECT leftRect = RectInParent(left);
        const RECT rightRect = RectInParent(right);
        EXPECT_EQ(leftRect.left, 0);
        EXPECT_EQ(rightRect.left, c.leftWidth);
        EXPECT_EQ(rightRect.right - rightRect.left, c.rightWidth);
        EXPECT_EQ(leftRect.bottom, 500);
        EXPECT_EQ(rightRect.bottom, 500);
    }
}

TEST_F(RunningStation, TrayAndSystemCommandsHideAndShowTheWindowAndKeepTheIcon) {
    Tray(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(Shown());
    Tray(WM_LBUTTONDOWN);
    EXPECT_TRUE(Hidden());

    Tray(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Shown());
    SendAndWait(run_->Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(Hidden());
    EXPECT_FALSE(IsIconic(run_->Main()));
    EXPECT_TRUE(TrayIconPresent(run_->Main()));

    // A close command hides as well, and puts back an icon that the shell lost.
    Tray(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Shown());
    ASSERT_TRUE(DeleteTrayIcon(run_->Main()));
    ASSERT_FALSE(TrayIconPresent(run_->Main()));
    SendAndWait(run_->Main(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(TrayIconPresent(run_->Main()));
    EXPECT_TRUE(run_->Process().Running());

    // A restore request leaves a window hidden in the tray hidden.
    SendAndWait(run_->Main(), kWmRestoreInstance, 0, 0);
    EXPECT_TRUE(Hidden());

    // It restores a minimised application.
    Tray(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Shown());
    const HWND application = ApplicationWindow(run_->Main());
    ShowWindow(application, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(application) != FALSE; }));
    SendAndWait(run_->Main(), kWmRestoreInstance, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(application); }));
    EXPECT_TRUE(IsWindowVisible(run_->Main()));
    Tray(WM_LBUTTONDOWN);
    ASSERT_TRUE(Hidden());

    SendAndWait(run_->Main(), WM_COMMAND, kTrayMenuShow, 0);
    EXPECT_TRUE(Shown());
    SendAndWait(run_->Main(), WM_COMMAND, kTrayMenuHide, 0);
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(TrayIconPresent(run_->Main()));
}

TEST_F(RunningStation, RightButtonPopsTheTrayMenuUpAtTheCursor) {
    Tray(WM_LBUTTONDOWN);
    ASSERT_TRUE(Hidden());
    SetCursorPos(300, 400);
    // The menu runs its own loop inside the handler: post, do not wait.
    PostMessageW(run_->Main(), kWmTrayNotify, kTrayIconId, WM_RBUTTONDOWN);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = PopUpMenuOf(run_->Main())) != nullptr; }));
    RECT rect{};
    GetWindowRect(menu, &rect);
    EXPECT_EQ(rect.left, 300);
    EXPECT_EQ(rect.top, 400);

    // Its first item shows the window.
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitFor([] { return Shown(); }));
    EXPECT_TRUE(WaitFor([] { return PopUpMenuOf(run_->Main()) == nullptr; }));
    Tray(WM_LBUTTONDOWN);
    EXPECT_TRUE(Hidden());
}

TEST_F(RunningStation, RecognitionIsArchivedShownAndSentToTheCamera) {
    const GbkBytes plate =
        Utf8ToGbk("闽AR2346 "); // the trailing blank reaches the names, not the display
    const Bytes full = Bytes("\xFF\xD8 full picture\0 of the car \xFF\xD9", 29);
    const Bytes closeUp = Bytes("\xFF\xD8 plate\0\x01\x02 \xFF\xD9", 17);
    run_->Folder().DropRecognition(kLeft, "rec1", plate, full, closeUp);

    const GbkBytes frame98("serial 00 64 FF FF 62 1B 01 15 01 00 3C 15 01 03 00 FF 00 00 00 00 00 "
                           "00 00 08 00 C3 F6 41 52 32 33 34 36 64 D7 -> 1");
    ASSERT_TRUE(WaitFor([&] { return Contains(run_->Folder().Journal(kLeft), frame98); }));
    ASSERT_TRUE(WaitFor([&] { return ControlText(run_->Main(), kPlateImageEditId) != ""; }));

    // The camera heard the phrase list and the raw plate at once, then the two display frames.
    const std::vector<GbkBytes> journal = run_->Folder().Journal(kLeft);
    EXPECT_EQ(EntriesAfter(journal, "recognition inbox rec1 [" + plate + "] full=29 closeup=17"),
              Texts({
                  "broadcast [121,76,92,2,3,4,6, ] -> 1",
                  "serial " + HexBytes(plate.bytes()) + " -> 1",
                  "status -> 1",
                  "serial 00 64 FF FF 30 09 01 C3 F6 41 52 32 33 34 36 00 B9 -> 1",
                  frame98,
              }));

    // Both pictures in the dated folder of the camera's address, named by time and plate.
    const std::vector<GbkBytes> pictures = run_->Folder().ArchivedPictures(kLeft);
    ASSERT_EQ(pictures.size(), 2u);
    const GbkBytes& fullPath = pictures[0];
    const GbkBytes& closeUpPath = pictures[1];
    const GbkBytes folderPrefix = GbkBytes("Log\\") + kLeft + "\\";
    ASSERT_TRUE(fullPath.starts_with(folderPrefix)) << fullPath;
    // Log\<address>\yyyy\mm\dd\yyyymmddhhnnss_<plate>.jpg
    const GbkBytes dated = fullPath.substr(folderPrefix.size());
    ASSERT_EQ(dated.size(), 11 + 14 + 1 + plate.size() + 4) << fullPath;
    EXPECT_EQ(dated[4], '\\');
    EXPECT_EQ(dated[7], '\\');
    EXPECT_EQ(dated[10], '\\');
    EXPECT_TRUE(IsDigits(dated.substr(11, 14))) << fullPath;
    if (dated.substr(19, 6) > "000002") { // a picture saved at midnight may name the next day
        EXPECT_EQ(dated.substr(11, 8),
                  dated.substr(0, 4) + dated.substr(5, 2) + dated.substr(8, 2));
    }
    EXPECT_EQ(dated.substr(25), "_" + plate + ".jpg");
    EXPECT_EQ(closeUpPath, fullPath.substr(0, fullPath.size() - 4) + "_plate.jpg");
    EXPECT_EQ(run_->Folder().ReadProgramFile(fullPath), full);
    EXPECT_EQ(run_->Folder().ReadProgramFile(closeUpPath), closeUp);

    // Another program reads the trimmed plate and the full picture's path from the edits.
    EXPECT_EQ(ControlText(run_->Main(), kPlateEditId), Utf8ToGbk("闽AR2346"));
    EXPECT_EQ(ControlText(run_->Main(), kPlateImageEditId), fullPath);
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// Another program at the gate posts WM_PLATE_RESULT for a camera whose results were all handled:
// the latest result is handled again, archived a second time and sent in both frames again.
TEST_F(RunningStation, PlateResultMessageFromOutsideHandlesTheLatestResultAgain) {
    const GbkBytes plate = Utf8ToGbk("闽A40501");
    const GbkBytes frame98 =
        "serial 00 64 FF FF 62 1B 01 15 01 00 3C 15 01 03 00 FF 00 00 00 00 00 "
        "00 00 08 00 " +
        HexBytes(plate.bytes());
    const auto frames98 = [&] {
        const std::vector<GbkBytes> journal = run_->Folder().Journal(kLeft);
        return std::count_if(journal.begin(), journal.end(),
                             [&](const GbkBytes& entry) { return entry.starts_with(frame98); });
    };
    const std::size_t picturesBefore = run_->Folder().ArchivedPictures(kLeft).size();
    run_->Folder().DropRecognition(kLeft, "rec405", plate, "full 405", "plate 405");
    ASSERT_TRUE(WaitFor([&] { return frames98() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return ControlText(run_->Main(), kPlateEditId) == plate; }));
    ASSERT_EQ(run_->Folder().ArchivedPictures(kLeft).size(), picturesBefore + 2);
    SendAndWait(run_->Main(), WM_NULL, 0, 0);
    EXPECT_EQ(frames98(), 1) << "one handling per recognition";

    PostMessageW(run_->Main(), kWmPlateResult, 3, 0);
    EXPECT_TRUE(WaitFor([&] { return frames98() == 2; }));
    const std::vector<GbkBytes> pictures = run_->Folder().ArchivedPictures(kLeft);
    ASSERT_EQ(pictures.size(), picturesBefore + 4);
    std::vector<Bytes> contents;
    for (const GbkBytes& picture : pictures)
        if (picture.find(plate) != GbkBytes::npos)
            contents.push_back(run_->Folder().ReadProgramFile(picture));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<Bytes>{"full 405", "full 405", "plate 405", "plate 405"}));
    EXPECT_EQ(ControlText(run_->Main(), kPlateEditId), plate);
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

TEST_F(RunningStation, ResultOfAnOfflineCameraLeavesNoTrace) {
    const GbkBytes plateBefore = ControlText(run_->Main(), kPlateEditId);
    const GbkBytes pathBefore = ControlText(run_->Main(), kPlateImageEditId);
    WriteBytes(run_->Folder().CameraFolder(kRight) / L"offline", "");
    run_->Folder().DropRecognition(kRight, "rec2", Utf8ToGbk("京A12345"), "full", "plate");

    ASSERT_TRUE(WaitFor([&] { return Contains(run_->Folder().Journal(kRight), "status -> 0"); }));
    SendAndWait(run_->Main(), WM_NULL, 0, 0); // the handling of that result has ended
    EXPECT_EQ(
        EntriesAfter(run_->Folder().Journal(kRight), "recognition inbox rec2"),
        Texts({"broadcast [115,76,1,2,3,4,5] -> 1",
               "serial " + HexBytes(Utf8ToGbk("京A12345").bytes()) + " -> 1", "status -> 0"}));
    EXPECT_TRUE(run_->Folder().ArchivedPictures(kRight).empty());
    EXPECT_EQ(ControlText(run_->Main(), kPlateEditId), plateBefore);
    EXPECT_EQ(ControlText(run_->Main(), kPlateImageEditId), pathBefore);
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
    fs::remove(run_->Folder().CameraFolder(kRight) / L"offline");
}

TEST_F(RunningStation, SecondStartRaisesTheRunningWindowAndEnds) {
    Tray(WM_LBUTTONDOWN);
    ASSERT_TRUE(Hidden());
    const std::vector<GbkBytes> logBefore = run_->Folder().DebugLogTexts();
    const std::vector<GbkBytes> leftJournalBefore = run_->Folder().Journal(kLeft);

    StationProcess second;
    ASSERT_TRUE(second.Start(run_->Folder()));
    EXPECT_EQ(second.WaitForExit(), 0u);

    EXPECT_TRUE(WaitFor([] { return IsWindowVisible(run_->Main()) && IsZoomed(run_->Main()); }));
    EXPECT_EQ(MainWindows(), std::vector<HWND>{run_->Main()});
    EXPECT_EQ(run_->Folder().DebugLogTexts(), logBefore);
    EXPECT_EQ(run_->Folder().Journal(kLeft), leftJournalBefore);
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
    EXPECT_TRUE(run_->Process().Running());
}

// Last of the suite: it ends the station.
TEST_F(RunningStation, ExitFromTheTrayMenuSavesTheAddressesAndClosesTheCameras) {
    PostMessageW(run_->Main(), WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(run_->Process().WaitForExit(), 0u);
    EXPECT_FALSE(TrayIconPresent(run_->Main()));
    EXPECT_EQ(FindWindowW(kMainClass, MainCaption().c_str()), nullptr);

    EXPECT_EQ(run_->Folder().StoredSetting("LEFTIP"), GbkView(kLeft));
    EXPECT_EQ(run_->Folder().StoredSetting("RIGHTIP"), GbkView(kRight));
    for (const char* address : {kLeft, kRight}) {
        SCOPED_TRACE(address);
        const std::vector<GbkBytes> journal = run_->Folder().Journal(address);
        // The camera was closed once, and before the library was finalised.
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(journal[journal.size() - 2], GbkView("close"));
        EXPECT_EQ(journal.back(), GbkView("fini"));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), GbkView("close")), 1);
    }
    EXPECT_EQ(run_->Folder().DebugLogTexts().size(), 4u);
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

// Starts whose stored addresses open no camera or a camera that is not there; each is ended by
// a close request from outside. An address that is given but no camera address (the rule of
// common/CameraAddress, tests/camera_addresses.txt) is skipped with an error-log line naming it.
struct AddressCase {
    const char* name;
    const char* settings; // bin\FormLayout.ini, or null for none
    const char* camera;   // a simulated camera that exists, or null
    std::vector<const char*> log;
    GbkView leftWritten;
    GbkView rightWritten;
    std::vector<const char*> errors; // the error log: one line for each address skipped
};

class StartWithAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(StartWithAddresses, OpensOnlyAddressesThatHoldADotAndWritesThemBack) {
    const AddressCase& c = GetParam();
    StationFolder folder;
    if (c.settings)
        folder.WriteSettings(AsGbk(c.settings)); // ASCII only
    if (c.camera)
        folder.AddCamera(c.camera);
    StationProcess station;
    ASSERT_TRUE(station.Start(folder));
    const HWND main = WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    std::vector<GbkBytes> expectedLog;
    for (const char* line : c.log)
        expectedLog.push_back(Utf8ToGbk(line));
    EXPECT_TRUE(WaitFor([&] { return folder.DebugLogTexts().size() >= expectedLog.size(); }));
    SendAndWait(main, WM_NULL, 0, 0);
    EXPECT_EQ(folder.DebugLogTexts(), expectedLog);
    EXPECT_TRUE(folder.Journals().empty()) << "a camera was opened";
    EXPECT_TRUE(TrayIconPresent(main));

    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(station.WaitForExit(), 0u);
    EXPECT_EQ(folder.StoredSetting("LEFTIP"), c.leftWritten);
    EXPECT_EQ(folder.StoredSetting("RIGHTIP"), c.rightWritten);
    std::vector<GbkBytes> expectedErrors;
    for (const char* line : c.errors)
        expectedErrors.push_back(Utf8ToGbk(line));
    EXPECT_EQ(folder.ErrorLogTexts(), expectedErrors);
}

INSTANTIATE_TEST_SUITE_P(
    , StartWithAddresses,
    ::testing::Values(AddressCase{"NoSettingsFile",
                                  nullptr,
                                  nullptr,
                                  {"tavoCamera 开始启动", "重新加载配置 --- 动态数据"},
                                  "",
                                  "",
                                  {}},
                      AddressCase{"MissingKeyAndHostName",
                                  "[FRMMAIN_TAVOCAMERA]\r\nRIGHTIP=camera-host\r\n",
                                  "camera-host",
                                  {"tavoCamera 开始启动", "重新加载配置 --- 动态数据",
                                   "右边摄像头的地址不可用，不打开：camera-host"},
                                  "",
                                  "camera-host",
                                  {"右边摄像头的地址不可用，不打开：camera-host"}},
                      AddressCase{"Ipv6AndDeviceName",
                                  "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=fe80::1\r\nRIGHTIP=con.gate\r\n",
                                  nullptr,
                                  {"tavoCamera 开始启动", "重新加载配置 --- 动态数据",
                                   "左边摄像头的地址不可用，不打开：fe80::1",
                                   "右边摄像头的地址不可用，不打开：con.gate"},
                                  "fe80::1",
                                  "con.gate",
                                  {"左边摄像头的地址不可用，不打开：fe80::1",
                                   "右边摄像头的地址不可用，不打开：con.gate"}},
                      AddressCase{"UnreachableAndBlank",
                                  "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=10.0.0.9\r\nRIGHTIP=   \r\n",
                                  nullptr,
                                  {"tavoCamera 开始启动", "重新加载配置 --- 动态数据",
                                   "连接左边摄像头失败！"},
                                  "10.0.0.9",
                                  "",
                                  {}}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

// Without the camera library beside it, the station still starts and runs: every camera open
// fails, and the error log names the library.
TEST(StationWithoutLibrary, StartsAndReportsEveryOpenAsFailed) {
    StationFolder folder;
    fs::remove(folder.Root() / L"ice_ipcsdk.dll");
    folder.WriteSettings(
        "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\nRIGHTIP=192.168.1.101\r\n");
    StationProcess station;
    ASSERT_TRUE(station.Start(folder));
    const HWND main = WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    const std::vector<GbkBytes> expected =
        GbkLines({"tavoCamera 开始启动", "重新加载配置 --- 动态数据", "连接左边摄像头失败！",
                  "连接右边摄像头失败！"});
    EXPECT_TRUE(WaitFor([&] { return folder.DebugLogTexts() == expected; }));
    const std::vector<GbkBytes> errors = folder.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ice_ipcsdk.dll"), GbkBytes::npos) << GbkToUtf8(errors[0]);
    EXPECT_TRUE(TrayIconPresent(main));

    PostMessageW(main, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(station.WaitForExit(), 0u);
    EXPECT_EQ(folder.StoredSetting("LEFTIP"), GbkView("192.168.1.100"));
}

// A settings file that cannot be rewritten (a folder stands at its name): the addresses are lost,
// the error log says so, and the exit goes on as usual.
TEST(StationSettings, AddressesThatCannotBeSavedGoToTheErrorLogAndTheExitGoesOn) {
    StationFolder folder;
    fs::create_directories(folder.Root() / L"bin" / L"FormLayout.ini");
    StationProcess station;
    ASSERT_TRUE(station.Start(folder));
    const HWND main = WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitFor([&] { return folder.DebugLogTexts().size() >= 2; }));
    EXPECT_TRUE(folder.ErrorLogTexts().empty());

    PostMessageW(main, WM_COMMAND, kTrayMenuExit, 0);
    EXPECT_EQ(station.WaitForExit(), 0u);
    EXPECT_FALSE(TrayIconPresent(main));
    const std::vector<GbkBytes> errors = folder.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(Utf8ToGbk("保存摄像头地址失败！"))) << GbkToUtf8(errors[0]);
}

// The creation step fails (the settings file holds the deletion marker, and the section cannot
// be erased because a folder stands where its replacement would be written): the program ends
// at once with a failure code and an error log line, leaving no window, icon or open camera.
TEST(StationSettings, AnErrorWhileTheMainWindowIsCreatedEndsTheProgramAtOnce) {
    StationFolder folder;
    folder.AddCamera(kLeft);
    folder.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\n!@#DelFlag=!@#339\r\nLEFTIP=192.168.1.100\r\n");
    fs::create_directories(folder.Root() / L"bin" / L"FormLayout.ini.new");
    StationProcess station;
    ASSERT_TRUE(station.Start(folder));
    EXPECT_EQ(station.WaitForExit(), 1u);
    EXPECT_EQ(FindWindowW(kMainClass, MainCaption().c_str()), nullptr);
    const std::vector<GbkBytes> errors = folder.ErrorLogTexts();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(Utf8ToGbk("主窗口创建失败！"))) << GbkToUtf8(errors[0]);
    EXPECT_TRUE(folder.Journals().empty());
    EXPECT_EQ(folder.StoredSetting("LEFTIP"), GbkView("192.168.1.100"));
}

} // namespace
} // namespace tavo::e2e
