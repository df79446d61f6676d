// The vehicle window "车辆名单" (with VehicleList=1): the list in use as a virtual list (plate,
// category, name, phone, unit, start, end, days left, note), sorted by plate, name or end date,
// filtered as the guard types (plate normalised, name, unit, phone), by category and by 即将到期
// or 已过期; adding and editing in a dialog, removing, renewing by 1, 3 or 12 months, importing
// a CSV and exporting the list or the vehicles shown. One window for the whole run, hidden when
// closed.
//
// Every change is saved into bin\Vehicles.csv and put in use at once (ListInUse::SaveChange),
// on a thread of the window's own: the window thread never builds, writes or reads a whole list;
// a saved change is one debug-log line per vehicle (field: old → new). A list that changed on
// disk meanwhile (the watch's reload, or another program's save not read yet) keeps its vehicles:
// the change goes into it, and the window asks only when a vehicle the change touches was changed
// there too. While the list's file cannot be used the window says why (名单文件无法使用：…) and
// saves no change. While the list comes from the site's server (VehicleListUrl) the window only
// shows it (its fetch runs, with a
// usable VehicleListUrl): 名单由服务器管理.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Win32Handles_win.h"
#include "station/BoothDesk.h"
#include "station/ListInUse.h"
#include "vehicles/VehicleEdits.h"
#include "vehicles/VehicleImport.h"

namespace tavo {

constexpr wchar_t kVehicleWindowClass[] = L"TFrmVehicles_tavoCamera";

// Control ids of the vehicle window.
constexpr int kVehiclesSearchId = 4001;
constexpr int kVehiclesCategoryId = 4002; // 全部, then the four categories
constexpr int kVehiclesValidityId = 4003; // 全部, 即将到期, 已过期
constexpr int kVehiclesCountId = 4004;    // 共 M 辆，显示 N 辆
constexpr int kVehiclesListId = 4005;
constexpr int kVehiclesAddId = 4006;
constexpr int kVehiclesEditId = 4007;
constexpr int kVehiclesRemoveId = 4008;
constexpr int kVehiclesRenew1Id = 4009;
constexpr int kVehiclesRenew3Id = 4010;
constexpr int kVehiclesRenew12Id = 4011;
constexpr int kVehiclesImportId = 4012;
constexpr int kVehiclesExportId = 4013;
constexpr int kVehiclesServerId = 4014; // 名单由服务器管理 and the time of the last update
constexpr int kVehiclesTopUpId = 4015;  // 充值…, only with the car park's desk

class VehicleWindow {
public:
    VehicleWindow(ListInUse& vehicles, std::int32_t remindDays, bool fromServer);
    VehicleWindow(const VehicleWindow&) = delete;
    VehicleWindow& operator=(const VehicleWindow&) = delete;
    ~VehicleWindow();

    // Shows the window: made at the first call, brought to the front later. False (one
    // error-log line) when it cannot be made.
    bool Open();
    // Opens the add dialog for a plate (from the records window): the listed vehicle when the
    // plate is listed. Nothing while the list is the server's.
    void AddPlate(GbkView plate);
    // The station closes or stops: a save in hand ends, and from now on nothing is changed,
    // imported or exported and no dialog is opened; the window and the dialogs open over it stay
    // (their loops may be on the stack), and a change chosen in such a dialog is not applied.
    // Close destroys them once their loops have unwound.
    void End();
    // Ends as above and destroys the window; the station's exit calls it when no loop of the
    // window or of its dialogs is on the stack any more.
    void Close();

    // The time of the server's last update of the list, for the window's line (set by the
    // list's fetch when it has one; empty until then).
    void SetServerUpdate(GbkView time);
    // Where the window reads the server's last update (window thread, on its list timer).
    void SetServerUpdateSource(std::function<GbkBytes()> source) {
        serverUpdateSource_ = std::move(source);
    }

    // The car park's desk (with Parking=1), set before the first Open: a 储值车's balance is
    // shown in its column and topped up by 充值… (also while the list is the server's: the
    // balance is the car park's, not the list's).
    void SetDesk(BoothDesk* desk) { desk_ = desk; }

    bool ReadOnly() const { return fromServer_; }

    HWND Hwnd() const { return hwnd_; }
    void SetHwnd(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool Create();
    void Destroy();
    void CreateControls();
    HWND AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id);
    void Layout();
    void TakeList();
    void Refilter();
    void ShowCount();
    void FillItem(NMLVDISPINFOW& info);
    std::vector<std::uint32_t> Selected() const;
    const std::vector<Vehicle>& Listed() const;
    const Vehicle* ListedVehicle(GbkView plate) const;
    bool MayChange();
    // False, after telling the guard why, while the list's file cannot be used.
    bool FileUsable();
    void ShowFileProblem(const GbkBytes& problem);
    void Change(std::vector<Vehicle> after, const char* how, bool mineWins = false);
    void OnSaved(const ListSaveResult& result, std::vector<Vehicle> mine, const char* how);
    void AddOrEdit(Vehicle start, bool editing);
    void EditSelected();
    void RemoveSelected();
    void RenewSelected(std::int32_t months);
    void Import();
    void Export();
    void TopUpSelected();
    // The messages every tool window shares come through ToolWindowMessage.
    template <typename Window>
    friend bool ToolWindowMessage(Window&, UINT, WPARAM, LPARAM, LRESULT&);
    void OnSize();
    void OnCommand(WPARAM wParam);
    bool OnNotify(const NMHDR& header);
    void OnJobDone();
    // Runs the work on the window's own thread; `then` runs on the window thread afterwards.
    bool RunJob(std::function<void()> work, std::function<void()> then);

    ListInUse& vehicles_;
    std::int32_t remindDays_;
    bool fromServer_;
    GbkBytes serverUpdate_;
    GbkBytes fileProblem_; // shown in the server's line while the file cannot be used
    std::function<GbkBytes()> serverUpdateSource_;
    BoothDesk* desk_ = nullptr;

    HWND hwnd_ = nullptr;
    UniqueFont font_;
    HWND search_ = nullptr;
    HWND category_ = nullptr;
    HWND validity_ = nullptr;
    HWND count_ = nullptr;
    HWND list_ = nullptr;
    HWND server_ = nullptr;
    std::vector<HWND> buttons_;
    std::vector<HWND> labels_;

    VehicleListSnapshot snapshot_; // the list the window shows
    std::vector<std::uint32_t> shown_;
    VehicleSort sort_ = VehicleSort::Plate;
    bool descending_ = false;
    std::wstring itemText_;

    std::thread job_;
    bool busy_ = false;
    std::function<void()> then_;
    int modal_ = 0;      // dialogs open over the window
    bool ended_ = false; // the station has stopped: nothing changes any more
};

} // namespace tavo
