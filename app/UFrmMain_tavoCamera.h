// The station's main window "高清车牌识别" (class TFrmMain_tavoCamera): the two video panels side
// by side, the two hidden edits that hold the last plate and the path of its picture for other
// programs to read, the tray icon and its menu, the tool windows (the records window, the vehicle
// window, and with the car park's desk the booth window and the exit window), and the hiding to the
// tray. Its creation step starts the station's running parts (their owner is the Station) around
// its own step (the decision's edit, the tray icon, the cameras opened), its close step writes the
// camera addresses back, and its destroy step removes the tray icon, closes the tool windows and
// stops the station (the Station's stop order). The end of the Windows session (before it is
// answered) and 退出 run the close step and the whole stop at once, leaving the tool windows to the
// destroy step: a dialog over one may hold its loop on the stack. Plate results, and the station's
// timers and messages, go on to the Station, and the window shows what the Station hands back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/BoothWindow.h"
#include "app/ExitWindow.h"
#include "app/RecordsWindow.h"
#include "app/TApplication.h"
#include "app/TRzPanel.h"
#include "app/TrayIcon.h"
#include "app/VehicleWindow.h"
#include "app/WindowMessages.h"
#include "app/WindowPlatform.h"
#include "common/Bytes.h"
#include "common/StationName.h"
#include "common/Win32Handles_win.h"
#include "station/Station.h"

namespace tavo {

// The window class and caption by which a second start finds the running station. The caption
// is source text (UTF-8), made GBK like every text of the station.
constexpr wchar_t kMainWindowClass[] = L"TFrmMain_tavoCamera";
constexpr std::string_view kMainWindowCaption = kStationName;

// Control ids of the hidden edits: the last plate shown and the path of its full picture.
constexpr int kEdtInputPlateId = 1001;
constexpr int kEdtInputPlateImageId = 1002;
// The vehicle list's decision of the last plate shown, made only with the list on.
constexpr int kEdtInputDecisionId = 1003;
// The car park's read of the last plate shown ("<停车>,<entry id>,<minutes>,<due>"), made only
// with Parking=1.
constexpr int kEdtInputParkingId = 1004;

// Control ids of the panels.
constexpr int kRzPanelTopId = 1010;
constexpr int kRzPanelTopLeftId = 1011;
constexpr int kRzPanelTopRightId = 1012;

// Command ids of the tray menu's items (WM_COMMAND).
constexpr UINT kTrayMenuN1 = 2001; // "显示主界面"
constexpr UINT kTrayMenuN2 = 2002; // "隐藏主界面"
constexpr UINT kTrayMenuN3 = 2003; // "退出"
constexpr UINT kTrayMenuN4 = 2004; // "记录查询", placed before "退出"
constexpr UINT kTrayMenuN5 = 2005; // "车辆名单", after "记录查询", only with the vehicle list
constexpr UINT kTrayMenuN6 = 2006; // "岗亭", before "退出", only with the car park

class TFrmMain_tavoCamera final {
public:
    explicit TFrmMain_tavoCamera(TApplication& application);
    TFrmMain_tavoCamera(const TFrmMain_tavoCamera&) = delete;
    TFrmMain_tavoCamera& operator=(const TFrmMain_tavoCamera&) = delete;
    // Destroys the window; its destroy step stops the station's running parts.
    ~TFrmMain_tavoCamera();

    // Creates the window hidden with its components and runs the creation step. Throws when the
    // window cannot be made or the creation step fails.
    void Create();
    HWND Hwnd() const { return hwnd_; }

    // The window's visible state; making it visible runs the show step.
    bool Visible() const;
    void SetVisible(bool visible);

    // Closes the window: the close step, then the end of the run is requested.
    void Close();
    // Windows is ending the session, or 退出 was chosen: Close, then the station stops in full
    // before the answer, since the process may be ended right after it. The tool windows and
    // the dialogs open over them (whose loops may be on the stack) stay until the destroy step.
    void EndSession();

    // The hidden edits: the trimmed plate, and its full picture's path.
    void SetPlateText(GbkView gbk);
    void SetImagePath(GbkView gbk);

    void SetHwnd(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The steps and handlers of the window.
    void FormCreate();
    void FormShow();
    void FormKeyDown(WPARAM key);
    void FormClose();
    void FormDestroy();
    void LoadSaveAddresses(std::int32_t mode);
    void ReloadCameras(CameraSet& cameras);
    void RzPanel_TopResize();
    void WMPlateResult(WPARAM cameraId, LPARAM ticket);
    void WMTrayNotify(LPARAM mouseMessage);
    // True when the command was taken; false leaves it to the default handling.
    bool OnSysCommand(WPARAM command);
    void N1Click();
    void N2Click();
    void N3Click();
    void N4Click();
    void WMRestoreInstance();

    bool ShownOnce = false;
    GbkBytes LeftIP;
    GbkBytes RightIP;

private:
    void CreateComponents();
    HWND CreateHiddenEdit(int controlId, DWORD extraStyle);
    void OnSize(int clientWidth, int clientHeight);
    bool OnCommand(WPARAM wParam, LPARAM lParam);
    void HideSequence();
    void ShowSequence();
    void PopUpTrayMenu();
    // The window's step within the station's start, once the station is prepared: the decision's
    // edit and the vehicle window's menu item (with the list on), the tray icon, the cameras.
    void VehicleListOn();
    void StationReady(CameraSet& cameras);
    // The cameras the station opens: those whose address looks like one.
    std::vector<WatchedCamera> OpenedCameras(const CameraSet& cameras) const;
    // Shows what the station handed back: the records window's rows, the tray's tip and balloons,
    // the hidden edits.
    void Show(const StationShown& shown);
    void SetEdit(const EditText& edit);
    // The destroy step's stop, once the message loop has ended (no loop of a dialog is on the
    // stack): StopStationLeavingWindows, then the tool windows are destroyed. A second call does
    // nothing more.
    void StopStation();
    // The tray icon, the tool windows' work (the vehicle window's save in hand, the records
    // window's thread), then the station: the Station's stop order. The tool windows and the
    // dialogs over them stay (the vehicle window changes nothing any more, the records window
    // reads nothing) and none is opened again. A second call does nothing more.
    void StopStationLeavingWindows();
    // Adds the tray icon when it is not there; while the shell does not take it, one error-log
    // line and a timer that tries again.
    void ShowTrayIcon();
    // The run is ending: the tray icon goes at once, while the window still exists.
    void RemoveTrayIcon();
    // From the tray menu (with the vehicle list on): shows the vehicle window, made at the first
    // call.
    void OpenVehicles();
    // With the car park's desk: the tray menu's 岗亭 and the exit window that shows itself.
    void BoothOn();
    // From the tray menu: shows the booth window, made at the first call.
    void OpenBooth();
    // From now on the window no longer answers to the running station's caption: a start during
    // the exit waits for the instance lock instead of raising a window that is going.
    void LeaveRunningCaption();

    TApplication& application_;
    HWND hwnd_ = nullptr;
    UniqueFont font_;
    TRzPanel RzPanel_Top;
    TRzPanel RzPanel_TopLeft;
    TRzPanel RzPanel_TopRight;
    HWND edt_inputPlate = nullptr;
    HWND Edt_inputPlateImage = nullptr;
    HWND Edt_inputDecision = nullptr; // only with the vehicle list on
    HWND Edt_inputParking = nullptr;  // only with the car park on
    UniqueMenu TrayPopMenu;
    // The station's timers and messages on this window; made by the creation step.
    std::optional<WindowPlatform> platform_;
    // Everything the station runs; started by the creation step, stopped by the destroy step.
    Station station_;
    TrayIcon tray_;
    // The run is ending: the tray icon is not put back any more.
    bool closing_ = false;
    // The shell did not take the tray icon; its timer tries again.
    bool trayMissing_ = false;
    // The records window and its thread, once the tray menu opens it.
    RecordsWindow records_;
    // The vehicle window, once the tray menu or the records window opens it; closed first.
    std::unique_ptr<VehicleWindow> vehicleWindow_;
    // With the car park's desk: the exit window (shown by itself for a car waiting) and the
    // booth window (from the tray menu).
    std::unique_ptr<ExitWindow> exitWindow_;
    std::unique_ptr<BoothWindow> boothWindow_;
};

} // namespace tavo
