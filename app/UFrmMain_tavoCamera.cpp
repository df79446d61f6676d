// The main window: creation, layout, show, close and destroy steps, the camera connections, the
// tray icon, its messages and menu, the tool windows, and the hand-over of plate results and of
// the station's timers and messages to the station, with the showing of what it hands back.
#include "app/UFrmMain_tavoCamera.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "app/WindowClass.h"
#include "camera/CameraSet.h"
#include "common/CameraAddress.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "parking/ParkingStore.h"
#include "records/CameraSide.h"
#include "records/UMyUtils.h"

namespace tavo {

namespace {

constexpr int kDesignWidth = 1374;
constexpr int kDesignHeight = 805;
constexpr int kLeftPanelDesignWidth = 521;
constexpr int kLeftPanelMinWidth = 400;
constexpr int kLeftPanelMaxWidth = 1000;
constexpr int kFontHeight = 20;
constexpr DWORD kMainWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// Settings section of the window: its component name.
constexpr GbkView kSettingsSection = "FrmMain_tavoCamera";

// The message the shell broadcasts when the taskbar is made anew (Explorer restarted): every
// tray icon is gone then.
UINT TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

// How often a tray icon the shell did not take is tried again.
constexpr UINT kTrayRetryMilliseconds = 5000;

// The left panel's width for a width of RzPanel_Top: half of it, but never less than 400 and
// never more than 1000 pixels.
int LeftPanelWidth(int topWidth) {
    int width = topWidth / 2;
    if (width <= kLeftPanelMinWidth)
        width = kLeftPanelMinWidth;
    if (width >= kLeftPanelMaxWidth)
        width = kLeftPanelMaxWidth;
    return width;
}

} // namespace

TFrmMain_tavoCamera::TFrmMain_tavoCamera(TApplication& application) : application_(application) {}

TFrmMain_tavoCamera::~TFrmMain_tavoCamera() {
    if (hwnd_)
        DestroyWindow(hwnd_);
    if (application_.MainWindow && !IsWindow(application_.MainWindow))
        application_.MainWindow = nullptr;
}

void TFrmMain_tavoCamera::Create() {
    RegisterWindowClass(kMainWindowClass, ForwardingWindowProc<TFrmMain_tavoCamera>,
                        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kDesignWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kDesignHeight) / 2;
    CreateWindowExW(0, kMainWindowClass, WideText(Utf8ToGbk(kMainWindowCaption)).c_str(),
                    kMainWindowStyle, x, y, kDesignWidth, kDesignHeight, application_.Handle(),
                    nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_)
        throw std::runtime_error("the main window cannot be created");
    application_.MainWindow = hwnd_;
    CreateComponents();
    FormCreate();
}

void TFrmMain_tavoCamera::CreateComponents() {
    font_.Reset(CreateFontW(-kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, WideText(Utf8ToGbk("宋体")).c_str()));
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);

    RECT client{};
    GetClientRect(hwnd_, &client);
    RzPanel_Top.OnResize = [this] { RzPanel_TopResize(); };
    RzPanel_Top.Create(hwnd_, L"RzPanel_Top", kRzPanelTopId, client, false);
    const int height = client.bottom - client.top;
    RzPanel_TopLeft.Create(RzPanel_Top.Hwnd(), L"RzPanel_TopLeft", kRzPanelTopLeftId,
                           RECT{0, 0, kLeftPanelDesignWidth, height}, true);
    RzPanel_TopRight.Create(
        RzPanel_Top.Hwnd(), L"RzPanel_TopRight", kRzPanelTopRightId,
        RECT{kLeftPanelDesignWidth, 0, std::max<LONG>(client.right, kLeftPanelDesignWidth), height},
        true);
    // The top panel's first size arrived while it was being made, before the video panels
    // existed: lay them out for it now.
    RzPanel_TopResize();

    // The edits are children of the window itself, so that another program finds them with
    // GetDlgItem on the main window; they are never shown.
    edt_inputPlate = CreateHiddenEdit(kEdtInputPlateId, WS_DISABLED);
    HwndSetText(edt_inputPlate, Utf8ToGbk("闽AR2346"));
    Edt_inputPlateImage = CreateHiddenEdit(kEdtInputPlateImageId, 0);

    TrayPopMenu.Reset(CreatePopupMenu());
    if (!TrayPopMenu)
        throw std::runtime_error("the tray menu cannot be created");
    const std::pair<UINT, const char*> items[] = {{kTrayMenuN1, "显示主界面"},
                                                  {kTrayMenuN2, "隐藏主界面"},
                                                  {kTrayMenuN4, "记录查询"},
                                                  {kTrayMenuN3, "退出"}};
    for (const auto& [id, caption] : items)
        AppendMenuW(TrayPopMenu.Get(), MF_STRING, id, WideText(Utf8ToGbk(caption)).c_str());
}

HWND TFrmMain_tavoCamera::CreateHiddenEdit(int controlId, DWORD extraStyle) {
    const HWND edit =
        MakeChildControl(hwnd_, font_.Get(), L"EDIT", GbkView(),
                         ES_AUTOHSCROLL | ES_READONLY | extraStyle, controlId, RECT{0, 0, 200, 28});
    if (!edit)
        throw std::runtime_error("an edit cannot be created");
    return edit;
}

void TFrmMain_tavoCamera::FormCreate() {
    ShownOnce = false;
    DebugLogEnabled = true;
    platform_.emplace(hwnd_);
    station_.Prepare(*platform_, reinterpret_cast<std::uintptr_t>(hwnd_));
    LeftIP.clear();
    RightIP.clear();
    LoadSaveAddresses(kIniRead);
    if (station_.Vehicles().On())
        StartOptionalPart("车辆名单", [this] { VehicleListOn(); });
    if (station_.ParkingOn())
        StartOptionalPart("停车场", [this] {
            if (!Edt_inputParking)
                Edt_inputParking = CreateHiddenEdit(kEdtInputParkingId, 0);
        });
    if (station_.Desk())
        StartOptionalPart("岗亭", [this] { BoothOn(); });
    tray_.SetWindow(hwnd_);
    TaskbarCreatedMessage();
    ShowTrayIcon();
    CameraSet& cameras = *station_.Cameras();
    StationReady(cameras);
    Show(station_.Run(OpenedCameras(cameras)));
    // The list is the server's only while its fetch runs (a usable URL); otherwise it is kept
    // here, as without one, and a records row can be added to it.
    if (station_.Vehicles().On() && !station_.ListFromServer())
        records_.SetAddToList([this](GbkView plate) {
            OpenVehicles();
            if (vehicleWindow_)
                vehicleWindow_->AddPlate(plate);
        });
}

void TFrmMain_tavoCamera::StationReady(CameraSet& cameras) {
    EnableMenuItem(GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_GRAYED);
    application_.ShowMainForm = false;
    ShownOnce = false;
    DebugLog(Utf8ToGbk("tavoCamera 开始启动"));
    ReloadCameras(cameras);
}

std::vector<WatchedCamera> TFrmMain_tavoCamera::OpenedCameras(const CameraSet& cameras) const {
    // The cameras the station opens: those whose address looks like one.
    std::vector<WatchedCamera> opened;
    const std::tuple<TVerizCamera*, const GbkBytes*, const CameraSide*, HWND> sides[] = {
        {cameras.Camera3, &LeftIP, &kLeftSide, RzPanel_TopLeft.Hwnd()},
        {cameras.Camera13, &RightIP, &kRightSide, RzPanel_TopRight.Hwnd()}};
    for (const auto& [camera, address, side, panel] : sides) {
        GbkBytes trimmed = TrimText(*address);
        if (IsCameraAddress(trimmed))
            opened.push_back({camera, Utf8ToGbk(side->Name), std::move(trimmed),
                              reinterpret_cast<std::uintptr_t>(panel)});
    }
    return opened;
}

void TFrmMain_tavoCamera::FormShow() {
    if (!ShownOnce) {
        application_.ShowMainForm = true;
        ShownOnce = true;
    }
}

void TFrmMain_tavoCamera::FormKeyDown(WPARAM) {
    // Key presses have no meaning for the station.
}

void TFrmMain_tavoCamera::FormClose() {
    LoadSaveAddresses(kIniWrite);
}

void TFrmMain_tavoCamera::FormDestroy() {
    LeaveRunningCaption();
    StopStation();
}

void TFrmMain_tavoCamera::StopStation() {
    StopStationLeavingWindows();
    // No loop of a tool window or of a dialog over it is on the stack any more.
    vehicleWindow_.reset();
    exitWindow_.reset();
    boothWindow_.reset();
    records_.Close();
}

void TFrmMain_tavoCamera::StopStationLeavingWindows() {
    // Whichever way the run ends, the icon does not outlive it.
    RemoveTrayIcon();
    // The vehicle window first: a save in hand ends, and nothing is changed there any more.
    if (vehicleWindow_)
        vehicleWindow_->End();
    // The booth's windows decide and change nothing any more.
    if (exitWindow_)
        exitWindow_->End();
    if (boothWindow_)
        boothWindow_->End();
    records_.StopReading();
    Show(station_.Drain());
    station_.Stop();
}

void TFrmMain_tavoCamera::RemoveTrayIcon() {
    closing_ = true;
    KillTimer(hwnd_, kTrayRetryTimerId);
    tray_.Remove();
}

void TFrmMain_tavoCamera::ShowTrayIcon() {
    // An add fails while the icon is there, so a failed add asks the shell whether it is.
    const bool shown = tray_.Add() || tray_.Present();
    if (shown == !trayMissing_)
        return;
    trayMissing_ = !shown;
    if (shown) {
        KillTimer(hwnd_, kTrayRetryTimerId);
        DebugLog(Utf8ToGbk("托盘图标已添加"));
        return;
    }
    ErrorLog(Utf8ToGbk("托盘图标无法添加，将再试，直到添加"));
    if (SetTimer(hwnd_, kTrayRetryTimerId, kTrayRetryMilliseconds, nullptr) == 0)
        ErrorLog(Utf8ToGbk("托盘图标重试定时器无法启动"));
}

void TFrmMain_tavoCamera::Show(const StationShown& shown) {
    for (const RecordsRow& row : shown.Rows) {
        try {
            records_.Recorded(row.Record, row.Indexed, row.Columns);
        } catch (...) {
            // Out of memory for the row: the window shows it when the day is read again.
        }
    }
    try {
        if (shown.Tip) {
            const bool set = tray_.SetTip(*shown.Tip);
            DebugLog(ShownTipLogText(*shown.Tip, set));
        }
        for (const Balloon& balloon : shown.Balloons) {
            const bool balloonShown =
                tray_.ShowBalloon(balloon.Title, balloon.Text, balloon.Warning);
            DebugLog(ShownBalloonLogText(balloon, balloonShown));
        }
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("托盘提示出错：") + AsGbk(error.what()));
    }
    try {
        if (shown.ExitWaitingChanged && exitWindow_)
            exitWindow_->Refresh();
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("收费窗口出错：") + AsGbk(error.what()));
    }
    try {
        for (const EditText& edit : shown.Edits)
            SetEdit(edit);
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("车牌自动识别报错！") + AsGbk(error.what()));
    } catch (...) {
        ErrorLog(Utf8ToGbk("车牌自动识别报错！unknown error"));
    }
}

void TFrmMain_tavoCamera::SetEdit(const EditText& edit) {
    switch (edit.Edit) {
    case ShownEdit::Decision:
        if (Edt_inputDecision)
            HwndSetText(Edt_inputDecision, edit.Text);
        return;
    case ShownEdit::Parking:
        if (Edt_inputParking)
            HwndSetText(Edt_inputParking, edit.Text);
        return;
    case ShownEdit::Plate:
        SetPlateText(edit.Text);
        return;
    case ShownEdit::ImagePath:
        SetImagePath(edit.Text);
        return;
    }
}

void TFrmMain_tavoCamera::LeaveRunningCaption() {
    SetWindowTextW(hwnd_, L"");
}

void TFrmMain_tavoCamera::LoadSaveAddresses(std::int32_t mode) {
    const std::pair<GbkView, GbkBytes*> fields[] = {{GbkView("leftIP"), &LeftIP},
                                                    {GbkView("rightIP"), &RightIP}};
    for (const auto& [key, field] : fields) {
        GbkBytes value = *field;
        const bool ok = IniValue(kSettingsSection, key, value, mode);
        if (ok && mode == kIniRead) {
            GbkBytes trimmed = TrimText(value);
            if (!trimmed.empty())
                *field = std::move(trimmed);
        }
    }
}

namespace {

// Opens a camera into its panel when the address looks like one, and logs the outcome
// ("连接左边摄像头成功", "连接右边摄像头失败！").
void ConnectCamera(TVerizCamera& camera, const GbkBytes& address, HWND videoWindow,
                   const CameraSide& side) {
    const GbkBytes trimmed = CameraAddressToOpen(address, Utf8ToGbk(side.Name));
    if (trimmed.empty())
        return;
    const bool opened = camera.OpenCamera(trimmed, reinterpret_cast<std::uintptr_t>(videoWindow));
    DebugLog(Utf8ToGbk("连接" + std::string(side.Name) + (opened ? "摄像头成功" : "摄像头失败！")));
}

} // namespace

void TFrmMain_tavoCamera::ReloadCameras(CameraSet& cameras) {
    DebugLog(Utf8ToGbk("重新加载配置 --- 动态数据"));
    HwndSetText(edt_inputPlate, "");
    HwndSetText(Edt_inputPlateImage, "");
    if (Edt_inputDecision)
        HwndSetText(Edt_inputDecision, "");
    if (Edt_inputParking)
        HwndSetText(Edt_inputParking, "");
    cameras.Camera3->CloseCamera();
    cameras.Camera13->CloseCamera();
    ConnectCamera(*cameras.Camera3, LeftIP, RzPanel_TopLeft.Hwnd(), kLeftSide);
    ConnectCamera(*cameras.Camera13, RightIP, RzPanel_TopRight.Hwnd(), kRightSide);
}

void TFrmMain_tavoCamera::RzPanel_TopResize() {
    // The top panel's first size arrives while it is being made, before the two video panels.
    if (!RzPanel_TopLeft.Hwnd() || !RzPanel_TopRight.Hwnd())
        return;
    RECT client{};
    GetClientRect(RzPanel_Top.Hwnd(), &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int left = LeftPanelWidth(width);
    RzPanel_TopLeft.SetBounds(0, 0, left, height);
    RzPanel_TopRight.SetBounds(left, 0, std::max(0, width - left), height);
}

void TFrmMain_tavoCamera::OnSize(int clientWidth, int clientHeight) {
    if (RzPanel_Top.Hwnd())
        RzPanel_Top.SetBounds(0, 0, clientWidth, clientHeight);
}

void TFrmMain_tavoCamera::SetPlateText(GbkView gbk) {
    HwndSetText(edt_inputPlate, gbk);
}

void TFrmMain_tavoCamera::SetImagePath(GbkView gbk) {
    HwndSetText(Edt_inputPlateImage, gbk);
}

void TFrmMain_tavoCamera::VehicleListOn() {
    if (!Edt_inputDecision)
        Edt_inputDecision = CreateHiddenEdit(kEdtInputDecisionId, 0);
    // 车辆名单 between 记录查询 and 退出.
    InsertMenuW(TrayPopMenu.Get(), kTrayMenuN3, MF_BYCOMMAND | MF_STRING, kTrayMenuN5,
                WideText(Utf8ToGbk("车辆名单")).c_str());
}

void TFrmMain_tavoCamera::BoothOn() {
    BoothDesk* desk = station_.Desk();
    if (!desk || exitWindow_)
        return;
    exitWindow_ = std::make_unique<ExitWindow>(*desk);
    // 岗亭 just before 退出 (after 车辆名单 when the list is on).
    InsertMenuW(TrayPopMenu.Get(), kTrayMenuN3, MF_BYCOMMAND | MF_STRING, kTrayMenuN6,
                WideText(Utf8ToGbk("岗亭")).c_str());
}

void TFrmMain_tavoCamera::OpenBooth() {
    BoothDesk* desk = station_.Desk();
    if (!desk || closing_)
        return;
    if (!boothWindow_)
        boothWindow_ = std::make_unique<BoothWindow>(*desk, ProgramPath(kParkingStorePath));
    boothWindow_->Open();
}

void TFrmMain_tavoCamera::OpenVehicles() {
    if (!station_.Vehicles().On() || closing_)
        return;
    if (!vehicleWindow_) {
        // Read-only while the list is the server's (its fetch runs).
        vehicleWindow_ = std::make_unique<VehicleWindow>(
            station_.Vehicles(), station_.Settings().RemindDays, station_.ListFromServer());
        // The server's list is shown with the time the station last had it from the server.
        vehicleWindow_->SetServerUpdate(station_.ListLastUpdate());
        vehicleWindow_->SetServerUpdateSource([this] { return station_.ListLastUpdate(); });
        // A 储值车's balance and its 充值 with the car park's desk.
        vehicleWindow_->SetDesk(station_.Desk());
    }
    vehicleWindow_->Open();
}

void TFrmMain_tavoCamera::WMPlateResult(WPARAM cameraId, LPARAM ticket) {
    Show(station_.PlateResult(static_cast<std::uintptr_t>(cameraId),
                              static_cast<std::intptr_t>(ticket)));
}

bool TFrmMain_tavoCamera::Visible() const {
    return IsWindowVisible(hwnd_) != FALSE;
}

void TFrmMain_tavoCamera::SetVisible(bool visible) {
    ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

void TFrmMain_tavoCamera::Close() {
    try {
        FormClose();
    } catch (const std::exception& error) {
        // The addresses could not be saved; the run ends all the same.
        ErrorLog(Utf8ToGbk("保存摄像头地址失败！") + AsGbk(error.what()));
    } catch (...) {
        ErrorLog(Utf8ToGbk("保存摄像头地址失败！"));
    }
    // Whatever happened above, the icon goes with the window's close and the run ends.
    RemoveTrayIcon();
    // The close may come inside the loop of a dialog over the vehicle window, which the quit
    // then ends: what was being chosen there is not applied.
    if (vehicleWindow_)
        vehicleWindow_->End();
    // Likewise the booth's: nothing chosen in a dialog over them is recorded any more.
    if (exitWindow_)
        exitWindow_->End();
    if (boothWindow_)
        boothWindow_->End();
    LeaveRunningCaption();
    // The quit message ends the loop of every dialog open, but not a menu's: the tray menu, when
    // open (the close may come inside its loop), is ended too.
    EndMenu();
    application_.Terminate();
}

void TFrmMain_tavoCamera::EndSession() {
    // The close, and the station's whole stop before the answer. This may run inside the loop of
    // a dialog or a message box over a tool window: those windows stay until the loops unwind.
    Close();
    StopStationLeavingWindows();
}

void TFrmMain_tavoCamera::HideSequence() {
    SetVisible(false);
    ShowWindow(hwnd_, SW_HIDE);
    ShowWindow(application_.Handle(), SW_HIDE);
}

void TFrmMain_tavoCamera::ShowSequence() {
    if (!Visible())
        SetVisible(true);
    ShowWindow(application_.Handle(), SW_SHOW);
    ShowWindow(hwnd_, SW_SHOW);
}

void TFrmMain_tavoCamera::WMTrayNotify(LPARAM mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDOWN:
        HideSequence();
        break;
    case WM_LBUTTONDBLCLK:
        ShowSequence();
        application_.Restore();
        application_.BringToFront();
        break;
    case WM_RBUTTONDOWN:
        PopUpTrayMenu();
        break;
    default:
        break;
    }
}

void TFrmMain_tavoCamera::PopUpTrayMenu() {
    SetForegroundWindow(hwnd_);
    POINT cursor{};
    GetCursorPos(&cursor);
    TrackPopupMenu(TrayPopMenu.Get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, hwnd_,
                   nullptr);
    // Lets the menu close when the user clicks elsewhere next time.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
}

bool TFrmMain_tavoCamera::OnSysCommand(WPARAM command) {
    const WPARAM masked = command & 0xFFF0;
    if (masked != SC_MINIMIZE && masked != SC_CLOSE)
        return false;
    // The tray icon is put back if it has gone.
    if (!closing_)
        ShowTrayIcon();
    HideSequence();
    return true;
}

void TFrmMain_tavoCamera::N1Click() {
    ShowSequence();
    application_.BringToFront();
}

void TFrmMain_tavoCamera::N2Click() {
    HideSequence();
}

void TFrmMain_tavoCamera::N3Click() {
    // As the end of the session: a dialog open over a tool window ends with the message loop,
    // and changes nothing.
    EndSession();
}

void TFrmMain_tavoCamera::N4Click() {
    if (closing_)
        return;
    const CameraAddresses addresses{LeftIP, RightIP};
    StartOptionalPart("记录查询", [this, &addresses] { records_.Open(addresses); });
}

void TFrmMain_tavoCamera::WMRestoreInstance() {
    if (application_.IsMinimized())
        application_.Restore();
    else
        application_.BringToFront();
}

bool TFrmMain_tavoCamera::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Menu items come with notification code 0 and no control.
    if (HIWORD(wParam) != 0 || lParam != 0)
        return false;
    switch (LOWORD(wParam)) {
    case kTrayMenuN1:
        N1Click();
        return true;
    case kTrayMenuN2:
        N2Click();
        return true;
    case kTrayMenuN3:
        N3Click();
        return true;
    case kTrayMenuN4:
        N4Click();
        return true;
    case kTrayMenuN5:
        OpenVehicles();
        return true;
    case kTrayMenuN6:
        OpenBooth();
        return true;
    default:
        return false;
    }
}

LRESULT TFrmMain_tavoCamera::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            FormShow();
        break;
    case WM_KEYDOWN:
        FormKeyDown(wParam);
        break;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_QUERYENDSESSION:
        // The station never holds up a shutdown or a log-off.
        return TRUE;
    case WM_ENDSESSION:
        // Windows may end the process once this is answered.
        if (wParam)
            EndSession();
        return 0;
    case WM_DESTROY:
        FormDestroy();
        return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam))
            return 0;
        break;
    case WM_PLATE_RESULT:
        WMPlateResult(wParam, lParam);
        return 0;
    case WM_TRAY_NOTIFY:
        WMTrayNotify(lParam);
        return 0;
    case WM_RESTORE_INSTANCE:
        WMRestoreInstance();
        return 0;
    case WM_TIMER:
        if (wParam == kTrayRetryTimerId) {
            if (!closing_)
                ShowTrayIcon();
            return 0;
        }
        if (const std::optional<StationTimer> timer = StationTimerOf(wParam)) {
            Show(station_.Timer(*timer));
            return 0;
        }
        break;
    default:
        if (message == TaskbarCreatedMessage() && message != 0) {
            // The shell was made anew without our icon.
            if (!closing_)
                ShowTrayIcon();
            return 0;
        }
        // The messages of the station's threads.
        if (const std::optional<StationMessage> posted = StationMessageOf(message)) {
            Show(station_.Message(*posted));
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace tavo
