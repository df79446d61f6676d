// The outside driver of the station program: folders, process, windows, logs and journals.
#include "tests/e2e/StationDriver.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/GbkText.h"
#include "common/WideText_win.h"

namespace tavo::e2e {

// Turns a '/'-rooted path into a Z: drive path and flips every slash, so "/tmp/a.exe" becomes
// "Z:\tmp\a.exe". Other paths only get their slashes flipped.
fs::path BuildPath(const char* path) {
    std::string text(path);
    if (!text.empty() && text.front() == '/')
        text = "Z:" + text;
    std::replace(text.begin(), text.end(), '/', '\\');
    return fs::path(text);
}

namespace {

// Splits on "\r\n" only. A bare '\n' stays inside its line, and a final "\r\n" adds no empty line:
// "a\r\nb\r\n" gives {"a","b"}, and empty text gives no lines.
std::vector<GbkBytes> SplitLines(const GbkBytes& text) {
    std::vector<GbkBytes> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == GbkBytes::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The lines of a GBK file with their first `stampLength` bytes (the time stamp) removed.
std::vector<GbkBytes> StampedTexts(const fs::path& file, std::size_t stampLength) {
    // Lines shorter than the stamp are kept whole rather than dropped.
    std::vector<GbkBytes> texts;
    for (const GbkBytes& line : SplitLines(AsGbkBytes(ReadBytes(file))))
        texts.push_back(line.size() >= stampLength ? line.substr(stampLength) : line);
    return texts;
}

// Regular files whose name starts with `prefix`, sorted by full path. A missing folder is reported
// through `error` and yields an empty list instead of throwing.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::wstring& prefix) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().wstring().starts_with(prefix))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Checks the condition before looking at the clock, so a zero timeout still gets one check. It
// then polls every 50 ms until the deadline.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Goes through GBK, so characters GBK cannot hold do not survive into the wide text.
std::wstring Wide(std::string_view utf8) {
    return WideText(Utf8ToGbk(utf8));
}

std::vector<GbkBytes> Texts(std::initializer_list<GbkView> texts) {
    return std::vector<GbkBytes>(texts.begin(), texts.end());
}

// A file that cannot be opened yields empty content rather than an error.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Creates any missing parent folders and replaces the whole file.
void WriteBytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::wstring MainCaption() {
    return Wide("高清车牌识别");
}
std::wstring ApplicationTitle() {
    return Wide("【高清车牌识别V1.0.2】");
}

namespace {
// A tray call that names the station's icon (window, id) and changes nothing else of it.
bool StationIconCall(DWORD message, HWND window) {
    // Only the size, window and id are set, and no NIF_* flags, so the call identifies the icon
    // without altering it.
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = window;
    data.uID = kTrayIconId;
    return Shell_NotifyIconW(message, &data) != FALSE;
}
} // namespace

// An NIM_MODIFY that changes nothing succeeds only while an icon with this window and id is
// registered.
bool TrayIconPresent(HWND window) {
    return StationIconCall(NIM_MODIFY, window);
}

bool DeleteTrayIcon(HWND window) {
    return StationIconCall(NIM_DELETE, window);
}

// Returns the marker "<no control>" when the id has no control, so a missing control cannot pass
// for an empty one.
GbkBytes ControlText(HWND window, int controlId) {
    const HWND control = GetDlgItem(window, controlId);
    if (!control)
        return GbkBytes("<no control>");
    DWORD_PTR length = 0;
    // If the call times out, `length` stays 0 and the result is empty. The 10 s limit keeps a hung
    // window from blocking the test.
    SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
    // One extra wide char for the terminator WM_GETTEXT writes; `copied` excludes it, so the
    // resize drops it.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, 10000, &copied);
    text.resize(copied);
    return GbkFromWide(text);
}

// Returns 0 both when the window's answer is 0 and when the send fails or passes 10 s.
LRESULT SendAndWait(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result);
    return static_cast<LRESULT>(result);
}

// Maps both corners (two POINTs) from screen coordinates into the parent's client coordinates.
RECT RectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Splits on every comma with no quoting, so "a,,b" gives {"a","","b"} and an empty line gives one
// empty field.
std::vector<GbkBytes> CsvFields(const GbkBytes& line) {
    std::vector<GbkBytes> fields;
    std::size_t at = 0;
    for (std::size_t comma; (comma = line.find(',', at)) != GbkBytes::npos; at = comma + 1)
        fields.push_back(line.substr(at, comma - at));
    fields.push_back(line.substr(at));
    return fields;
}

// Same splitting as SplitLines: a trailing "\r\n" yields no empty last line.
std::vector<GbkBytes> CrLfLines(const GbkBytes& text) {
    std::vector<GbkBytes> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == GbkBytes::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Files are taken in path order; the first line of each is its header and the rest are data rows.
// Empty files add neither. `headers` may be null when only rows are wanted.
std::vector<GbkBytes> DayIndexLines(const fs::path& root, std::vector<GbkBytes>* headers) {
    std::vector<GbkBytes> lines;
    std::error_code error;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / L"Log" / L"Index", error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::vector<GbkBytes> all = CrLfLines(AsGbkBytes(ReadBytes(file)));
        if (all.empty())
            continue;
        if (headers)
            headers->push_back(all.front());
        lines.insert(lines.end(), all.begin() + 1, all.end());
    }
    return lines;
}

// Upper-case pairs separated by single spaces, e.g. bytes 0x01 0xAB give "01 AB". Empty input
// gives empty text.
GbkBytes HexBytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    GbkBytes hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (!hex.empty())
            hex += ' ';
        // The cast to unsigned char above keeps bytes over 0x7F from indexing with a negative
        // value.
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

StationFolder::StationFolder() {
    // The counter combined with the process id makes every folder distinct, within one run and
    // across parallel runs.
    static int count = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // A folder name outside ASCII, as a station installed in a Chinese-named folder has.
    root_ = fs::path(temp) / (Wide("tavo-e2e-车牌站-") + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(++count));
    // Clears leftovers of an earlier run that had the same name.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // copy_file throws if a target already exists or the source is missing; the remove_all above
    // keeps the first case from happening.
    fs::copy_file(BuildPath(TAVO_STATION_EXE), root_ / L"tavoCamera.exe");
    fs::copy_file(BuildPath(TAVO_SIM_DLL), root_ / L"ice_ipcsdk.dll");
}

// The error_code overload keeps the destructor from throwing while files are still held open.
StationFolder::~StationFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void StationFolder::WriteSettings(GbkView iniText) {
    WriteBytes(root_ / L"bin" / L"FormLayout.ini", iniText.bytes());
}

// Fixes the two camera addresses that StationRun's constructor creates folders for, then appends
// the caller's [STATION] lines as given.
void StationFolder::WriteSettingsWithStation(GbkView stationLines) {
    WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\nRIGHTIP=192.168.1.101\r\n"
                  "[STATION]\r\n" +
                  stationLines);
}

GbkBytes StationFolder::ReadSettings() const {
    return AsGbkBytes(ReadBytes(root_ / L"bin" / L"FormLayout.ini"));
}

// Matches the key at the start of any line, whatever section it is in, and the first match wins.
// Returns the marker "<missing>" when no line has it.
GbkBytes StationFolder::StoredSetting(GbkView key) const {
    const GbkBytes prefix = key + "=";
    // A line ending in a bare '\n' (no '\r') keeps that '\n' after SplitLines, so it is stripped
    // before comparing.
    for (GbkBytes line : SplitLines(ReadSettings())) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    }
    return GbkBytes("<missing>");
}

fs::path StationFolder::CameraFolder(std::string_view address) const {
    return root_ / L"sim" / Wide(address);
}

// Creates the camera's inbox folder and returns the folder above it.
fs::path StationFolder::AddCamera(std::string_view address) {
    const fs::path folder = CameraFolder(address);
    fs::create_directories(folder / L"inbox");
    return folder;
}

void StationFolder::DropRecognition(std::string_view address, std::string_view name, GbkView plate,
                                    std::string_view fullPicture, std::string_view closeUpPicture) {
    // Pictures are written before the .txt appears, so they already exist once the text is
    // visible. An empty picture means that file is not written at all.
    const fs::path inbox = CameraFolder(address) / L"inbox";
    const std::wstring base = Wide(name);
    if (!fullPicture.empty())
        WriteBytes(inbox / (base + L".full.jpg"), fullPicture);
    if (!closeUpPicture.empty())
        WriteBytes(inbox / (base + L".plate.jpg"), closeUpPicture);
    // Written aside and renamed, so the simulator never sees half a .txt.
    const fs::path pending = inbox / (base + L".tmp");
    // The plate text is stored with a CRLF after it.
    WriteBytes(pending, (plate + "\r\n").bytes());
    fs::rename(pending, inbox / (base + L".txt"));
}

std::vector<GbkBytes> StationFolder::Journal(std::string_view address) const {
    // "YYYY-MM-DD HH:MM:SS.mmm " before each entry.
    return StampedTexts(CameraFolder(address) / L"journal.txt", 24);
}

Bytes StationFolder::ReadProgramFile(GbkView gbkRelativePath) const {
    return ReadBytes(root_ / WideText(gbkRelativePath));
}

// Every journal.txt anywhere under sim, in directory iteration order (unsorted). A missing sim
// folder gives an empty list.
std::vector<fs::path> StationFolder::Journals() const {
    std::vector<fs::path> journals;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / L"sim", error))
        if (entry.path().filename() == L"journal.txt")
            journals.push_back(entry.path());
    return journals;
}

std::vector<GbkBytes> StationFolder::DebugLogTexts() const {
    // "YYYY-MM-DD HH:MM:SS " before each text.
    std::vector<GbkBytes> texts;
    // Files are read in name order, and their texts are joined in that order.
    for (const fs::path& file : FilesIn(root_ / L"Log" / L"Debug", L"debugLog_"))
        for (GbkBytes& text : StampedTexts(file, 20))
            texts.push_back(std::move(text));
    return texts;
}

// Same stamp width as the debug log: 19 characters of date and time plus a space.
std::vector<GbkBytes> StationFolder::ErrorLogTexts() const {
    std::vector<GbkBytes> texts;
    for (const fs::path& file : ErrorLogs())
        for (GbkBytes& text : StampedTexts(file, 20))
            texts.push_back(std::move(text));
    return texts;
}

// Only files directly in Log whose names start with "ErrorLog_", sorted.
std::vector<fs::path> StationFolder::ErrorLogs() const {
    return FilesIn(root_ / L"Log", L"ErrorLog_");
}

// Every file under Log/<address>, at any depth, as GBK paths relative to the folder root, sorted
// so comparisons do not depend on iteration order.
std::vector<GbkBytes> StationFolder::ArchivedPictures(std::string_view address) const {
    std::vector<GbkBytes> pictures;
    std::error_code error;
    for (const auto& entry :
         fs::recursive_directory_iterator(root_ / L"Log" / Wide(address), error))
        if (entry.is_regular_file())
            pictures.push_back(GbkFromWide(entry.path().lexically_relative(root_).wstring()));
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// A process still running is ended first; both handles from CreateProcessW are then released.
StationProcess::~StationProcess() {
    if (Running())
        Kill();
    if (process_.hProcess)
        CloseHandle(process_.hProcess);
    if (process_.hThread)
        CloseHandle(process_.hThread);
}

// The working directory is the folder root, so the program's relative paths resolve inside this
// test folder. On success, process_ holds the process and primary-thread handles.
bool StationProcess::Start(const StationFolder& folder) {
    const fs::path exe = folder.Root() / L"tavoCamera.exe";
    // Quoted because the folder name contains spaces-free but non-ASCII text and may contain
    // spaces; CreateProcessW also needs a writable buffer, hence the non-const string.
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.Root().c_str(), &startup, &process_))
        return false;
    return true;
}

bool StationProcess::SuspendWindowThread() {
    // Acts on the primary thread from CreateProcessW. SuspendThread and ResumeThread return
    // (DWORD)-1 on failure.
    return process_.hThread && SuspendThread(process_.hThread) != static_cast<DWORD>(-1);
}

bool StationProcess::ResumeWindowThread() {
    return process_.hThread && ResumeThread(process_.hThread) != static_cast<DWORD>(-1);
}

// Returns STILL_ACTIVE if no process was started or it has not ended within the timeout; otherwise
// its exit code.
DWORD StationProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (!process_.hProcess)
        return STILL_ACTIVE;
    WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count()));
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

// A zero wait reports WAIT_TIMEOUT only while the process is alive.
bool StationProcess::Running() const {
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

// Exit code 99. The wait of up to 10 s lets the process finish ending before its handles are used
// again.
void StationProcess::Kill() {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 10000);
}

// Matches class and caption in any process, unlike WaitForMainWindowOf.
HWND WaitForMainWindow() {
    HWND found = nullptr;
    WaitFor([&] {
        found = FindWindowW(kMainClass, MainCaption().c_str());
        return found != nullptr;
    });
    return found;
}

namespace {

// Returns TRUE every time so enumeration visits all top-level windows. Class names over 63
// characters are cut off and cannot match.
BOOL CALLBACK CollectMainWindow(HWND window, LPARAM list) {
    wchar_t name[64];
    if (GetClassNameW(window, name, 64) && std::wstring(name) == kMainClass)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> MainWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Picks the main-class window owned by this station's process id, so another running station
// cannot be taken for it. With several matches the last one enumerated wins.
HWND WaitForMainWindowOf(const StationProcess& station) {
    HWND found = nullptr;
    WaitFor([&] {
        for (const HWND window : MainWindows()) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == station.Id())
                found = window;
        }
        return found != nullptr;
    });
    return found;
}

bool InstanceLockExists() {
    // The handle is closed at once: held, it would keep the lock alive for the station.
    const HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, Wide("高清车牌识别").c_str());
    if (!lock)
        return false;
    CloseHandle(lock);
    return true;
}

namespace {

struct MenuSearch {
    DWORD process;
    HWND found;
};

// "#32768" is the system class of pop-up menus. Returning FALSE stops enumeration at the first
// visible one belonging to the process.
BOOL CALLBACK FindPopUpMenu(HWND window, LPARAM search) {
    auto& s = *reinterpret_cast<MenuSearch*>(search);
    wchar_t name[16];
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == s.process && IsWindowVisible(window) && GetClassNameW(window, name, 16) &&
        std::wstring(name) == L"#32768") {
        s.found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// Searches every top-level window for a menu of the process that owns `window`. Returns null if
// none is visible.
HWND PopUpMenuOf(HWND window) {
    MenuSearch search{0, nullptr};
    GetWindowThreadProcessId(window, &search.process);
    EnumWindows(FindPopUpMenu, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ApplicationWindow(HWND mainWindow) {
    return GetWindow(mainWindow, GW_OWNER);
}

// RzPanel_Top is looked up as a direct child of the main window and all other panels as children
// of it. Every panel comes back null when RzPanel_Top is missing.
HWND FindPanel(HWND mainWindow, const wchar_t* name) {
    const HWND top = FindWindowExW(mainWindow, nullptr, kPanelClass, L"RzPanel_Top");
    if (std::wstring(name) == L"RzPanel_Top" || !top)
        return top;
    return FindWindowExW(top, nullptr, kPanelClass, name);
}

// The visibility check is repeated after waiting, so a window found but still hidden at the
// deadline gives null.
HWND WaitForVisibleWindow(const wchar_t* className) {
    HWND window = nullptr;
    WaitFor([&] {
        window = FindWindowW(className, nullptr);
        return window && IsWindowVisible(window);
    });
    return window && IsWindowVisible(window) ? window : nullptr;
}

// Posted, not sent, so a click that opens a modal dialog does not block the caller; PickFile
// relies on this to go on and find the dialog.
void ClickButton(HWND window, int buttonId) {
    PostMessageW(GetDlgItem(window, buttonId), BM_CLICK, 0, 0);
}

HWND WaitForDialog(std::string_view captionUtf8) {
    HWND dialog = nullptr;
    WaitFor([&] {
        // "#32770" is the system dialog class. The caption is matched exactly.
        dialog = FindWindowW(L"#32770", Wide(captionUtf8).c_str());
        return dialog && IsWindowVisible(dialog);
    });
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

// The result is reset on every poll, so a dialog that disappears between polls is not returned.
// Among several visible dialogs owned by `owner`, the last one found is kept.
HWND WaitForDialogOver(HWND owner) {
    HWND dialog = nullptr;
    WaitFor([&] {
        dialog = nullptr;
        for (HWND found = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); found;
             found = FindWindowExW(nullptr, found, L"#32770", nullptr))
            if (GetWindow(found, GW_OWNER) == owner && IsWindowVisible(found))
                dialog = found;
        return dialog != nullptr;
    });
    return dialog;
}

void SetItemText(HWND dialog, int controlId, std::string_view utf8) {
    // The temporary wide string lives until the end of the full expression, so it outlasts the
    // synchronous send.
    SendMessageW(GetDlgItem(dialog, controlId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(Wide(utf8).c_str()));
}

HWND FileNameBox(HWND fileDialog) {
    // The file name box of the system's file dialogs: a combo box (cmb13), or an edit (edt1).
    constexpr int kFileNameComboId = 0x47C;
    constexpr int kFileNameEditId = 0x480;
    const HWND combo = GetDlgItem(fileDialog, kFileNameComboId);
    return combo ? combo : GetDlgItem(fileDialog, kFileNameEditId);
}

// Opens the file dialog with the button, types the full path into its name box and posts OK.
// Returns true once the dialog is gone or hidden, and false if no dialog or name box turns up.
bool PickFile(HWND window, int buttonId, const fs::path& file) {
    ClickButton(window, buttonId);
    const HWND dialog = WaitForDialogOver(window);
    if (!dialog)
        return false;
    const HWND box = FileNameBox(dialog);
    if (!box)
        return false;
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
}

// The two addresses match the camera addresses written by WriteSettingsWithStation.
StationRun::StationRun() : process_(std::make_unique<StationProcess>()) {
    folder_.AddCamera("192.168.1.100");
    folder_.AddCamera("192.168.1.101");
}

StationRun::~StationRun() {
    if (process_->Running())
        Exit();
}

// Each call uses a fresh StationProcess, so a restart never reuses the handles of a run that has
// ended.
bool StationRun::Start() {
    process_ = std::make_unique<StationProcess>();
    main_ = nullptr;
    // A station that has just ended may hold its instance lock a moment longer: a start then would
    // only raise its window and end. Started regardless when a station still runs.
    WaitFor([] { return !InstanceLockExists(); });
    if (!process_->Start(folder_))
        return false;
    main_ = WaitForMainWindowOf(*process_);
    if (!main_)
        return false;
    // The debug log accumulates across starts in the same folder. The start counts as complete
    // only when the logged connect text appears as many times as there have been starts, e.g. the
    // second start waits for its second occurrence.
    const long starts = ++starts_;
    const GbkBytes opened = Utf8ToGbk("连接右边摄像头成功");
    return WaitFor([&] {
        const std::vector<GbkBytes> log = folder_.DebugLogTexts();
        return std::count(log.begin(), log.end(), opened) == starts;
    });
}

bool StationRun::StartWithSettings(GbkView iniText) {
    folder_.WriteSettings(iniText);
    return Start();
}

bool StationRun::StartWithStation(std::string_view stationLinesUtf8) {
    folder_.WriteSettingsWithStation(Utf8ToGbk(stationLinesUtf8));
    return Start();
}

// Asks the station to quit through its tray menu command. If the process is still running at the
// timeout, it is killed and STILL_ACTIVE is returned.
DWORD StationRun::Exit(std::chrono::milliseconds timeout) {
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    const DWORD code = process_->WaitForExit(timeout);
    if (code == STILL_ACTIVE)
        process_->Kill();
    return code;
}

// The command is posted so a modal window it opens cannot block this call.
HWND StationRun::OpenTrayItem(UINT item, const wchar_t* className) {
    PostMessageW(main_, WM_COMMAND, item, 0);
    return WaitForVisibleWindow(className);
}

// LVM_SETITEMSTATE reads an LVITEMW pointer in the list's own process, so the item is built there
// with VirtualAllocEx and WriteProcessMemory. The result is true only if the row then reads back
// as selected.
bool StationRun::SelectRow(HWND list, int row) {
    const HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_->Id());
    if (!process)
        return false;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW), MEM_COMMIT, PAGE_READWRITE);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    const bool written =
        remote && WriteProcessMemory(process, remote, &state, sizeof state, nullptr);
    if (written)
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(remote));
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    // LVM_GETITEMSTATE takes only a mask and returns state bits, so no remote memory is needed to
    // check the result.
    return written && SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                   LVIS_SELECTED) == LVIS_SELECTED;
}

int ListViewRowCount(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// The focus of the GUI thread that owns `window`; null if the query fails or nothing has focus.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

void PressKey(HWND control, UINT key) {
    // lParam 1 means a repeat count of 1. For the key-up, 0xC0000001 also sets the previous-state
    // and transition bits that a real release carries.
    PostMessageW(control, WM_KEYDOWN, key, 1);
    PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

} // namespace tavo::e2e
