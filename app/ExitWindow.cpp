// The exit window: its controls, the case shown, the hot keys, the guard's decisions and the
// pictures read on a thread of the window's own.
#include "app/ExitWindow.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/BoothPictures.h"
#include "app/BoothText.h"
#include "app/DialogKeys.h"
#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "app/WindowClass.h"
#include "app/WindowMessages.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "records/DecisionText.h"

namespace tavo {

namespace {

// Shows the exit case at the front of the desk's waiting queue so the guard can decide it. Refresh
// makes the window the first time a car waits, fills it from that case and hides it again when the
// queue is empty; F9–F11 are registered as global hot keys only while a case is on screen. Every
// decision goes through Decide, which calls the desk with the shown case's number, asks for the
// operator's name once on NoOperator, writes the status line and refreshes. The entry and exit
// pictures are requested from a RecordsWorker under a generation number, and each reply arrives as
// WM_EXIT_PICTURES_READY.
constexpr int kClientWidth = 960;
constexpr int kClientHeight = 660;
// The two picture boxes sit side by side, each 460 wide (10..470 and 490..950) and 230 tall
// (200..430); pictures are asked at 458x228 to leave a one-pixel frame on each side.
constexpr int kPicturesTop = 200;
constexpr int kPicturesBottom = 430;
constexpr RECT kEntryBox{10, kPicturesTop, 470, kPicturesBottom};
constexpr RECT kExitBox{490, kPicturesTop, 950, kPicturesBottom};

// Ties the id that WM_HOTKEY reports to its virtual key and to the name used in the log line when
// registration fails.
struct HotKey {
    int Id;
    UINT Key;
    const char* Name;
};
constexpr HotKey kHotKeys[] = {{kExitPayHotKeyId, VK_F9, "F9"},
                               {kExitFreeHotKeyId, VK_F10, "F10"},
                               {kExitCancelHotKeyId, VK_F11, "F11"}};

HFONT LargeFont(int height) {
    // A negative height asks CreateFontW for the character height rather than the cell height, so
    // 44 and 30 are the sizes of the glyphs themselves.
    return CreateFontW(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei");
}

} // namespace

// A noentry case whose entry is not settled yet (no candidate picked, no NoEntryFee charged; a
// NoEntryFee of 0 is told by the case the window charged).
bool ExitWindow::EntryUnsettled(const ExitCase& shown) const {
    // All four tests are needed: a noentry case with no stay picked and nothing due may still be
    // settled by a no-entry fee of 0. chargedCase_ marks that case; e.g. case 7 stays unsettled
    // until ChargeNoEntryFee succeeds for 7.
    return shown.Why == ExitWhy::NoEntry && shown.StayId == 0 && shown.DueFen == 0 &&
           shown.CaseNo != chargedCase_;
}

// Whether 收费放行 applies: a denied car owes nothing, and a car without an entry first needs one.
bool ExitWindow::Payable(const ExitCase& shown) const {
    return shown.Why != ExitWhy::Denied && !EntryUnsettled(shown);
}

namespace {

GbkBytes DecisionText(VehicleDecision decision) {
    return DecisionShownWord(AsGbk(DecisionWord(decision)));
}

GbkBytes AmountText(const ExitCase& shown, bool unsettled) {
    // The order matters: a denied car is never charged even without an entry, and a short balance
    // shows the rest still owed alongside what the balance already paid and the total.
    if (shown.Why == ExitWhy::Denied)
        return Utf8ToGbk("黑名单车辆，不收费");
    if (unsettled)
        return Utf8ToGbk("无入场记录：请选定入场或按无入场收费");
    if (shown.Why == ExitWhy::BalanceShort)
        return Utf8ToGbk("应收 ") + MoneyText(shown.RestFen) + Utf8ToGbk("（余额已付 ") +
               MoneyText(shown.FromBalanceFen) + Utf8ToGbk("，共 ") + MoneyText(shown.DueFen) +
               Utf8ToGbk("）");
    return Utf8ToGbk("应收 ") + MoneyText(shown.RestFen);
}

// The same list fills the free-release combo box and the reduction form's choice field.
std::vector<GbkBytes> ReasonItems() {
    std::vector<GbkBytes> items;
    for (const char* reason : kFreeReasons)
        items.push_back(Utf8ToGbk(reason));
    return items;
}

} // namespace

// No window is made here; the first Refresh that finds a car waiting makes it.
ExitWindow::ExitWindow(BoothDesk& desk, AskForm ask) : desk_(desk), ask_(std::move(ask)) {}

ExitWindow::~ExitWindow() {
    Close();
}

// ended_ stops Refresh and Decide from doing anything more. The worker is stopped but kept until
// Close.
void ExitWindow::End() {
    ended_ = true;
    HoldHotKeys(false);
    if (worker_)
        worker_->Stop();
}

void ExitWindow::Close() {
    // End runs first so the hot keys are unregistered while hwnd_ still names the window, and the
    // worker is dropped before the window it posts to is destroyed.
    End();
    worker_.reset();
    if (hwnd_) {
        RemoveDialogKeysWindow(hwnd_);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

bool ExitWindow::Create() {
    try {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&classes);
        // The window procedure forwards to this object, which goes in as the creation parameter.
        // CreateControls and AddDialogKeysWindow rely on hwnd_ already holding the new window when
        // CreateWindowExW returns.
        RegisterWindowClass(kExitWindowClass, ForwardingWindowProc<ExitWindow>,
                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
        // There is no system menu and no sizing frame, so the window has a fixed size and no close
        // box. It stays topmost above other windows.
        const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        const DWORD extended = WS_EX_TOPMOST | WS_EX_APPWINDOW;
        RECT box{0, 0, kClientWidth, kClientHeight};
        // Grows the 960x660 client area to the outer size; the window is then centred and clamped
        // at 0 when the screen is smaller.
        AdjustWindowRectEx(&box, style, FALSE, extended);
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
        const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
        if (!CreateWindowExW(extended, kExitWindowClass, WideText(Utf8ToGbk("收费")).c_str(), style,
                             x, y, width, height, nullptr, nullptr, GetModuleHandleW(nullptr),
                             this))
            throw std::runtime_error("the window cannot be made");
        CreateControls();
        AddDialogKeysWindow(hwnd_);
        worker_ = std::make_unique<RecordsWorker>(hwnd_, WM_EXIT_PICTURES_READY);
        if (!worker_->Start())
            worker_.reset(); // the window works without pictures
        return true;
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("收费窗口无法打开：") + AsGbk(error.what()));
        // Close destroys whatever was made and sets ended_ through End; resetting ended_ lets a
        // later Refresh try again.
        Close();
        ended_ = false;
        return false;
    }
}

HWND ExitWindow::AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id,
                            const RECT& box, HFONT font) {
    // Controls without their own font get the message font.
    const HWND control = MakeChildControl(hwnd_, font ? font : font_.Get(), className,
                                          Utf8ToGbk(utf8Text), WS_VISIBLE | style, id, box);
    if (!control)
        throw std::runtime_error("a control cannot be made");
    return control;
}

void ExitWindow::CreateControls() {
    // The three fonts are owned by the window object and must outlive the controls that use them.
    font_.Reset(CreateMessageFont());
    plateFont_.Reset(LargeFont(44));
    amountFont_.Reset(LargeFont(30));
    AddControl(L"STATIC", "", SS_CENTERIMAGE, kExitPlateId, RECT{10, 8, 600, 68}, plateFont_.Get());
    AddControl(L"STATIC", "", SS_CENTERIMAGE | SS_RIGHT, kExitPendingId, RECT{610, 8, 950, 68},
               amountFont_.Get());
    AddControl(L"STATIC", "", SS_CENTERIMAGE, kExitInfoId, RECT{10, 72, 950, 98});
    AddControl(L"STATIC", "", SS_CENTERIMAGE, kExitTimesId, RECT{10, 100, 950, 126});
    AddControl(L"STATIC", "", SS_CENTERIMAGE, kExitAmountId, RECT{10, 128, 950, 172},
               amountFont_.Get());

    // A car without an entry: the cars inside most like it.
    const HWND list = AddControl(WC_LISTVIEWW, "",
                                 WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL |
                                     LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                 kExitCandidatesId, RECT{10, 440, 700, 540});
    // Full-row selection, so a click anywhere on a row picks that candidate.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    InsertListColumn(list, 0, Utf8ToGbk("车牌"), 140);
    InsertListColumn(list, 1, Utf8ToGbk("入场时间"), 160);
    InsertListColumn(list, 2, Utf8ToGbk("相似"), 200);
    AddControl(L"BUTTON", "选定入场", WS_TABSTOP | BS_PUSHBUTTON, kExitPickId,
               RECT{710, 440, 950, 472});
    AddControl(L"BUTTON", "按无入场收费", WS_TABSTOP | BS_PUSHBUTTON, kExitNoEntryFeeId,
               RECT{710, 480, 950, 512});

    // WS_GROUP on 现金 starts the radio group, and WS_GROUP on the following label ends it, so the
    // arrow keys move only between the two payment ways.
    AddControl(L"BUTTON", "现金", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, kExitCashId,
               RECT{10, 552, 80, 578});
    AddControl(L"BUTTON", "扫码", BS_AUTORADIOBUTTON, kExitQrId, RECT{84, 552, 154, 578});
    CheckRadioButton(hwnd_, kExitCashId, kExitQrId, kExitCashId);
    AddControl(L"STATIC", "免费原因", SS_CENTERIMAGE | WS_GROUP, -1, RECT{170, 552, 240, 578});
    // The 200-pixel height includes the drop-down list. CBS_DROPDOWN lets the guard type a reason
    // that is not in the list.
    const HWND reason =
        AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                   kExitReasonId, RECT{244, 552, 480, 752});
    for (const GbkBytes& item : ReasonItems())
        SendMessageW(reason, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(item).c_str()));

    // 收费放行 is the default push button, so Enter (IDOK) charges unless the focus is in the reason
    // box.
    const std::pair<int, const char*> buttons[] = {{kExitPayId, "收费放行 (F9)"},
                                                   {kExitFreeId, "免费放行 (F10)"},
                                                   {kExitCancelId, "取消 (F11)"},
                                                   {kExitReduceId, "减免…"},
                                                   {kExitCorrectId, "改车牌…"}};
    int x = 10;
    for (const auto& [id, text] : buttons) {
        // With 8 between buttons they land at 10–190, 198–378, 386–566, 574–694 and 702–822.
        const int width = id == kExitReduceId || id == kExitCorrectId ? 120 : 180;
        AddControl(L"BUTTON", text,
                   WS_TABSTOP | (id == kExitPayId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), id,
                   RECT{x, 586, x + width, 624});
        x += width + 8;
    }
    AddControl(L"STATIC", "", SS_CENTERIMAGE, kExitStatusId, RECT{10, 630, 950, 656});
}

// Yields a case only while the queue's front is the one displayed. A decision therefore never
// lands on a car the window has not shown yet.
const ExitCase* ExitWindow::Shown() const {
    const std::deque<ExitCase>& waiting = desk_.Waiting();
    if (waiting.empty() || waiting.front().CaseNo != shownCase_)
        return nullptr;
    return &waiting.front();
}

void ExitWindow::Refresh() {
    if (ended_)
        return;
    const std::deque<ExitCase>& waiting = desk_.Waiting();
    if (waiting.empty()) {
        // An empty queue forgets the shown case, so the next car counts as fresh.
        shownCase_ = 0;
        HoldHotKeys(false);
        if (hwnd_)
            ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    if (!hwnd_ && !Create())
        return;
    const ExitCase& first = waiting.front();
    // Fresh means a different car: its payment way and reason are reset, and its candidate list is
    // rebuilt.
    const bool fresh = first.CaseNo != shownCase_;
    shownCase_ = first.CaseNo;
    ShowCase(first, fresh, waiting.size());
    // Shown and kept on top, but the focus stays where the guard has it.
    if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_))
        ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    // Reasserted on every refresh so the window stays above others that became topmost since.
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HoldHotKeys(true);
}

void ExitWindow::ShowCase(const ExitCase& shown, bool fresh, std::size_t waiting) {
    const auto set = [this](int id, const GbkBytes& text) {
        HwndSetText(GetDlgItem(hwnd_, id), text);
    };
    // A corrected plate is shown first, with the read plate in brackets after it.
    GbkBytes plate = shown.PlateRead.empty() ? Utf8ToGbk("无车牌") : shown.PlateRead;
    if (!shown.PlateCorrected.empty())
        plate = shown.PlateCorrected + Utf8ToGbk("（识别 ") + plate + Utf8ToGbk("）");
    set(kExitPlateId, plate);
    set(kExitPendingId,
        waiting > 1 ? Utf8ToGbk("待处理 ") + DecimalText(static_cast<long long>(waiting - 1))
                    : GbkBytes());
    set(kExitInfoId, Utf8ToGbk("类别：") + shown.Category + Utf8ToGbk("    判定：") +
                         DecisionText(shown.Decision) + Utf8ToGbk("    ") + WhyText(shown.Why));
    set(kExitTimesId, Utf8ToGbk("入场：") + TimeText(shown.EntryLocal) + Utf8ToGbk("    出场：") +
                          TimeText(shown.ExitLocal) + Utf8ToGbk("    停留：") +
                          (shown.EntryLocal ? StayText(shown.Minutes) : Utf8ToGbk("无")));
    set(kExitAmountId, AmountText(shown, EntryUnsettled(shown)));

    const bool unsettled = EntryUnsettled(shown);
    EnableWindow(GetDlgItem(hwnd_, kExitPayId), Payable(shown));
    // A reduction needs a payable case with something still owed.
    EnableWindow(GetDlgItem(hwnd_, kExitReduceId), Payable(shown) && shown.RestFen > 0);
    for (const int id : {kExitCandidatesId, kExitPickId, kExitNoEntryFeeId})
        ShowWindow(GetDlgItem(hwnd_, id), unsettled ? SW_SHOW : SW_HIDE);
    if (fresh) {
        // A new car: the way and the reason start afresh.
        CheckRadioButton(hwnd_, kExitCashId, kExitQrId, kExitCashId);
        SetWindowTextW(GetDlgItem(hwnd_, kExitReasonId), L"");
    }
    // The list is rebuilt for a new car, and for an unsettled case whose candidates may have
    // changed.
    if (fresh || unsettled)
        ShowCandidates(shown);
    RequestPictures(shown);
}

void ExitWindow::ShowCandidates(const ExitCase& shown) {
    const HWND list = GetDlgItem(hwnd_, kExitCandidatesId);
    // The selection is read before the rows are deleted so it can be restored afterwards.
    const int chosen = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // For a settled case the list is left empty, and it is hidden too.
    if (!EntryUnsettled(shown))
        return;
    for (std::size_t i = 0; i < shown.Candidates.size(); ++i) {
        const ExitCandidate& candidate = shown.Candidates[i];
        const GbkBytes like =
            candidate.Differences > 0
                ? Utf8ToGbk("相差 ") + DecimalText(candidate.Differences) + Utf8ToGbk(" 个字符")
                : Utf8ToGbk("相似字符");
        const GbkBytes cells[] = {candidate.Plate, TimeText(candidate.EntryLocal), like};
        for (int column = 0; column < 3; ++column) {
            std::wstring text = WideText(cells[column]);
            LVITEMW item{};
            item.iItem = static_cast<int>(i);
            item.iSubItem = column;
            item.mask = LVIF_TEXT;
            item.pszText = text.data();
            // Column 0 inserts the row and the other columns fill its subitems. text stays alive
            // until SendMessageW returns.
            SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
    // The same case shown anew keeps the guard's choice; a new one chooses the best.
    const int select =
        chosen >= 0 && static_cast<std::size_t>(chosen) < shown.Candidates.size() ? chosen : 0;
    if (!shown.Candidates.empty()) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select),
                     reinterpret_cast<LPARAM>(&state));
    }
}

void ExitWindow::RequestPictures(const ExitCase& shown) {
    // The entry picture is the case's own, unless the entry is unsettled and a candidate is
    // selected; then it is that candidate's entry picture.
    GbkBytes entry = shown.EntryPicture;
    candidateShown_ = false;
    if (EntryUnsettled(shown)) {
        const int chosen =
            static_cast<int>(SendMessageW(GetDlgItem(hwnd_, kExitCandidatesId), LVM_GETNEXTITEM,
                                          static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < shown.Candidates.size()) {
            entry = shown.Candidates[static_cast<std::size_t>(chosen)].EntryPicture;
            candidateShown_ = true;
        }
    }
    // These flags let OnPaint say there is no picture rather than show a stale one.
    noEntryPicture_ = entry.empty();
    noExitPicture_ = shown.ExitPicture.empty();
    // Nothing is asked when the same pair was already asked. The generation test makes the first
    // call go through even though both paths start out equal to the empty ones stored.
    if (!worker_ || (entry == entryAsked_ && shown.ExitPicture == exitAsked_ && pictureGeneration_))
        return;
    entryAsked_ = entry;
    exitAsked_ = shown.ExitPicture;
    PictureRequest request;
    // Each request gets a new generation, so a reply to an older request is discarded on arrival.
    request.Generation = ++pictureGeneration_;
    request.FullPicturePath = entry;
    request.CloseUpPicturePath = shown.ExitPicture;
    request.FullBox =
        SIZE{kEntryBox.right - kEntryBox.left - 2, kEntryBox.bottom - kEntryBox.top - 2};
    request.CloseUpBox =
        SIZE{kExitBox.right - kExitBox.left - 2, kExitBox.bottom - kExitBox.top - 2};
    picturesPending_ = true;
    worker_->RequestPictures(std::move(request));
    // Repaints at once so the boxes show the pending state.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ExitWindow::OnPicturesRead() {
    if (!worker_)
        return;
    std::optional<PictureResult> result = worker_->TakePictures();
    // picturesPending_ stays true until the reply to the latest request arrives.
    if (!result || result->Generation != pictureGeneration_)
        return;
    picturesPending_ = false;
    entry_ = std::move(result->Full);
    exit_ = std::move(result->CloseUp);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void ExitWindow::OnPaint() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(hwnd_, &paint);
    if (!dc)
        return;
    const HGDIOBJ oldFont =
        SelectObject(dc, font_ ? font_.Get() : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // While a candidate's picture is shown, the caption says it belongs to the selected car and
    // not to this exit.
    PaintPictureBox(dc, kEntryBox, Utf8ToGbk(candidateShown_ ? "选中车辆的入场图片" : "入场图片"),
                    entry_, picturesPending_, noEntryPicture_);
    PaintPictureBox(dc, kExitBox, Utf8ToGbk("出场图片"), exit_, picturesPending_, noExitPicture_);
    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &paint);
}

void ExitWindow::HoldHotKeys(bool hold) {
    // Does nothing when the hotkeys are already in the wanted state, so it can be called on every
    // refresh. Without a window there is nothing to register.
    if (hold == hotKeysHeld_ || !hwnd_)
        return;
    hotKeysHeld_ = hold;
    for (std::size_t i = 0; i < std::size(kHotKeys); ++i) {
        const HotKey& key = kHotKeys[i];
        if (!hold) {
            UnregisterHotKey(hwnd_, key.Id);
            continue;
        }
        // No repeat: a key held down must not decide the next car too.
        if (!RegisterHotKey(hwnd_, key.Id, MOD_NOREPEAT, key.Key) && !hotKeyFailureLogged_[i]) {
            hotKeyFailureLogged_[i] = true;
            ErrorLog(Utf8ToGbk("收费窗口热键 ") + AsGbk(key.Name) +
                     Utf8ToGbk(" 无法注册（可能已被其他程序占用），请用窗口中的按钮"));
        }
    }
}

void ExitWindow::SetStatus(const GbkBytes& text) {
    if (hwnd_)
        HwndSetText(GetDlgItem(hwnd_, kExitStatusId), text);
}

PayWay ExitWindow::ChosenWay() const {
    // Cash is assumed whenever 扫码 is not checked.
    return IsDlgButtonChecked(hwnd_, kExitQrId) == BST_CHECKED ? PayWay::Qr : PayWay::Cash;
}

void ExitWindow::Decide(const GbkBytes& what,
                        const std::function<DeskResult(std::uint64_t)>& decision) {
    const ExitCase* shown = Shown();
    if (ended_ || !shown)
        return;
    // The number and plate are copied before the desk is called, because the call can remove the
    // case that shown points into.
    const std::uint64_t caseNo = shown->CaseNo;
    const GbkBytes plate = shown->PlateCorrected.empty() ? shown->PlateRead : shown->PlateCorrected;
    DeskResult result = decision(caseNo);
    // Retried only once, and only when a name was given and the station has not stopped in the
    // meantime.
    if (result == DeskResult::NoOperator && AskOperatorName(hwnd_, desk_, ask_) && !ended_)
        result = decision(caseNo);
    if (result == DeskResult::Done) {
        // A car still waiting (its plate corrected, its entry settled) is this one, else the
        // one decided is the last.
        const std::deque<ExitCase>& waiting = desk_.Waiting();
        // If the same case is still at the front, the status drops the 上一辆 prefix.
        const bool stays = !waiting.empty() && waiting.front().CaseNo == caseNo;
        SetStatus((stays ? GbkBytes() : Utf8ToGbk("上一辆：")) + plate + Utf8ToGbk(" ") + what);
    } else {
        // On any other result nothing was recorded: a beep, and the status names the action and
        // the desk's reason.
        MessageBeep(MB_ICONWARNING);
        SetStatus(what + Utf8ToGbk("：") + DeskResultText(result));
    }
    // Always refreshed afterwards, which shows the next car or hides the window.
    Refresh();
}

void ExitWindow::Pay() {
    const ExitCase* shown = Shown();
    if (!shown)
        return;
    // Refused before the desk is called: a denied car, or a car whose entry is not settled yet.
    if (!Payable(*shown)) {
        MessageBeep(MB_ICONWARNING);
        SetStatus(Utf8ToGbk(shown->Why == ExitWhy::Denied
                                ? "黑名单车辆不收费：请免费放行（填写原因）或取消"
                                : "无入场记录：请先选定入场或按无入场收费"));
        return;
    }
    const PayWay way = ChosenWay();
    // Built before Decide, because the amount must come from the case as shown.
    const GbkBytes what =
        Utf8ToGbk("收费放行 ") + MoneyText(shown->RestFen) + Utf8ToGbk(" ") + PayWayText(way);
    Decide(what, [this, way](std::uint64_t caseNo) { return desk_.Pay(caseNo, way); });
}

void ExitWindow::Release() {
    if (!Shown())
        return;
    // Trimmed, so a reason of only spaces counts as none.
    const GbkBytes reason = TrimText(HwndText(GetDlgItem(hwnd_, kExitReasonId)));
    if (reason.empty()) {
        // Refused before the desk: nothing is recorded without a reason.
        MessageBeep(MB_ICONWARNING);
        SetStatus(Utf8ToGbk("免费放行须选择或填写原因，未记录"));
        return;
    }
    Decide(Utf8ToGbk("免费放行（") + reason + Utf8ToGbk("）"),
           [this, &reason](std::uint64_t caseNo) { return desk_.Release(caseNo, reason); });
}

void ExitWindow::Cancel() {
    Decide(Utf8ToGbk("取消（未收费，车辆仍在场内）"),
           [this](std::uint64_t caseNo) { return desk_.Cancel(caseNo); });
}

void ExitWindow::Reduce() {
    const ExitCase* shown = Shown();
    if (!shown || !Payable(*shown) || shown->RestFen <= 0)
        return;
    const std::uint64_t caseNo = shown->CaseNo;
    std::vector<FormField> fields(2);
    fields[0].Label = Utf8ToGbk("实收（元）");
    fields[1].Label = Utf8ToGbk("减免原因");
    fields[1].Kind = FieldKind::Choice;
    fields[1].Items = ReasonItems();
    const GbkBytes note = Utf8ToGbk("应收 ") + MoneyText(shown->RestFen) +
                          Utf8ToGbk("，实收须少于应收，") + PayWayText(ChosenWay());
    // The form is modal: the station may stop and the car may be decided while it is open, so both
    // are checked afterwards.
    if (!ask_(hwnd_, Utf8ToGbk("减免"), note, fields) || ended_)
        return;
    // The amount parsed here goes both to the status text and to the desk, which decides whether
    // it is accepted.
    const std::optional<std::int64_t> paid = ParseMoney(fields[0].Text, false);
    if (!paid) {
        MessageBeep(MB_ICONWARNING);
        SetStatus(Utf8ToGbk("减免：实收金额不对（如 5 或 5.50），未记录"));
        return;
    }
    if (fields[1].Text.empty()) {
        MessageBeep(MB_ICONWARNING);
        SetStatus(Utf8ToGbk("减免须填写原因，未记录"));
        return;
    }
    const PayWay way = ChosenWay();
    const GbkBytes reason = fields[1].Text;
    // The hotkeys stay registered while the form is open, so the car may already have been
    // decided.
    if (Shown() == nullptr || Shown()->CaseNo != caseNo)
        return; // the car was decided meanwhile (a hot key)
    Decide(Utf8ToGbk("减免，实收 ") + MoneyText(*paid) + Utf8ToGbk("（") + reason + Utf8ToGbk("）"),
           [this, &paid, way, &reason](std::uint64_t no) {
               return desk_.Reduce(no, *paid, way, reason);
           });
}

void ExitWindow::CorrectPlate() {
    const ExitCase* shown = Shown();
    if (!shown)
        return;
    const std::uint64_t caseNo = shown->CaseNo;
    std::vector<FormField> fields(1);
    fields[0].Label = Utf8ToGbk("正确车牌");
    // Starts from the plate as it stands now, corrected or as read.
    fields[0].Text = shown->PlateCorrected.empty() ? shown->PlateRead : shown->PlateCorrected;
    if (!ask_(hwnd_, Utf8ToGbk("改车牌"), Utf8ToGbk("识别为 ") + shown->PlateRead, fields) ||
        ended_ || fields[0].Text.empty())
        return;
    // As with Reduce, the car may have been decided while the form was open.
    if (Shown() == nullptr || Shown()->CaseNo != caseNo)
        return;
    const GbkBytes plate = fields[0].Text;
    Decide(Utf8ToGbk("车牌改为 ") + plate,
           [this, &plate](std::uint64_t no) { return desk_.CorrectPlate(no, plate); });
    // The car is still waiting (now for its corrected plate): the status says so.
}

void ExitWindow::PickEntry() {
    const ExitCase* shown = Shown();
    if (!shown || !EntryUnsettled(*shown))
        return;
    const int chosen =
        static_cast<int>(SendMessageW(GetDlgItem(hwnd_, kExitCandidatesId), LVM_GETNEXTITEM,
                                      static_cast<WPARAM>(-1), LVNI_SELECTED));
    // Picking an entry needs a selected row; without one the guard is told to select a car first.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= shown->Candidates.size()) {
        MessageBeep(MB_ICONWARNING);
        SetStatus(Utf8ToGbk("请先在列表中选中一辆车"));
        return;
    }
    const ExitCandidate& candidate = shown->Candidates[static_cast<std::size_t>(chosen)];
    // The stay id is copied because the candidate lives in the queue, which the desk call may
    // change.
    const std::uint64_t stayId = candidate.StayId;
    Decide(Utf8ToGbk("选定入场 ") + candidate.Plate,
           [this, stayId](std::uint64_t no) { return desk_.PickEntry(no, stayId); });
}

void ExitWindow::ChargeNoEntryFee() {
    const ExitCase* shown = Shown();
    if (!shown || !EntryUnsettled(*shown))
        return;
    Decide(Utf8ToGbk("按无入场收费"), [this](std::uint64_t no) {
        const DeskResult result = desk_.ChargeNoEntryFee(no);
        // chargedCase_ is set only on success. After that, EntryUnsettled is false for this case
        // even when the fee charged was 0.
        if (result == DeskResult::Done)
            chargedCase_ = no;
        return result;
    });
}

void ExitWindow::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Buttons act only on clicks. IDOK and IDCANCEL come from the dialog keys (Enter, Escape)
    // whatever their notification code.
    if (code != BN_CLICKED && id != IDOK && id != IDCANCEL)
        return;
    switch (id) {
    case IDOK: {
        // Enter: the default button; but Enter on the reason just typed is the free release
        // it was typed for, never a charge.
        const HWND reason = GetDlgItem(hwnd_, kExitReasonId);
        const HWND focus = GetFocus();
        // The combo box's edit control is its child, so typing in the reason puts the focus on
        // that child.
        if (focus && (focus == reason || IsChild(reason, focus)))
            Release();
        else
            Pay();
        break;
    }
    case kExitPayId:
        Pay();
        break;
    case kExitFreeId:
        Release();
        break;
    // Escape cancels the car (it stays inside, uncharged); it does not close the window.
    case IDCANCEL: // Escape
    case kExitCancelId:
        Cancel();
        break;
    case kExitReduceId:
        Reduce();
        break;
    case kExitCorrectId:
        CorrectPlate();
        break;
    case kExitPickId:
        PickEntry();
        break;
    case kExitNoEntryFeeId:
        ChargeNoEntryFee();
        break;
    default:
        break;
    }
}

bool ExitWindow::OnNotify(const NMHDR& header) {
    if (header.idFrom != static_cast<UINT_PTR>(kExitCandidatesId))
        return false;
    if (header.code == LVN_ITEMCHANGED) {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // Only a row becoming selected asks for its picture; the change that deselects the old row
        // is ignored.
        if ((change.uNewState & LVIS_SELECTED) != 0)
            if (const ExitCase* shown = Shown())
                RequestPictures(*shown);
        return true;
    }
    // A double click or Enter on a row picks it, the same as 选定入场.
    if (header.code == NM_DBLCLK || header.code == NM_RETURN) {
        PickEntry();
        return true;
    }
    return false;
}

LRESULT ExitWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HOTKEY:
        // The hot keys reach the same actions as the buttons, even while another program has the
        // focus.
        switch (static_cast<int>(wParam)) {
        case kExitPayHotKeyId:
            Pay();
            break;
        case kExitFreeHotKeyId:
            Release();
            break;
        case kExitCancelHotKeyId:
            Cancel();
            break;
        default:
            break;
        }
        return 0;
    case WM_COMMAND:
        OnCommand(wParam);
        return 0;
    case WM_NOTIFY:
        if (OnNotify(*reinterpret_cast<const NMHDR*>(lParam)))
            return 0;
        break;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_EXIT_PICTURES_READY:
        OnPicturesRead();
        return 0;
    case WM_CLOSE:
        // The window goes only when no car waits; the guard decides every car.
        return 0;
    case WM_DESTROY:
        // Releases the hot keys while the window still exists, then lets DefWindowProcW finish.
        HoldHotKeys(false);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace tavo
