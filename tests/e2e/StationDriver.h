// Drives the real station program from outside, as a person or another program would: a
// program folder of its own with the exe, the simulated camera library, a settings file and
// simulated cameras; the process started and ended; its windows found and sent messages; its
// logs, journals, archive and settings read back.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/GbkText.h"

namespace tavo::e2e {

namespace fs = std::filesystem;

// The station's outside interface, written down here on its own so that a wrong value in the
// program shows up as a failure.
constexpr UINT kWmTrayNotify = 0x467;
constexpr UINT kWmRestoreInstance = 0x1403;
constexpr UINT kWmPlateResult = 0x405;
constexpr UINT kTrayIconId = 103;
constexpr int kPlateEditId = 1001;
constexpr int kPlateImageEditId = 1002;
constexpr UINT kTrayMenuShow = 2001; // "显示主界面"
constexpr UINT kTrayMenuHide = 2002; // "隐藏主界面"
constexpr UINT kTrayMenuExit = 2003; // "退出"
constexpr wchar_t kMainClass[] = L"TFrmMain_tavoCamera";
constexpr wchar_t kPanelClass[] = L"TRzPanel";

constexpr auto kPatience = std::chrono::seconds(10);

// Polls the condition until it holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience);

// A path of the build (a Linux path under Wine) as a Windows path: "/x/y" is "Z:\x\y".
fs::path BuildPath(const char* path);

// A text written in the test source (UTF-8) for a W function.
std::wstring Wide(std::string_view utf8);
// GBK texts (ASCII literals among them), each copied.
std::vector<GbkBytes> Texts(std::initializer_list<GbkView> texts);

// A file's bytes as they are; a GBK file's through AsGbkBytes.
Bytes ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, std::string_view bytes);

// The main window's caption and the application window's title, in UTF-16.
std::wstring MainCaption();
std::wstring ApplicationTitle();

// Whether the shell holds an icon for (window, 103): NIM_MODIFY succeeds only for an icon that
// exists.
bool TrayIconPresent(HWND window);
// Removes that icon, as the shell does when it loses it.
bool DeleteTrayIcon(HWND window);

// The text of a control of another process, through WM_GETTEXT, as GBK.
GbkBytes ControlText(HWND window, int controlId);

// Sends a message and waits until the window's thread has handled it.
LRESULT SendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);

// The fields of one CSV line that holds no quoted field.
std::vector<GbkBytes> CsvFields(const GbkBytes& line);
// The lines of a text without their CR LF.
std::vector<GbkBytes> CrLfLines(const GbkBytes& text);
// The lines of the daily index files below a station's folder (Log\Index), oldest file first,
// without their headers; the headers go to `headers` when given.
std::vector<GbkBytes> DayIndexLines(const fs::path& root, std::vector<GbkBytes>* headers = nullptr);

// The hex form of bytes as the simulator journals them: "C3 F6 41".
GbkBytes HexBytes(std::string_view bytes);

// One program folder with the station in it.
class StationFolder {
public:
    StationFolder();
    ~StationFolder();
    StationFolder(const StationFolder&) = delete;
    StationFolder& operator=(const StationFolder&) = delete;

    const fs::path& Root() const { return root_; }

    // bin\FormLayout.ini with these bytes.
    void WriteSettings(GbkView iniText);
    // bin\FormLayout.ini with both cameras' addresses (192.168.1.100 left, 192.168.1.101 right)
    // and these lines in [STATION].
    void WriteSettingsWithStation(GbkView stationLines);
    GbkBytes ReadSettings() const;
    // The value of KEY= in the settings file exactly as stored (no trimming); "<missing>" when
    // there is no such line.
    GbkBytes StoredSetting(GbkView key) const;

    // Addresses and event names are written in the test source (UTF-8).
    // sim\<address>\ with an empty inbox: a camera that can be opened at that address.
    fs::path AddCamera(std::string_view address);
    fs::path CameraFolder(std::string_view address) const;
    // Drops a recognition into a camera's inbox: the pictures first, the .txt (plate, GBK) last.
    void DropRecognition(std::string_view address, std::string_view name, GbkView plate,
                         std::string_view fullPicture, std::string_view closeUpPicture);
    // The journal entries of a camera, without their time stamps.
    std::vector<GbkBytes> Journal(std::string_view address) const;
    // The bytes of a file named by its GBK path relative to the program folder.
    Bytes ReadProgramFile(GbkView gbkRelativePath) const;
    // Every journal.txt below sim\.
    std::vector<fs::path> Journals() const;

    // The texts of the debug log lines (time stamps removed), across the day files in order.
    std::vector<GbkBytes> DebugLogTexts() const;
    // The texts of the error log lines (time stamps removed), across the day files in order.
    std::vector<GbkBytes> ErrorLogTexts() const;
    // The error log files that exist.
    std::vector<fs::path> ErrorLogs() const;
    // Archived pictures below Log\<address>\, as paths relative to the program folder with '\'.
    std::vector<GbkBytes> ArchivedPictures(std::string_view address) const;

private:
    fs::path root_;
};

// One run of the station program.
class StationProcess {
public:
    StationProcess() = default;
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    // Starts tavoCamera.exe from the folder. False when the process could not be made.
    bool Start(const StationFolder& folder);
    // Waits for the process to end; its exit code, or STILL_ACTIVE when it did not end in time.
    DWORD WaitForExit(std::chrono::milliseconds timeout = kPatience);
    bool Running() const;
    DWORD Id() const { return process_.dwProcessId; }
    // Ends the process the hard way (only when a test left it running).
    void Kill();
    // Holds and lets go of the station's main thread, which runs the window: what is posted to
    // the window meanwhile waits in its queue. True when done.
    bool SuspendWindowThread();
    bool ResumeWindowThread();

private:
    PROCESS_INFORMATION process_{};
};

// The running station's main window by class and caption, waited for; null when none came.
HWND WaitForMainWindow();
// Every top-level window of the main window's class.
std::vector<HWND> MainWindows();
// The main window of one station process, waited for; null when none came.
HWND WaitForMainWindowOf(const StationProcess& station);
// Whether the station's instance lock (the named mutex "高清车牌识别") exists.
bool InstanceLockExists();
// The hidden application window that owns the main window.
HWND ApplicationWindow(HWND mainWindow);
// The visible pop-up menu (class "#32768") of the process that owns the window; null when none.
HWND PopUpMenuOf(HWND window);
// A panel of the main window by its name (RzPanel_Top, RzPanel_TopLeft, RzPanel_TopRight).
HWND FindPanel(HWND mainWindow, const wchar_t* name);

// The station's tool windows and their dialogs, as a guard works them.
// A visible top-level window of the class, waited for; null when none came.
HWND WaitForVisibleWindow(const wchar_t* className);
// Clicks a button of a window, as the mouse would (posted: a dialog it opens does not hold the
// test).
void ClickButton(HWND window, int buttonId);
// A visible dialog (class "#32770") by its caption, waited for; null when none came.
HWND WaitForDialog(std::string_view captionUtf8);
// A visible dialog owned by the window (a file dialog, a message box), waited for.
HWND WaitForDialogOver(HWND owner);
// Sets the text of a dialog's control (UTF-8 in the test source).
void SetItemText(HWND dialog, int controlId, std::string_view utf8);
// The file name box of a file dialog (a combo box or an edit); null when it has none.
HWND FileNameBox(HWND fileDialog);
// Picks the file in the file dialog that the window's button opens; true when the dialog took it.
bool PickFile(HWND window, int buttonId, const fs::path& file);

// One station as most tests run it: a program folder of its own with both cameras (192.168.1.100
// left, 192.168.1.101 right), started from a settings text and ended through the tray menu's 退出
// (killed only when it does not end in time). Held by a test, or by a suite in SetUpTestSuite for
// tests that share one station.
class StationRun {
public:
    StationRun();
    // Ends the station when it still runs.
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    StationFolder& Folder() { return folder_; }
    const StationFolder& Folder() const { return folder_; }
    // The process of the latest start (a process that never started before the first).
    StationProcess& Process() { return *process_; }
    // The main window of the latest start; null before it, or when none came.
    HWND Main() const { return main_; }

    // Starts the station with the settings file as it is, and waits for its main window and for
    // the end of its creation step (this start's "连接右边摄像头成功" line). False when any of it
    // did not come. Each start is a new process; the one before must have ended.
    bool Start();
    // Writes bin\FormLayout.ini (GBK bytes), then starts.
    bool StartWithSettings(GbkView iniText);
    // Writes bin\FormLayout.ini with both cameras' addresses and these [STATION] lines (UTF-8 in
    // the test source), then starts.
    bool StartWithStation(std::string_view stationLinesUtf8);
    bool Running() const { return process_->Running(); }
    // Picks 退出 in the tray menu and waits for the end; the exit code, or STILL_ACTIVE when the
    // station did not end in time (it is then killed).
    DWORD Exit(std::chrono::milliseconds timeout = kPatience);

    // Picks an item of the tray menu (its command id) that opens a tool window, and waits for the
    // window of the class to show; null when it did not.
    HWND OpenTrayItem(UINT item, const wchar_t* className);
    // Selects (and focuses) a row of a list view of the station's: the item state goes through the
    // station process's memory. True when the row is selected.
    bool SelectRow(HWND list, int row);

private:
    StationFolder folder_;
    std::unique_ptr<StationProcess> process_;
    HWND main_ = nullptr;
    int starts_ = 0;
};

// The rows of a list view (of any process).
int ListViewRowCount(HWND list);

// The control that has the keyboard focus in the window's thread (another process's too).
HWND FocusOf(HWND window);
// Presses and lets go of a key in a control, as the keyboard would (posted).
void PressKey(HWND control, UINT key);

} // namespace tavo::e2e
