// The station's main window "高清车牌识别" (class TFrmMain_tavoCamera): the two video panels side
// by side, the two hidden edits that hold the last plate and the path of its picture for other
// programs to read, the tray icon's menu, and the hiding to the tray. Its creation step starts
// the station's running parts (their owner is the Station, which owns the tray icon too), its
// close step writes the camera addresses back, and its destroy step stops them again (the
// Station's stop order). The end of the Windows session (before it is answered) and 退出 run the
// close step and the whole stop at once, leaving the tool windows to the destroy step. Plate
// results, and the messages and timers that are not its own, go on to the Station.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/Station.h"
#include "app/TApplication.h"
#include "app/TRzPanel.h"
#include "common/Bytes.h"
#include "common/StationName.h"
#include "common/Win32Handles_win.h"

namespace tavo {

// Sent from outside to raise a running station; its parameters are not used.
constexpr UINT WM_RESTORE_INSTANCE = 0x1403;

// The window class and caption by which a second start finds the running station. The caption
// is source text (UTF-8), made GBK like every text of the station.
constexpr wchar_t kMainWindowClass[] = L"TFrmMain_tavoCamera";
constexpr std::string_view kMainWindowCaption = kStationName;

// Control ids of the hidden edits: the last plate shown and the path of its full picture.
constexpr int kEdtInputPlateId = 1001;
constexpr int kEdtInputPlateImageId = 1002;
// The vehicle list's decision of the last plate shown, made only with the list on.
constexpr int kEdtInputDecisionId = 1003;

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

class TFrmMain_tavoCamera final : private StationWindow {
public:
    explicit TFrmMain_tavoCamera(TApplication& application);
    TFrmMain_tavoCamera(const TFrmMain_tavoCamera&) = delete;
    TFrmMain_tavoCamera& operator=(const TFrmMain_tavoCamera&) = delete;
    // Destroys the window; its destroy step stops the station's running parts.
    ~TFrmMain_tavoCamera() override;

    // Creates the window hidden with its components and runs the creation step. Throws when the
    // window cannot be made or the creation step fails.
    void Create();
    HWND Hwnd() const override { return hwnd_; }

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
    // The window's steps within the station's start.
    void CamerasCreated(CameraSet& cameras) override;
    void StationReady(CameraSet& cameras) override;
    std::vector<WatchedCamera> OpenedCameras(CameraSet& cameras) const override;
    void ShowPlate(const PlateShown& shown) override;
    void VehicleListOn() override;
    void ShowDecision(GbkView text) override;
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
    UniqueMenu TrayPopMenu;
    // Everything the station runs; started by the creation step, stopped by the destroy step.
    Station station_;
};

} // namespace tavo
