// The booth window "岗亭" (with Parking=1), opened from the tray menu: the operator on duty in
// its title (值班员: name, asked at its first open while none is named), and its pages:
// 场内车辆, the cars the car park believes inside (plate, category, entry time, time so far, the
// entry picture of the row chosen), searched by part of a plate, with the count and the spaces
// left, and the guard's corrections (补录入场…, 删除…, 修正车牌…, each with a reason); and 交班,
// the shift's takings so far, and 交班… that closes the shift, names the next operator and shows
// the closed shift's takings. Keyboard-first (Tab, Enter, Escape closes); one window for the whole
// run, hidden when closed. What it shows is the desk's memory; pictures are read on a thread of
// the window's own, under the archive's picture rule.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/BoothDialogs.h"
#include "app/RecordsWorker.h"
#include "common/Win32Handles_win.h"
#include "station/BoothDesk.h"

namespace tavo {

constexpr wchar_t kBoothWindowClass[] = L"TFrmBooth_tavoCamera";

// Control ids of the booth window.
constexpr int kBoothTabsId = 9001;
constexpr int kBoothSearchId = 9002;
constexpr int kBoothCountId = 9003; // 场内 N 辆，剩余车位 M
constexpr int kBoothInsideId = 9004;
constexpr int kBoothAddEntryId = 9005;
constexpr int kBoothRemoveId = 9006;
constexpr int kBoothCorrectId = 9007;
constexpr int kBoothShiftTitleId = 9008;
constexpr int kBoothTakingsId = 9009;
constexpr int kBoothHandOverId = 9010;
constexpr int kBoothCurrentShiftId = 9011; // back to the shift on duty after a hand-over
constexpr int kBoothStatusId = 9012;       // what the last change did, or why it was refused

// The booth's pages, in the tab control's order.
enum class BoothPage : int { Inside = 0, Shift = 1 };

class BoothWindow {
public:
    explicit BoothWindow(BoothDesk& desk, AskForm ask = RunFormDialog);
    BoothWindow(const BoothWindow&) = delete;
    BoothWindow& operator=(const BoothWindow&) = delete;
    ~BoothWindow();

    // Shows the window: made at the first call, brought to the front later; with no operator
    // named yet, asks the name. False (one error-log line) when it cannot be made.
    bool Open();
    // Shows what the desk holds now (the cars inside, the takings, the operator).
    void Refresh();
    void ShowPage(BoothPage page);
    // The station stops: nothing is changed any more and no dialog is opened.
    void End();
    void Close();

    HWND Hwnd() const { return hwnd_; }
    void SetHwnd(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool Create();
    void CreateControls();
    HWND AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id);
    void Layout();
    RECT PictureBox() const;
    void ShowInside();
    void ShowTakings();
    void ShowTitle();
    const InsideRow* ChosenRow() const;
    void RequestPicture();
    void OnPictureRead();
    void OnPaint();
    // Runs a change at the desk; with no operator named yet, asks the name and tries once more.
    // Tells the guard when nothing was recorded. True when done.
    bool Change(const std::function<DeskResult()>& change);
    void Tell(const GbkBytes& text);
    void AddEntry();
    void RemoveChosen();
    void CorrectChosen();
    void HandOver();
    // The messages every tool window shares come through ToolWindowMessage.
    template <typename Window>
    friend bool ToolWindowMessage(Window&, UINT, WPARAM, LPARAM, LRESULT&);
    void OnSize();
    void OnCommand(WPARAM wParam);
    bool OnNotify(const NMHDR& header);

    BoothDesk& desk_;
    AskForm ask_;
    HWND hwnd_ = nullptr;
    UniqueFont font_;
    HWND tabs_ = nullptr;
    HWND status_ = nullptr;
    std::vector<HWND> insidePage_;
    std::vector<HWND> shiftPage_;
    BoothPage page_ = BoothPage::Inside;
    bool ended_ = false;

    std::vector<InsideRow> rows_;        // the cars inside as last shown
    std::vector<std::size_t> shownRows_; // those the search shows, in the list's order
    std::optional<ShiftTakings> closed_; // the shift just handed over, shown until left

    std::unique_ptr<RecordsWorker> worker_;
    std::uint64_t pictureGeneration_ = 0;
    GbkBytes pictureAsked_;
    bool picturePending_ = false;
    RowPicture picture_;
};

} // namespace tavo
