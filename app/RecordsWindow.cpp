// The records window: the controls, the virtual list, the filter as the guard types, the two
// pictures of the chosen row, and the hand-over of rows and pictures from the window's thread.
#include "app/RecordsWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/DialogKeys.h"
#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "app/WindowClass.h"
#include "app/WindowMessages.h"
#include "common/ArchivePicture.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "common/tavoLogUnit.h"
#include "records/DecisionText.h"
#include "records/RecordsLive.h"

namespace tavo {

namespace {

constexpr int kWindowWidth = 1180;
constexpr int kWindowHeight = 800;
// Height of the title band above each picture box. FullBox starts the box this far below the list,
// and PaintPicture draws the title inside that band, so the two must agree.
constexpr int kPictureTitleHeight = 22;
// WS_CLIPCHILDREN keeps the window's own painting of the pictures from drawing over its child
// controls.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// The list's columns: title and width.
struct Column {
    const char* Title;
    int Width;
};
// Widths are in pixels. The order must match ColumnIndex, since FillItem picks a cell's text by
// its subitem index.
constexpr Column kColumns[] = {
    {"时间", 90}, {"位置", 50}, {"摄像头地址", 130}, {"车牌", 140}, {"状态", 90}};
enum ColumnIndex { kTimeColumn, kSideColumn, kAddressColumn, kPlateColumn, kStateColumn };
// The vehicle list's columns, after those, only for a day whose index has them.
constexpr Column kDecisionColumns[] = {{"类别", 80}, {"判定", 80}};
// The decision columns follow the state column. ShowDecisions inserts and deletes them at
// kCategoryColumn, and FillItem maps subitems 5 and 6 to them.
enum DecisionColumnIndex { kCategoryColumn = kStateColumn + 1, kDecisionColumn };

// The items of the side filter, in the order of SideFilter.
constexpr const char* kSideItems[] = {"全部", "左", "右"};

// Only the date is kept and the time of day is zeroed, because the worker is asked for a whole
// day.
LocalTime FromSystemTime(const SYSTEMTIME& time) {
    return LocalTime{time.wYear, time.wMonth, time.wDay, 0, 0, 0, 0};
}

// The space inside a box's one-pixel frame: two pixels fewer each way, never negative. For
// example, a box 300 wide gives 298, so a scaled picture never covers the frame.
SIZE BoxSize(const RECT& box) {
    return SIZE{std::max<LONG>(box.right - box.left - 2, 0),
                std::max<LONG>(box.bottom - box.top - 2, 0)};
}

// Returns -1 (CB_ERR) when nothing is chosen. CurrentFilter reads any value outside its items as
// no filter.
int ComboChoice(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// The converted wide string is a temporary that lives until SendMessageW returns, which is long
// enough for the combo box to copy it.
void AddComboItem(HWND combo, GbkView gbk) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideText(gbk).c_str()));
}

// The whole path of a picture on this PC.
std::wstring HostPicturePath(const GbkBytes& relative) {
    return ProgramPath(relative).wstring();
}

// The error_code overload makes a missing file or an unusable path give false instead of throwing.
bool PictureExists(const GbkBytes& relative) {
    std::error_code error;
    return std::filesystem::is_regular_file(ProgramPath(relative), error);
}

// The row's picture to open or show in its folder: the full picture, else the close-up, of those
// that are pictures of the archive (IsOpenableArchivePicture) and are there. Null when none is;
// with `anyArchived` the first that is a picture of the archive, there or not.
std::optional<GbkBytes> PictureToOpen(const DayRecord& row, bool anyArchived = false) {
    // The full picture is tried before the close-up. For example, if the full picture is not of
    // the archive and the close-up is but was deleted, the result is null, and with `anyArchived`
    // it is the close-up.
    for (const GbkView path : {row.FullPicturePath(), row.CloseUpPicturePath()})
        if (IsOpenableArchivePicture(path) && (anyArchived || PictureExists(GbkBytes(path))))
            return GbkBytes(path);
    return std::nullopt;
}

// One debug-log line for a row whose pictures are none of the archive's: nothing is opened.
void LogNotArchived(const DayRecord& row) {
    DebugLog(Utf8ToGbk("记录查询：未存档图片，不打开：") + row.FullPicturePath() + " | " +
             row.CloseUpPicturePath());
}

// explorer.exe by its whole path in the Windows folder, never found through the search path.
std::wstring ExplorerPath() {
    wchar_t folder[MAX_PATH];
    // GetWindowsDirectoryW returns the length without the terminator, or the size it needs when
    // the buffer is too small. A result of 0 or anything that does not fit gives an empty path,
    // and ShowInExplorer then opens nothing.
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(folder, length);
    // A root folder such as a drive root already ends in a backslash, so only a missing one is
    // added.
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

// The text drawn in a picture box in place of the picture. Shown has none because PaintPicture
// draws the bitmap instead; its empty text appears only when no bitmap came with it.
const char* PictureStateText(PictureState state) {
    switch (state) {
    case PictureState::NotArchived:
        return "未存档图片";
    case PictureState::TooLarge:
        return "图片超过 4 MiB，未读取";
    case PictureState::Gone:
        return "图片已不存在";
    case PictureState::Undecodable:
        return "图片无法显示";
    case PictureState::Shown:
        break;
    }
    return "";
}

} // namespace

RecordsWindow::~RecordsWindow() {
    // Destruction goes through Close, so the thread is stopped before the window it posts to is
    // destroyed.
    Close();
}

bool RecordsWindow::Open(const CameraAddresses& addresses) {
    // The addresses are stored on every call, even when the window is already open, but only the
    // next ReadDay hands them to the worker.
    addresses_ = addresses;
    if (!hwnd_) {
        // The window's starting size in pixels; Layout then places every control from the client
        // area, so these only set where it begins.
        if (!Create())
            return false;
        ReadDay();
        ShowWindow(hwnd_, SW_SHOW);
    } else if (!IsWindowVisible(hwnd_)) {
        // Hidden since it was closed: open on today, read anew.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        SendMessageW(date_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&now));
        ReadDay();
        ShowWindow(hwnd_, SW_SHOW);
    }
    // Runs for a window that was already visible too: a second Open restores it and brings it to
    // the front.
    if (IsIconic(hwnd_))
        ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
    return true;
}

void RecordsWindow::SetAddToList(std::function<void(GbkView plate)> addToList) {
    onAddToList_ = std::move(addToList);
}

void RecordsWindow::StopReading() {
    // With worker_ null, ReadDay, OnDayRead, OnPicturesRead and RequestPictures all return at
    // once, so the window keeps what it shows but asks for nothing more.
    worker_.reset();
}

void RecordsWindow::Close() {
    // The thread first: it posts to the window and reads what the window asked for.
    StopReading();
    // The dialog-keys registration is removed before the window is destroyed. Nulling hwnd_ turns
    // a second Close, or the destructor after Close, into a no-op beyond StopReading.
    if (hwnd_) {
        RemoveDialogKeysWindow(hwnd_);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

bool RecordsWindow::Create() {
    // Every failure below throws and is caught here. Close then undoes whatever was made, so a
    // later Open starts again from nothing.
    try {
        CreateToolWindow(kRecordsWindowClass, ForwardingWindowProc<RecordsWindow>,
                         Utf8ToGbk("记录查询"), kWindowStyle, kWindowWidth, kWindowHeight, this);
        CreateControls();
        AddDialogKeysWindow(hwnd_);
        // The worker posts WM_RECORDS_READY to this window when a day or pictures are ready, and
        // HandleMessage takes both.
        worker_ = std::make_unique<RecordsWorker>(hwnd_, WM_RECORDS_READY);
        if (!worker_->Start())
            throw std::runtime_error("its thread cannot be started");
        Layout();
        return true;
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("记录查询窗口无法打开：") + AsGbk(error.what()));
        Close();
        return false;
    }
}

HWND RecordsWindow::AddControl(const wchar_t* className, const char* utf8Text, DWORD style,
                               int id) {
    return AddToolControl(hwnd_, font_.Get(), className, Utf8ToGbk(utf8Text), style, id);
}

void RecordsWindow::CreateControls() {
    // The font is made first because AddControl hands it to every control.
    font_.Reset(CreateMessageFont());

    // Layout reads labels_[0], [1] and [2] as the date, plate and side labels, so this order
    // matters.
    for (const char* text : {"日期", "车牌", "位置"})
        labels_.push_back(AddControl(L"STATIC", text, SS_CENTERIMAGE, -1));
    stateLabel_ = AddControl(L"STATIC", "状态", SS_CENTERIMAGE, -1);
    date_ = AddControl(DATETIMEPICK_CLASSW, "", WS_TABSTOP | DTS_SHORTDATEFORMAT, kRecordsDateId);
    plate_ = AddControl(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kRecordsPlateId);
    side_ = AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kRecordsSideId);
    for (const char* item : kSideItems)
        AddComboItem(side_, Utf8ToGbk(item));
    // The first item, 全部, maps to SideFilter::All in CurrentFilter.
    SendMessageW(side_, CB_SETCURSEL, 0, 0);
    state_ =
        AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kRecordsStateId);
    decisionLabel_ = AddControl(L"STATIC", "判定", SS_CENTERIMAGE, -1);
    decision_ =
        AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kRecordsDecisionId);
    folder_ = AddControl(L"BUTTON", "在文件夹中显示", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED,
                         kRecordsFolderId);
    addToList_ = AddControl(L"BUTTON", "加入名单…", WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED,
                            kRecordsAddToListId);
    // Without a callback the button stays hidden, and Layout leaves no room for it either.
    if (!onAddToList_)
        ShowWindow(addToList_, SW_HIDE);
    count_ = AddControl(L"STATIC", "", SS_CENTERIMAGE, kRecordsCountId);

    // LVS_OWNERDATA makes the list hold only a count. Each cell's text is asked for through
    // LVN_GETDISPINFOW and filled by FillItem from shown_ and day_.Rows.
    list_ = AddControl(WC_LISTVIEWW, "",
                       WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
                           LVS_SHOWSELALWAYS,
                       kRecordsListId);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        InsertListColumn(list_, i, Utf8ToGbk(kColumns[i].Title), kColumns[i].Width);
    // Both filters start for the empty day_, which gives a lone 全部 item, hidden combos, and no
    // decision columns.
    ShowStates();
    ShowDecisions();
}

void RecordsWindow::Layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    int x = kToolMargin;
    // Controls go left to right, each followed by a 6-pixel gap, with 8 more between groups. The
    // count label takes whatever width is left, at least 80.
    const auto place = [&](HWND control, int width, int height = kToolRowHeight) {
        MoveWindow(control, x, kToolMargin, width, height, TRUE);
        x += width + 6;
    };
    place(labels_[0], 36);
    place(date_, 130);
    x += 8;
    place(labels_[1], 36);
    place(plate_, 140);
    x += 8;
    place(labels_[2], 36);
    // For a drop-down combo box the height given is that of its open list, hence 200 rather than
    // the row height.
    place(side_, 70, 200);
    x += 8;
    place(stateLabel_, 36);
    place(state_, 110, 240);
    x += 8;
    if (day_.VehicleColumns) {
        place(decisionLabel_, 36);
        place(decision_, 100, 240);
        x += 8;
    }
    place(folder_, 130);
    if (onAddToList_)
        place(addToList_, 100);
    place(count_, std::max(80, static_cast<int>(client.right) - x - kToolMargin));

    // Below the toolbar row the list takes 9/20 of the remaining height and the pictures share the
    // rest. For example, 700 pixels left gives a list 315 high.
    const int top = kToolMargin + kToolRowHeight + kToolMargin;
    const int height = std::max(0, static_cast<int>(client.bottom) - top - kToolMargin);
    MoveWindow(list_, kToolMargin, top,
               std::max(0, static_cast<int>(client.right) - 2 * kToolMargin), height * 9 / 20,
               TRUE);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

RECT RecordsWindow::FullBox() const {
    RECT client{}, list{};
    GetClientRect(hwnd_, &client);
    GetWindowRect(list_, &list);
    // Passing two points converts both corners of the list's screen rectangle into the window's
    // client coordinates.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&list), 2);
    const int top = list.bottom + kToolMargin + kPictureTitleHeight;
    // Three margins come off the width (left, between the boxes, right), and the full picture gets
    // two thirds. For example, with a client 1164 wide and a margin of 8, the width is 1140 and
    // the box spans x 8 to 768.
    const int width = std::max(0, static_cast<int>(client.right) - 3 * kToolMargin);
    // The bottom is clamped to the top, so a window too short gives an empty box rather than an
    // inverted one.
    return RECT{kToolMargin, top, kToolMargin + width * 2 / 3,
                std::max<LONG>(top, client.bottom - kToolMargin)};
}

RECT RecordsWindow::CloseUpBox() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const RECT full = FullBox();
    // The close-up takes the rest of the width at the same height. Its right edge is clamped so a
    // narrow window gives an empty box.
    return RECT{full.right + kToolMargin, full.top,
                std::max<LONG>(full.right + kToolMargin, client.right - kToolMargin), full.bottom};
}

void RecordsWindow::ReadDay() {
    // The station has stopped: the day shown stays.
    if (!worker_)
        return;
    SYSTEMTIME chosen{};
    // A picker without a valid date falls back to today.
    if (SendMessageW(date_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&chosen)) != GDT_VALID)
        GetLocalTime(&chosen);
    // The new generation makes OnDayRead drop any earlier request's result. Emptying day_ and
    // refiltering clears the list while ShowCount says it is reading.
    ++dayGeneration_;
    reading_ = true;
    // Rows queued for an earlier request would be of that day, so they go; Recorded collects anew
    // for this one.
    arrivedWhileReading_.clear();
    day_ = RecordsDay();
    ShowStates();
    ShowDecisions();
    Refilter();
    worker_->RequestDay(dayGeneration_, FromSystemTime(chosen), addresses_);
}

void RecordsWindow::OnDayRead() {
    if (!worker_)
        return;
    // One message serves both days and pictures, so there may be no day here, or one from an
    // outdated request.
    std::optional<DayResult> result = worker_->TakeDay();
    if (!result || result->Generation != dayGeneration_)
        return;
    reading_ = false;
    day_ = std::move(result->Day);
    // What arrived meanwhile, unless the reading found it already.
    std::vector<std::uint32_t> none;
    const std::size_t arrived = arrivedWhileReading_.size();
    for (DayRecord& row : arrivedWhileReading_)
        if (!DayHasRecentRow(day_, row, arrived))
            PrependDayRecord(day_, none, {}, std::move(row), indexed_);
    arrivedWhileReading_.clear();
    ShowStates();
    ShowDecisions();
    Refilter();
}

void RecordsWindow::OnPicturesRead() {
    if (!worker_)
        return;
    std::optional<PictureResult> result = worker_->TakePictures();
    // Pictures for a row no longer chosen, or for boxes of an earlier size, carry an old
    // generation and are dropped.
    if (!result || result->Generation != pictureGeneration_)
        return;
    picturesPending_ = false;
    full_ = std::move(result->Full);
    closeUp_ = std::move(result->CloseUp);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void RecordsWindow::ShowStates() {
    // The state filter only where the day has states: from its index.
    const bool any = day_.Source == DaySource::Index;
    // Resetting puts the choice back on 全部, so any earlier state filter is dropped. Item n (from
    // 1) stands for day_.States[n-1], which CurrentFilter relies on.
    SendMessageW(state_, CB_RESETCONTENT, 0, 0);
    AddComboItem(state_, Utf8ToGbk("全部"));
    for (const GbkBytes& state : day_.States)
        AddComboItem(state_, StateShownWord(state));
    SendMessageW(state_, CB_SETCURSEL, 0, 0);
    ShowWindow(stateLabel_, any ? SW_SHOW : SW_HIDE);
    ShowWindow(state_, any ? SW_SHOW : SW_HIDE);
}

void RecordsWindow::ShowDecisions() {
    const bool any = day_.VehicleColumns;
    SendMessageW(decision_, CB_RESETCONTENT, 0, 0);
    AddComboItem(decision_, Utf8ToGbk("全部"));
    for (const GbkBytes& decision : day_.Decisions)
        AddComboItem(decision_, DecisionShownWord(decision));
    SendMessageW(decision_, CB_SETCURSEL, 0, 0);
    ShowWindow(decisionLabel_, any ? SW_SHOW : SW_HIDE);
    ShowWindow(decision_, any ? SW_SHOW : SW_HIDE);
    // Columns are inserted or deleted only when their presence changes, and decisionColumns_
    // records which way it went. Deleting at kCategoryColumn twice works because the next column
    // shifts down into that place.
    if (any && !decisionColumns_) {
        for (int i = 0; i < static_cast<int>(std::size(kDecisionColumns)); ++i)
            InsertListColumn(list_, kCategoryColumn + i, Utf8ToGbk(kDecisionColumns[i].Title),
                             kDecisionColumns[i].Width);
    } else if (!any && decisionColumns_) {
        for (std::size_t i = 0; i < std::size(kDecisionColumns); ++i)
            SendMessageW(list_, LVM_DELETECOLUMN, static_cast<WPARAM>(kCategoryColumn), 0);
    }
    decisionColumns_ = any;
    // Layout runs again because the decision label and combo take toolbar room only while shown.
    Layout();
}

RecordsFilter RecordsWindow::CurrentFilter() const {
    RecordsFilter filter;
    filter.PlatePart = HwndText(plate_);
    const int side = ComboChoice(side_);
    // Positions follow kSideItems: 1 is left, 2 is right, and anything else, including -1, is all.
    filter.Side = side == 1 ? SideFilter::Left : side == 2 ? SideFilter::Right : SideFilter::All;
    const int state = ComboChoice(state_);
    // Item 0 is 全部. Positions past the day's list, or -1, leave the filter unset.
    if (state > 0 && static_cast<std::size_t>(state) <= day_.States.size())
        filter.State = day_.States[static_cast<std::size_t>(state) - 1];
    const int decision = ComboChoice(decision_);
    if (decision > 0 && static_cast<std::size_t>(decision) <= day_.Decisions.size())
        filter.Decision = day_.Decisions[static_cast<std::size_t>(decision) - 1];
    return filter;
}

void RecordsWindow::Refilter() {
    shown_ = FilterRecords(day_.Rows, CurrentFilter());

    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 applies this to every item. With state 0 under the mask, all selection and focus
    // are cleared before the count changes, so no stale position stays selected.
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    SendMessageW(list_, LVM_SETITEMCOUNT, shown_.size(), 0);
    InvalidateRect(list_, nullptr, FALSE);
    // Choosing no row also drops the pictures and invalidates any picture request still in flight.
    ChooseRow(-1);
    ShowCount();
}

bool RecordsWindow::ShowsDayOf(const LocalTime& time) const {
    // Only a visible window showing a valid date takes live rows; a hidden one was emptied by
    // OnClose.
    if (!hwnd_ || !IsWindowVisible(hwnd_))
        return false;
    SYSTEMTIME chosen{};
    if (SendMessageW(date_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&chosen)) != GDT_VALID)
        return false;
    return chosen.wYear == time.year && chosen.wMonth == time.month && chosen.wDay == time.day;
}

void RecordsWindow::Recorded(const TResultRecord& record, bool indexed, IndexColumns columns) {
    // Stored even when the row is not shown, because OnDayRead later passes it to PrependDayRecord
    // for queued rows.
    indexed_ = indexed;
    if (!ShowsDayOf(record.ReceivedAt))
        return;
    std::optional<DayRecord> row = LiveDayRecord(record, indexed, columns);
    if (!row)
        return;
    // During a read day_ is empty and will be replaced, so rows wait and OnDayRead merges them.
    if (reading_)
        arrivedWhileReading_.push_back(std::move(*row));
    else
        AddLiveRow(std::move(*row));
}

void RecordsWindow::AddLiveRow(DayRecord row) {
    // The counts before the prepend show what it added. New states and decisions are appended to
    // their combos without resetting the guard's choice, while gaining an index or vehicle columns
    // rebuilds the filter instead.
    const bool hadStates = day_.Source == DaySource::Index;
    const std::size_t states = day_.States.size();
    const bool hadDecisions = day_.VehicleColumns;
    const std::size_t decisions = day_.Decisions.size();
    // True when the row passes the current filter and was put at the front of shown_.
    const bool shown = PrependDayRecord(day_, shown_, CurrentFilter(), std::move(row), indexed_);
    // The decision filter and columns, likewise.
    if (hadDecisions != day_.VehicleColumns)
        ShowDecisions();
    else
        for (std::size_t i = decisions; i < day_.Decisions.size(); ++i)
            AddComboItem(decision_, DecisionShownWord(day_.Decisions[i]));
    // A state never seen before joins the state filter, whether the row is shown or not.
    if (day_.States.size() != states || hadStates != (day_.Source == DaySource::Index))
        AddNewStates(hadStates, states);
    if (shown) {
        // LVSICF_NOSCROLL keeps the list where the guard scrolled it.
        SendMessageW(list_, LVM_SETITEMCOUNT, shown_.size(), LVSICF_NOSCROLL);
        if (chosen_ >= 0) {
            // The chosen row moved one down: the selection follows it, the pictures stay.
            movingSelection_ = true;
            ++chosen_;
            LVITEMW selected{};
            selected.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            selected.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(chosen_),
                         reinterpret_cast<LPARAM>(&selected));
            movingSelection_ = false;
        }
        InvalidateRect(list_, nullptr, FALSE);
    }
    ShowCount();
}

void RecordsWindow::AddNewStates(bool hadStates, std::size_t states) {
    // A day without an index had its combo hidden, so it is rebuilt and shown. Otherwise only new
    // states are appended at the end, which keeps earlier positions matching day_.States.
    if (!hadStates) {
        ShowStates();
        return;
    }
    for (std::size_t i = states; i < day_.States.size(); ++i)
        AddComboItem(state_, StateShownWord(day_.States[i]));
}

void RecordsWindow::ShowCount() {
    // For example, 1200 rows of which the filter keeps 35 gives 共 1200 条，显示 35 条.
    GbkBytes text;
    if (reading_)
        text = Utf8ToGbk("正在读取…");
    else if (day_.Source == DaySource::Nothing)
        text = Utf8ToGbk("当天没有记录");
    else
        text = Utf8ToGbk("共 ") + DecimalText(static_cast<long long>(day_.Rows.size())) +
               Utf8ToGbk(" 条，显示 ") + DecimalText(static_cast<long long>(shown_.size())) +
               Utf8ToGbk(" 条");
    // The note about a truncated index is added only once the day has been read.
    if (!reading_ && day_.RestLeftOut)
        text += Utf8ToGbk("（当天的索引超过 64 MiB，其余部分未读取）");
    HwndSetText(count_, text);
}

const DayRecord* RecordsWindow::ChosenRow() const {
    // chosen_ indexes shown_, which in turn indexes day_.Rows. Both -1 and a position past a
    // shrunken shown_ give null.
    if (chosen_ < 0 || static_cast<std::size_t>(chosen_) >= shown_.size())
        return nullptr;
    return &day_.Rows[shown_[static_cast<std::size_t>(chosen_)]];
}

void RecordsWindow::ChooseRow(int shownIndex) {
    chosen_ = shownIndex;
    // The old pictures go at once, so nothing of the previous row is painted while the new ones
    // are read.
    full_ = RowPicture();
    closeUp_ = RowPicture();
    EnableWindow(folder_, ChosenRow() != nullptr);
    EnableWindow(addToList_, ChosenRow() != nullptr);
    RequestPictures();
}

void RecordsWindow::RequestPictures() {
    ++pictureGeneration_;
    // The generation is bumped even with no row, so a late result for the previous row is dropped.
    // picturesPending_ makes PaintPicture show the reading text.
    const DayRecord* row = worker_ ? ChosenRow() : nullptr;
    picturesPending_ = row != nullptr;
    if (row) {
        PictureRequest request;
        request.Generation = pictureGeneration_;
        request.FullPicturePath = GbkBytes(row->FullPicturePath());
        request.CloseUpPicturePath = GbkBytes(row->CloseUpPicturePath());
        // The sizes sent are those inside the frames, so the worker scales each picture to fit its
        // box.
        request.FullBox = BoxSize(FullBox());
        request.CloseUpBox = BoxSize(CloseUpBox());
        worker_->RequestPictures(std::move(request));
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void RecordsWindow::OpenPicture() {
    const DayRecord* row = ChosenRow();
    if (!row)
        return;
    // Three outcomes: no archived picture only logs, an archived but missing one beeps, and an
    // existing one opens with its default program.
    if (!PictureToOpen(*row, true)) {
        LogNotArchived(*row);
        return;
    }
    const std::optional<GbkBytes> path = PictureToOpen(*row);
    if (!path) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteW(
        hwnd_, L"open", HostPicturePath(*path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value of 32 or less on failure.
    if (opened <= 32)
        ErrorLog(Utf8ToGbk("无法打开图片：") + *path);
}

void RecordsWindow::ShowInExplorer() {
    const DayRecord* row = ChosenRow();
    if (!row)
        return;
    const std::optional<GbkBytes> archived = PictureToOpen(*row, true);
    if (!archived) {
        LogNotArchived(*row);
        return;
    }
    const std::optional<GbkBytes> path = PictureToOpen(*row);
    std::wstring parameters;
    if (path) {
        // The path is quoted so spaces in it survive, and /select opens the folder with the
        // picture highlighted.
        parameters = L"/select,\"" + HostPicturePath(*path) + L"\"";
    } else {
        // Both pictures are gone: the folder they were in, while it is there.
        const std::filesystem::path folder = ProgramPath(*archived).parent_path();
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            MessageBeep(MB_ICONWARNING);
            return;
        }
        parameters = L"\"" + folder.wstring() + L"\"";
    }
    const std::wstring explorer = ExplorerPath();
    // An empty Explorer path counts as a failure and is logged like a failed launch.
    const auto opened =
        explorer.empty()
            ? INT_PTR{0}
            : reinterpret_cast<INT_PTR>(ShellExecuteW(hwnd_, L"open", explorer.c_str(),
                                                      parameters.c_str(), nullptr, SW_SHOWNORMAL));
    if (opened <= 32)
        ErrorLog(Utf8ToGbk("无法打开文件夹：") + (path ? *path : *archived));
}

void RecordsWindow::FillItem(NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    // The list hands over a buffer of cchTextMax characters. A request without text, or with no
    // room, is left alone.
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0)
        return;
    // A position outside shown_, which can happen around a count change, gets an empty text.
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= shown_.size()) {
        item.pszText[0] = L'\0';
        return;
    }
    const DayRecord& row = day_.Rows[shown_[static_cast<std::size_t>(item.iItem)]];
    switch (item.iSubItem) {
    case kTimeColumn:
        itemText_ = WideText(row.ClockTime());
        break;
    case kSideColumn:
        itemText_ = WideText(row.Side());
        break;
    case kAddressColumn:
        itemText_ = WideText(row.Address());
        break;
    case kPlateColumn:
        itemText_ = WideText(row.Plate());
        break;
    case kStateColumn:
        itemText_ = WideText(StateShownWord(row.State()));
        break;
    // Subitems 5 and 6 exist only while ShowDecisions has inserted the decision columns.
    case kCategoryColumn:
        itemText_ = WideText(row.Category());
        break;
    case kDecisionColumn:
        itemText_ = WideText(DecisionShownWord(row.Decision()));
        break;
    default:
        itemText_.clear();
        break;
    }
    // A plate may hold line ends or other control characters: the list shows them as blanks.
    for (wchar_t& c : itemText_)
        if (c < 32)
            c = L' ';
    // Long text is cut to fit with its terminator. For example, a buffer of 260 takes 259
    // characters and then the null.
    const std::size_t length =
        std::min(itemText_.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::copy_n(itemText_.data(), length, item.pszText);
    item.pszText[length] = L'\0';
}

bool RecordsWindow::OnNotify(const NMHDR& header) {
    if (header.idFrom == static_cast<UINT_PTR>(kRecordsDateId) &&
        header.code == DTN_DATETIMECHANGE) {
        ReadDay();
        return true;
    }
    if (header.idFrom != static_cast<UINT_PTR>(kRecordsListId))
        return false;
    switch (header.code) {
    case LVN_GETDISPINFOW:
        // The list sends an NMLVDISPINFOW whose header comes first, so the cast reaches the item
        // FillItem must fill in.
        FillItem(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
        return true;
    case LVN_ITEMCHANGED: {
        if (movingSelection_)
            return true;
        // The selection is read from the list rather than from the notification, which fires for
        // both deselecting and selecting. Comparing with chosen_ makes a change of row choose only
        // once.
        const int selected = static_cast<int>(
            SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (selected != chosen_)
            ChooseRow(selected);
        return true;
    }
    case NM_DBLCLK:
    case NM_RETURN:
        OpenPicture();
        return true;
    default:
        return false;
    }
}

void RecordsWindow::OnCommand(WPARAM wParam) {
    // A change to the plate text or any combo refilters at once. IDCANCEL, sent for Escape, hides
    // the window like closing it.
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == kRecordsPlateId && code == EN_CHANGE)
        Refilter();
    else if ((id == kRecordsSideId || id == kRecordsStateId || id == kRecordsDecisionId) &&
             code == CBN_SELCHANGE)
        Refilter();
    else if (id == kRecordsFolderId && code == BN_CLICKED)
        ShowInExplorer();
    else if (id == kRecordsAddToListId && code == BN_CLICKED && onAddToList_ && ChosenRow())
        onAddToList_(GbkBytes(ChosenRow()->Plate()));
    else if (id == IDCANCEL)
        OnClose(); // Escape
}

void RecordsWindow::PaintPicture(HDC dc, const RECT& box, const char* utf8Title,
                                 const RowPicture& picture) {
    // The title sits in the band FullBox left above the box.
    RECT title{box.left, box.top - kPictureTitleHeight, box.right, box.top};
    const std::wstring titleText = WideText(Utf8ToGbk(utf8Title));
    DrawTextW(dc, titleText.c_str(), -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    if (chosen_ < 0)
        return;
    // The bitmap was already scaled to fit the box, so it is centred and copied unscaled. For
    // example, a box 760 wide and a picture 640 wide give an offset of 60.
    if (picture.State == PictureState::Shown && picture.Picture.Bitmap) {
        const int x = box.left + (box.right - box.left - picture.Picture.Width) / 2;
        const int y = box.top + (box.bottom - box.top - picture.Picture.Height) / 2;
        UniqueDc memory(CreateCompatibleDC(dc));
        if (!memory)
            return;
        // SelectedObject puts the bitmap into the memory DC for the copy.
        const SelectedObject selected(memory.Get(), picture.Picture.Bitmap.Get());
        BitBlt(dc, x, y, picture.Picture.Width, picture.Picture.Height, memory.Get(), 0, 0,
               SRCCOPY);
        return;
    }
    // While the worker is reading, the pending text wins over the state's text.
    const std::wstring text =
        WideText(Utf8ToGbk(picturesPending_ ? "正在读取图片…" : PictureStateText(picture.State)));
    RECT inside = box;
    DrawTextW(dc, text.c_str(), -1, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void RecordsWindow::OnPaint() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(hwnd_, &paint);
    if (!dc)
        return;
    const HGDIOBJ oldFont =
        SelectObject(dc, font_ ? font_.Get() : GetStockObject(DEFAULT_GUI_FONT));
    // TRANSPARENT keeps the text from painting a background over the frame and window.
    SetBkMode(dc, TRANSPARENT);
    PaintPicture(dc, FullBox(), "全景图片", full_);
    PaintPicture(dc, CloseUpBox(), "车牌图片", closeUp_);
    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &paint);
}

void RecordsWindow::OnClose() {
    // Closing only hides the window; what it held goes until it is opened again.
    ShowWindow(hwnd_, SW_HIDE);
    // Bumping the generation drops a day still being read, and Refilter's ChooseRow(-1) does the
    // same for pending pictures.
    ++dayGeneration_;
    reading_ = false;
    arrivedWhileReading_.clear();
    day_ = RecordsDay();
    ShowStates();
    ShowDecisions();
    Refilter();
}

void RecordsWindow::OnSize() {
    // WM_SIZE can come before CreateControls has made the list, so Layout waits for it.
    if (!list_)
        return;
    Layout();
    // The pictures are scaled to the boxes, so a new size asks for them again.
    if (ChosenRow())
        RequestPictures();
}

LRESULT RecordsWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    // Messages shared by the tool windows, such as commands, notifications and size changes, are
    // handled there first.
    if (ToolWindowMessage(*this, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_RECORDS_READY:
        // One message serves both results, so both are taken, and each drops what is absent or
        // stale.
        OnDayRead();
        OnPicturesRead();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace tavo
