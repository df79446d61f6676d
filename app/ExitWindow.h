// The exit window "收费" (with Parking=1): the cars waiting at the out lane for the guard, the
// first one shown (the plate read in large letters, its category, decision and why it waits, the
// entry's time and picture beside the exit's, the time stayed, the amount due, 待处理 N for the
// others), and the guard's decisions on it: 收费放行 (F9, Enter) by 现金 or 扫码, 免费放行 (F10)
// with a reason, 取消 (F11, Escape), 减免…, 改车牌…, and for a car without an entry its look-alike
// cars inside (选定入场) or 按无入场收费.
//
// It shows itself topmost whenever a car waits, also over a hidden main window, but never takes
// the focus from what the guard is typing elsewhere: the hot keys act without it, and they are
// the window's only while a car waits. Every decision names the case shown, so a key pressed
// twice or after the button decides nothing more (the desk answers Gone).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/BoothDialogs.h"
#include "app/RecordsWorker.h"
#include "common/Win32Handles_win.h"
#include "station/BoothDesk.h"

namespace tavo {

constexpr wchar_t kExitWindowClass[] = L"TFrmExit_tavoCamera";

// Control ids of the exit window.
constexpr int kExitPlateId = 8001;
constexpr int kExitPendingId = 8002; // 待处理 N
constexpr int kExitInfoId = 8003;    // category, decision, why
constexpr int kExitTimesId = 8004;   // entry, exit, time stayed
constexpr int kExitAmountId = 8005;
constexpr int kExitCashId = 8006;
constexpr int kExitQrId = 8007;
constexpr int kExitReasonId = 8008; // the free release's reason
constexpr int kExitPayId = 8009;    // 收费放行 (F9)
constexpr int kExitFreeId = 8010;   // 免费放行 (F10)
constexpr int kExitCancelId = 8011; // 取消 (F11)
constexpr int kExitReduceId = 8012;
constexpr int kExitCorrectId = 8013;
constexpr int kExitCandidatesId = 8014;
constexpr int kExitPickId = 8015;       // 选定入场
constexpr int kExitNoEntryFeeId = 8016; // 按无入场收费
constexpr int kExitStatusId = 8017;     // what the last decision did, or why it was refused

// The reasons offered for a free release (a typed one is taken as well).
constexpr const char* kFreeReasons[] = {"特殊车辆", "值班员放行", "设备故障"};

class ExitWindow {
public:
    explicit ExitWindow(BoothDesk& desk, AskForm ask = RunFormDialog);
    ExitWindow(const ExitWindow&) = delete;
    ExitWindow& operator=(const ExitWindow&) = delete;
    ~ExitWindow();

    // The cars waiting changed (or may have): the first is shown, without taking the focus; none
    // waiting hides the window and gives the hot keys back. The window is made at the first car.
    void Refresh();
    // The station stops: nothing is decided any more; the window stays until Close.
    void End();
    // Ends and destroys the window.
    void Close();

    // The case shown (0: none).
    std::uint64_t ShownCase() const { return shownCase_; }
    bool HotKeysHeld() const { return hotKeysHeld_; }

    HWND Hwnd() const { return hwnd_; }
    void SetHwnd(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool Create();
    void CreateControls();
    HWND AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id,
                    const RECT& box, HFONT font = nullptr);
    const ExitCase* Shown() const;
    bool EntryUnsettled(const ExitCase& shown) const;
    bool Payable(const ExitCase& shown) const;
    void ShowCase(const ExitCase& shown, bool fresh, std::size_t waiting);
    void ShowCandidates(const ExitCase& shown);
    void RequestPictures(const ExitCase& shown);
    void OnPicturesRead();
    void OnPaint();
    void HoldHotKeys(bool hold);
    void SetStatus(const GbkBytes& text);
    PayWay ChosenWay() const;
    // Runs one decision on the case shown; with no operator named yet, asks the name and tries
    // once more. Shows what became of it and then the next case.
    void Decide(const GbkBytes& what, const std::function<DeskResult(std::uint64_t)>& decision);
    void Pay();
    void Release();
    void Cancel();
    void Reduce();
    void CorrectPlate();
    void PickEntry();
    void ChargeNoEntryFee();
    void OnCommand(WPARAM wParam);
    bool OnNotify(const NMHDR& header);

    BoothDesk& desk_;
    AskForm ask_;
    HWND hwnd_ = nullptr;
    UniqueFont font_;
    UniqueFont plateFont_;
    UniqueFont amountFont_;
    std::uint64_t shownCase_ = 0;
    std::uint64_t chargedCase_ = 0; // the last case charged NoEntryFee
    bool hotKeysHeld_ = false;
    std::array<bool, 3> hotKeyFailureLogged_{};
    bool ended_ = false;

    std::unique_ptr<RecordsWorker> worker_;
    std::uint64_t pictureGeneration_ = 0;
    GbkBytes entryAsked_; // the pictures last asked for
    GbkBytes exitAsked_;
    bool picturesPending_ = false;
    RowPicture entry_;
    RowPicture exit_;
    bool noEntryPicture_ = true;
    bool noExitPicture_ = true;
    bool candidateShown_ = false; // the entry box shows the chosen candidate's
};

} // namespace tavo
