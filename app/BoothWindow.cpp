// The booth window: its pages, the cars inside and the guard's corrections, the shift and its
// hand-over, the report read on a thread of its own, the pictures read on the window's picture
// thread, the exports.
#include "app/BoothWindow.h"

#include <commdlg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/BoothPictures.h"
#include "app/BoothText.h"
#include "app/DialogKeys.h"
#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "app/WindowClass.h"
#include "app/WindowMessages.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/tavoLogUnit.h"
#include "parking/BoothExport.h"
#include "parking/ParkingReports.h"

namespace tavo {

namespace {

// The window's starting size in pixels.
constexpr int kWindowWidth = 1060;
constexpr int kWindowHeight = 720;
// The refresh timer's period; WM_TIMER refreshes only while the window is visible.
constexpr UINT kRefreshMilliseconds = 5000;
constexpr int kPageTop = 40; // below the tabs
// Width of the picture column at the right; its boxes are 3/4 as high, 315 pixels.
constexpr int kPictureWidth = 420;

// Offered in the Choice fields of the dialogs; the guard may also type a reason of their own.
constexpr const char* kEntryReasons[] = {"入口相机漏拍", "车位已满时放行"};
constexpr const char* kRemoveReasons[] = {"车辆已离场（出口漏拍）", "误识别"};
constexpr const char* kCorrectReasons[] = {"车牌识别错误"};

struct Column {
    const char* Title;
    int Width;
};
// Title and pixel width of the cars-inside columns; ShowInside fills the cells in this order.
constexpr Column kColumns[] = {
    {"车牌", 110}, {"类别", 70}, {"入场时间", 140}, {"已停", 110}, {"来源", 60}};
// Columns of the report's days list, in the order ShowReport fills them.
constexpr Column kDayColumns[] = {{"日期", 90}, {"类别", 70}, {"入场", 50}, {"出场", 50},
                                  {"应收", 80}, {"实收", 80}, {"免收", 80}};
// Columns of the report's passages list, in the order of ShowReport's cells.
constexpr Column kPassageColumns[] = {{"车牌", 100},     {"类别", 60},      {"状态", 60},
                                      {"入场时间", 120}, {"出场时间", 120}, {"停车", 90},
                                      {"应收", 70},      {"实收", 70}};

// Returns the list it was given, so the call can wrap AddControl inside push_back.
HWND MakeList(HWND list, const Column* columns, std::size_t count) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (std::size_t i = 0; i < count; ++i)
        InsertListColumn(list, static_cast<int>(i), Utf8ToGbk(columns[i].Title), columns[i].Width);
    return list;
}

// A value outside the cases gives an empty cell.
GbkBytes StateText(StayState state) {
    switch (state) {
    case StayState::Inside:
        return Utf8ToGbk("在场");
    case StayState::Out:
        return Utf8ToGbk("已出场");
    case StayState::NoExit:
        return Utf8ToGbk("无出场");
    case StayState::NoEntry:
        return Utf8ToGbk("无入场");
    case StayState::Removed:
        return Utf8ToGbk("已删除");
    }
    return GbkBytes();
}

// A date picker's day as "yyyy-mm-dd".
std::string PickedDate(HWND picker) {
    // Seeded with today so the text is still a date if the picker gives no value.
    SYSTEMTIME time{};
    GetLocalTime(&time);
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(time.wYear),
                  static_cast<unsigned>(time.wMonth), static_cast<unsigned>(time.wDay));
    return text;
}

// Turns a fixed table of UTF-8 reasons into GBK items for a Choice field.
template <std::size_t N> std::vector<GbkBytes> Items(const char* const (&items)[N]) {
    std::vector<GbkBytes> list;
    for (const char* item : items)
        list.push_back(Utf8ToGbk(item));
    return list;
}

// A plate's text for the search: its ASCII letters as capitals, so that "a1" finds "闽A12345".
std::wstring SearchText(GbkView plate) {
    // Compared as wide text, so the search matches anywhere inside a plate, Chinese characters
    // included.
    std::wstring text = WideText(TrimText(plate));
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

// Milliseconds since the epoch in UTC, the scale of InsideRow::EntryUtcMilliseconds.
std::int64_t NowUtcMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// With insert true, column 0 creates the row; the other columns are then set on it. `wide` has to
// live through the send, since the list reads pszText during the call.
void SetCell(HWND list, int row, int column, const GbkBytes& text, bool insert) {
    std::wstring wide = WideText(text);
    LVITEMW item{};
    item.iItem = row;
    item.iSubItem = column;
    item.mask = LVIF_TEXT;
    item.pszText = wide.data();
    SendMessageW(list, insert ? LVM_INSERTITEMW : LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

// Searching from -1 gives the first selected item, or -1 when none is.
int ChosenItem(HWND list) {
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

} // namespace

// The chosen path, or none when the guard cancels or the dialog fails.
std::optional<std::filesystem::path> RunCsvSaveDialog(HWND owner, const wchar_t* offeredName) {
    wchar_t file[MAX_PATH] = {};
    // The offered name is cut to fit MAX_PATH with its terminator.
    wcsncpy(file, offeredName, MAX_PATH - 1);
    // The filter is pairs of zero-terminated strings ended by one more zero: the embedded L'\0's
    // separate them and c_str adds the last.
    const std::wstring filter = WideText(Utf8ToGbk("CSV 文件 (*.csv)")) + L'\0' + L"*.csv" + L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog))
        return std::nullopt;
    return std::filesystem::path(file);
}

BoothWindow::BoothWindow(BoothDesk& desk, std::filesystem::path reportStore, AskForm ask,
                         AskSavePath askSavePath)
    : desk_(desk), reportStore_(std::move(reportStore)), ask_(std::move(ask)),
      askSavePath_(std::move(askSavePath)) {}

// Close stops the timer and threads and destroys the window before the members go.
BoothWindow::~BoothWindow() {
    Close();
}

// The window is made on the first Open and kept, hidden, between opens; after End it is refused.
// Each open refreshes the lists, raises the window (restoring it when minimized) and asks for an
// operator when the desk has none.
bool BoothWindow::Open() {
    if (ended_)
        return false;
    if (!hwnd_ && !Create())
        return false;
    Refresh();
    ShowWindow(hwnd_, SW_SHOW);
    if (IsIconic(hwnd_))
        ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
    if (desk_.Operator().empty() && AskOperatorName(hwnd_, desk_, ask_))
        ShowTitle();
    return true;
}

// Stops whatever could call back into the window: the refresh timer, the picture worker and the
// report thread. Afterwards Open, Change and the dialogs do nothing.
void BoothWindow::End() {
    ended_ = true;
    if (hwnd_)
        KillTimer(hwnd_, kBoothRefreshTimerId);
    if (worker_)
        worker_->Stop();
    // A report being read is let finish: the reading has no way to be stopped halfway.
    if (reportJob_.joinable())
        reportJob_.join();
    // Cleared so that a WM_BOOTH_REPORT_READY still queued is ignored by OnReportRead.
    reportReading_ = false;
}

void BoothWindow::Close() {
    End();
    // The worker, made with hwnd_ and a message to post, is released before the window is
    // destroyed.
    worker_.reset();
    if (hwnd_) {
        // Taken off the dialog-keys list while the handle is still valid.
        RemoveDialogKeysWindow(hwnd_);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

// Window, controls, worker and timer are made in this order: the worker posts to hwnd_, and Layout
// needs the controls. On any exception whatever was made is closed.
bool BoothWindow::Create() {
    try {
        CreateToolWindow(kBoothWindowClass, ForwardingWindowProc<BoothWindow>, Utf8ToGbk("岗亭"),
                         WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kWindowWidth, kWindowHeight, this);
        CreateControls();
        AddDialogKeysWindow(hwnd_);
        worker_ = std::make_unique<RecordsWorker>(hwnd_, WM_BOOTH_PICTURES_READY);
        // Without a worker, RequestPicture and OnPictureRead return at once.
        if (!worker_->Start())
            worker_.reset(); // the window works without the picture
        SetTimer(hwnd_, kBoothRefreshTimerId, kRefreshMilliseconds, nullptr);
        Layout();
        ShowPage(BoothPage::Inside);
        return true;
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("岗亭窗口无法打开：") + AsGbk(error.what()));
        // Close runs End, which sets ended_; restoring the earlier value lets a later Open try
        // again.
        const bool ended = ended_;
        Close();
        ended_ = ended;
        return false;
    }
}

// Uses font_, so CreateControls makes the font before the first control.
HWND BoothWindow::AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id) {
    return AddToolControl(hwnd_, font_.Get(), className, Utf8ToGbk(utf8Text), style, id);
}

void BoothWindow::CreateControls() {
    font_.Reset(CreateMessageFont());
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    InitCommonControlsEx(&classes);
    tabs_ = AddControl(WC_TABCONTROLW, "", WS_TABSTOP | WS_CLIPSIBLINGS, kBoothTabsId);
    // Appended in order, so a tab's index is its page: ShowPage and OnNotify convert between them
    // by cast, and this order has to follow BoothPage's values.
    for (const char* title : {"场内车辆", "交班", "报表"}) {
        std::wstring text = WideText(Utf8ToGbk(title));
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        const auto at = SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0);
        SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(&item));
    }

    // Layout reads insidePage_ by index: label, search, count, the three buttons, the list.
    insidePage_.push_back(AddControl(L"STATIC", "查找车牌", SS_CENTERIMAGE, -1));
    insidePage_.push_back(
        AddControl(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kBoothSearchId));
    insidePage_.push_back(AddControl(L"STATIC", "", SS_CENTERIMAGE, kBoothCountId));
    for (const auto& [id, text] :
         {std::pair{kBoothAddEntryId, "补录入场…"}, std::pair{kBoothRemoveId, "删除…"},
          std::pair{kBoothCorrectId, "修正车牌…"}})
        insidePage_.push_back(AddControl(L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, id));
    const HWND list = AddControl(
        WC_LISTVIEWW, "", WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        kBoothInsideId);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        InsertListColumn(list, i, Utf8ToGbk(kColumns[i].Title), kColumns[i].Width);
    insidePage_.push_back(list);

    // shiftPage_ by index: title, takings, then the three buttons.
    shiftPage_.push_back(AddControl(L"STATIC", "", SS_CENTERIMAGE, kBoothShiftTitleId));
    // Read-only, so greyed; the guard may still select and copy from it.
    shiftPage_.push_back(AddControl(L"EDIT", "",
                                    WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                        ES_READONLY | ES_AUTOVSCROLL,
                                    kBoothTakingsId));
    shiftPage_.push_back(
        AddControl(L"BUTTON", "交班…", WS_TABSTOP | BS_PUSHBUTTON, kBoothHandOverId));
    shiftPage_.push_back(
        AddControl(L"BUTTON", "查看本班", WS_TABSTOP | BS_PUSHBUTTON, kBoothCurrentShiftId));
    shiftPage_.push_back(
        AddControl(L"BUTTON", "导出…", WS_TABSTOP | BS_PUSHBUTTON, kBoothExportId));

    // reportPage_ by index: the eight controls of the query row, the state text, the days list,
    // the passages list.
    reportPage_.push_back(AddControl(L"STATIC", "从", SS_CENTERIMAGE, -1));
    reportPage_.push_back(
        AddControl(DATETIMEPICK_CLASSW, "", WS_TABSTOP | DTS_SHORTDATEFORMAT, kBoothReportFromId));
    reportPage_.push_back(AddControl(L"STATIC", "到", SS_CENTERIMAGE, -1));
    reportPage_.push_back(
        AddControl(DATETIMEPICK_CLASSW, "", WS_TABSTOP | DTS_SHORTDATEFORMAT, kBoothReportToId));
    reportPage_.push_back(AddControl(L"STATIC", "车牌", SS_CENTERIMAGE, -1));
    reportPage_.push_back(
        AddControl(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kBoothReportPlateId));
    reportPage_.push_back(
        AddControl(L"BUTTON", "查询", WS_TABSTOP | BS_PUSHBUTTON, kBoothReportQueryId));
    reportPage_.push_back(
        AddControl(L"BUTTON", "导出…", WS_TABSTOP | BS_PUSHBUTTON, kBoothReportExportId));
    reportPage_.push_back(AddControl(L"STATIC", "", SS_CENTERIMAGE, kBoothReportStateId));
    reportPage_.push_back(
        MakeList(AddControl(WC_LISTVIEWW, "",
                            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            kBoothReportDaysId),
                 kDayColumns, std::size(kDayColumns)));
    reportPage_.push_back(
        MakeList(AddControl(WC_LISTVIEWW, "",
                            WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            kBoothReportPassagesId),
                 kPassageColumns, std::size(kPassageColumns)));
    // The report opens on this month so far.
    SYSTEMTIME first{};
    // Only the From picker is set; To keeps the picker's default, today.
    GetLocalTime(&first);
    first.wDay = 1;
    SendMessageW(GetDlgItem(hwnd_, kBoothReportFromId), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(&first));
    status_ = AddControl(L"STATIC", "", SS_CENTERIMAGE, kBoothStatusId);
}

// On other pages the box sits below two control rows and is 3/4 of kPictureWidth high. On the
// Report page it starts one row higher, and the space down to the status line is shared by two
// boxes, each clamped between 0 and that same height.
RECT BoothWindow::PictureBox() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int top = kPageTop + 2 * (kToolRowHeight + kToolMargin) + kBoothPictureTitleHeight;
    // Kept at least at the margin, so a narrow window gives no negative edge.
    const int left =
        std::max(kToolMargin, static_cast<int>(client.right) - kToolMargin - kPictureWidth);
    const int right = std::max(kToolMargin, static_cast<int>(client.right) - kToolMargin);
    if (page_ != BoothPage::Report)
        return RECT{left, top, right, top + (kPictureWidth * 3) / 4};
    // The report's two pictures, one above the other, down to the status line.
    const int reportTop = kPageTop + kToolRowHeight + 2 * kToolMargin + kBoothPictureTitleHeight;
    const int pageBottom = static_cast<int>(client.bottom) - 2 * kToolMargin - kToolRowHeight;
    const int height =
        std::clamp((pageBottom - reportTop - kBoothPictureTitleHeight - kToolMargin) / 2, 0,
                   (kPictureWidth * 3) / 4);
    return RECT{left, reportTop, right, reportTop + height};
}

// The same size directly below the first box, with room for its title.
RECT BoothWindow::SecondPictureBox() const {
    RECT box = PictureBox();
    const int height = box.bottom - box.top;
    box.top = box.bottom + kBoothPictureTitleHeight + kToolMargin;
    box.bottom = box.top + height;
    return box;
}

// Places all pages' controls, shown or hidden, so switching pages needs no layout.
void BoothWindow::Layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int width = std::max(0, static_cast<int>(client.right) - 2 * kToolMargin);
    const int bottom = static_cast<int>(client.bottom) - kToolMargin;
    // The tabs are a strip above the page: the page's controls and picture lie beside it.
    MoveWindow(tabs_, kToolMargin, kToolMargin, width, kPageTop - kToolMargin, TRUE);
    // The last row: what the last change did, or why it was refused.
    MoveWindow(status_, kToolMargin, bottom - kToolRowHeight, width, kToolRowHeight, TRUE);
    const int pageBottom = bottom - kToolRowHeight - kToolMargin;

    int x = 2 * kToolMargin;
    // Lays controls left to right: each call puts one at x and moves x past it plus a 6-pixel gap;
    // x is reset before each row.
    const auto place = [&](HWND control, int w, int y, int h = kToolRowHeight) {
        MoveWindow(control, x, y, w, h, TRUE);
        x += w + 6;
    };
    const int row1 = kPageTop + kToolMargin;
    place(insidePage_[0], 70, row1);
    place(insidePage_[1], 160, row1);
    place(insidePage_[2], 360, row1);
    x = 2 * kToolMargin;
    const int row2 = row1 + kToolRowHeight + kToolMargin;
    for (std::size_t i = 3; i < 6; ++i)
        place(insidePage_[i], 110, row2);
    const int listTop = row2 + kToolRowHeight + kToolMargin;
    const RECT picture = PictureBox();
    // The list fills from below the buttons to the page bottom, stopping three margins short of
    // the picture column.
    MoveWindow(insidePage_[6], 2 * kToolMargin, listTop,
               std::max(0, static_cast<int>(picture.left) - 3 * kToolMargin),
               std::max(0, pageBottom - listTop), TRUE);

    x = 2 * kToolMargin;
    place(shiftPage_[0], std::max(0, width - 2 * kToolMargin), row1);
    // The takings text is at most 560 wide and leaves a row at the bottom for the buttons.
    MoveWindow(shiftPage_[1], 2 * kToolMargin, row2, std::min(560, width - 2 * kToolMargin),
               std::max(0, pageBottom - row2 - kToolRowHeight - kToolMargin), TRUE);
    x = 2 * kToolMargin;
    place(shiftPage_[2], 110, pageBottom - kToolRowHeight);
    place(shiftPage_[3], 110, pageBottom - kToolRowHeight);
    place(shiftPage_[4], 110, pageBottom - kToolRowHeight);

    x = 2 * kToolMargin;
    // Widths of reportPage_[0..7]; the state text then takes the rest of the row.
    const int widths[] = {20, 120, 20, 120, 36, 120, 80, 80};
    for (std::size_t i = 0; i < std::size(widths); ++i)
        place(reportPage_[i], widths[i], row1);
    place(reportPage_[8], std::max(0, static_cast<int>(client.right) - x - 2 * kToolMargin), row1);
    const int listLeft = 2 * kToolMargin;
    // The two lists stop short of the picture column.
    const int listWidth =
        std::max(0, static_cast<int>(client.right) - kPictureWidth - 5 * kToolMargin);
    const int daysTop = row1 + kToolRowHeight + kToolMargin;
    const int daysHeight = 170;
    MoveWindow(reportPage_[9], listLeft, daysTop, listWidth, daysHeight, TRUE);
    const int passagesTop = daysTop + daysHeight + kToolMargin;
    MoveWindow(reportPage_[10], listLeft, passagesTop, listWidth,
               std::max(0, pageBottom - passagesTop), TRUE);
    // The window paints the picture boxes itself, so all of it is repainted after a move.
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// page_ is recorded even before the window exists. The tab is selected here too, so code and a
// click agree, and the picture is asked again because the page decides both the picture and its
// box size.
void BoothWindow::ShowPage(BoothPage page) {
    page_ = page;
    if (!hwnd_)
        return;
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    for (const HWND control : insidePage_)
        ShowWindow(control, page == BoothPage::Inside ? SW_SHOW : SW_HIDE);
    for (const HWND control : shiftPage_)
        ShowWindow(control, page == BoothPage::Shift ? SW_SHOW : SW_HIDE);
    for (const HWND control : reportPage_)
        ShowWindow(control, page == BoothPage::Report ? SW_SHOW : SW_HIDE);
    if (page == BoothPage::Shift)
        ShowTakings();
    RequestPicture();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The takings are recomputed only while their page is shown.
void BoothWindow::Refresh() {
    if (!hwnd_)
        return;
    ShowTitle();
    ShowInside();
    if (page_ == BoothPage::Shift)
        ShowTakings();
}

void BoothWindow::ShowTitle() {
    const GbkBytes name = desk_.Operator();
    HwndSetText(hwnd_, Utf8ToGbk("岗亭 - 值班员：") + (name.empty() ? Utf8ToGbk("未填写") : name));
}

// The chosen stay's id is read before rows_ is replaced, since ChosenRow points into rows_. Rows
// are filtered by the search text, listed newest first, and that stay is selected again if still
// listed.
void BoothWindow::ShowInside() {
    const HWND list = GetDlgItem(hwnd_, kBoothInsideId);
    const InsideRow* chosen = ChosenRow();
    const std::uint64_t chosenStay = chosen ? chosen->StayId : 0;
    rows_ = desk_.Inside();
    const std::wstring search = SearchText(HwndText(GetDlgItem(hwnd_, kBoothSearchId)));
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (search.empty() || SearchText(rows_[i].Plate).find(search) != std::wstring::npos)
            shown.push_back(i);
    // The newest entry first: the car just in is the one most often corrected.
    std::reverse(shown.begin(), shown.end());
    shownRows_ = std::move(shown);

    const std::int64_t now = NowUtcMilliseconds();
    // Redrawing is off while the list is emptied and filled, so it repaints once, at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int select = -1;
    for (std::size_t at = 0; at < shownRows_.size(); ++at) {
        const InsideRow& row = rows_[shownRows_[at]];
        const int item = static_cast<int>(at);
        SetCell(list, item, 0, row.Plate, true);
        SetCell(list, item, 1, row.Category, false);
        SetCell(list, item, 2, TimeText(row.EntryLocal), false);
        // Whole minutes since entry: 125 gives "2小时5分".
        SetCell(list, item, 3, StayText((now - row.EntryUtcMilliseconds) / 60000), false);
        SetCell(list, item, 4, Utf8ToGbk(row.Manual ? "补录" : "识别"), false);
        if (row.StayId == chosenStay)
            select = item;
    }
    if (select >= 0) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(select),
                     reinterpret_cast<LPARAM>(&state));
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(select), FALSE);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);

    GbkBytes count = Utf8ToGbk("场内 ") + DecimalText(static_cast<long long>(desk_.CarsInside())) +
                     Utf8ToGbk(" 辆");
    if (const std::optional<std::int32_t> left = desk_.SpacesLeft())
        count = std::move(count) + Utf8ToGbk("，剩余车位 ") + DecimalText(*left);
    // The found count appears only when the search hides some cars.
    if (shownRows_.size() != rows_.size())
        count = std::move(count) + Utf8ToGbk("，查到 ") +
                DecimalText(static_cast<long long>(shownRows_.size())) + Utf8ToGbk(" 辆");
    HwndSetText(GetDlgItem(hwnd_, kBoothCountId), count);
    RequestPicture();
}

// A shift just handed over stays shown until 查看本班 clears closed_. Without an operator there is no
// open shift and the takings stay empty.
void BoothWindow::ShowTakings() {
    if (closed_) {
        HwndSetText(GetDlgItem(hwnd_, kBoothShiftTitleId),
                    Utf8ToGbk("已交班的班次（值班员 ") + closed_->Of.Operator + Utf8ToGbk("）"));
        HwndSetText(GetDlgItem(hwnd_, kBoothTakingsId), TakingsText(*closed_));
        EnableWindow(GetDlgItem(hwnd_, kBoothCurrentShiftId), TRUE);
        return;
    }
    const GbkBytes name = desk_.Operator();
    HwndSetText(GetDlgItem(hwnd_, kBoothShiftTitleId),
                name.empty() ? Utf8ToGbk("未填写值班员：交班时填写") : Utf8ToGbk("本班（未交班）"));
    HwndSetText(GetDlgItem(hwnd_, kBoothTakingsId),
                name.empty() ? GbkBytes() : TakingsText(desk_.Takings()));
    EnableWindow(GetDlgItem(hwnd_, kBoothCurrentShiftId), FALSE);
}

// Maps the selected list row through shownRows_ to rows_; null when nothing is chosen. The pointer
// holds only until rows_ is next replaced.
const InsideRow* BoothWindow::ChosenRow() const {
    if (!hwnd_)
        return nullptr;
    const int at = static_cast<int>(SendMessageW(GetDlgItem(hwnd_, kBoothInsideId), LVM_GETNEXTITEM,
                                                 static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (at < 0 || static_cast<std::size_t>(at) >= shownRows_.size())
        return nullptr;
    return &rows_[shownRows_[static_cast<std::size_t>(at)]];
}

// Asks the worker for the chosen entry picture, and on the Report page the exit picture too. A
// request equal to the last is not sent once any has been. Each gets a new generation, so
// OnPictureRead drops older answers.
void BoothWindow::RequestPicture() {
    GbkBytes path;
    GbkBytes second;
    if (page_ == BoothPage::Inside) {
        if (const InsideRow* row = ChosenRow())
            path = row->EntryPicture;
    } else if (page_ == BoothPage::Report) {
        if (const Passage* passage = ChosenPassage()) {
            path = passage->EntryPicture;
            second = passage->ExitPicture;
        }
    }
    // A page's box has its own size: a page switched asks anew.
    const GbkBytes key = DecimalText(static_cast<int>(page_)) + GbkView("|") + path;
    if (!worker_ || (key == pictureAsked_ && second == secondAsked_ && pictureGeneration_ > 0))
        return;
    pictureAsked_ = key;
    secondAsked_ = second;
    const RECT box = PictureBox();
    const RECT secondBox = SecondPictureBox();
    PictureRequest request;
    request.Generation = ++pictureGeneration_;
    request.FullPicturePath = path;
    request.CloseUpPicturePath = second;
    // Two pixels less for the frame PaintPictureBox draws.
    request.FullBox = SIZE{box.right - box.left - 2, box.bottom - box.top - 2};
    request.CloseUpBox =
        SIZE{secondBox.right - secondBox.left - 2, secondBox.bottom - secondBox.top - 2};
    // Until the answer comes, the boxes show the reading word, or the no-picture word for an empty
    // path.
    picturePending_ = !path.empty() || !second.empty();
    noPicture_ = path.empty();
    noSecond_ = second.empty();
    worker_->RequestPictures(std::move(request));
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Only the answer to the latest request is kept; an older one arriving late is dropped.
void BoothWindow::OnPictureRead() {
    if (!worker_)
        return;
    std::optional<PictureResult> result = worker_->TakePictures();
    if (!result || result->Generation != pictureGeneration_)
        return;
    picturePending_ = false;
    picture_ = std::move(result->Full);
    second_ = std::move(result->CloseUp);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void BoothWindow::OnPaint() {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(hwnd_, &paint);
    if (!dc)
        return;
    // The Shift page has no picture box.
    if (page_ != BoothPage::Shift) {
        const HGDIOBJ oldFont =
            SelectObject(dc, font_ ? font_.Get() : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        PaintPictureBox(dc, PictureBox(), Utf8ToGbk("入场图片"), picture_, picturePending_,
                        noPicture_);
        if (page_ == BoothPage::Report)
            PaintPictureBox(dc, SecondPictureBox(), Utf8ToGbk("出场图片"), second_, picturePending_,
                            noSecond_);
        SelectObject(dc, oldFont);
    }
    EndPaint(hwnd_, &paint);
}

// A beep with the message, for a refusal or an error.
void BoothWindow::Tell(const GbkBytes& text) {
    MessageBeep(MB_ICONWARNING);
    HwndSetText(status_, text);
}

// When the desk wants an operator, the name is asked and the change tried once more. ended_ is
// checked again because the dialog runs its own message loop while open. The lists refresh
// whatever the outcome; true only for Done.
bool BoothWindow::Change(const std::function<DeskResult()>& change) {
    if (ended_)
        return false;
    DeskResult result = change();
    if (result == DeskResult::NoOperator && AskOperatorName(hwnd_, desk_, ask_) && !ended_)
        result = change();
    Refresh();
    if (result == DeskResult::Done) {
        HwndSetText(status_, GbkView());
        return true;
    }
    Tell(DeskResultText(result));
    return false;
}

void BoothWindow::AddEntry() {
    // Plate, entry time starting now, and reason; plate and reason must both be given.
    std::vector<FormField> fields(3);
    fields[0].Label = Utf8ToGbk("车牌");
    fields[1].Label = Utf8ToGbk("入场时间");
    fields[1].Kind = FieldKind::Time;
    fields[1].Time = NowLocal();
    fields[2].Label = Utf8ToGbk("原因");
    fields[2].Kind = FieldKind::Choice;
    fields[2].Items = Items(kEntryReasons);
    if (ended_ || !ask_(hwnd_, Utf8ToGbk("补录入场"), GbkView(), fields) || ended_)
        return;
    if (fields[0].Text.empty() || fields[2].Text.empty()) {
        Tell(Utf8ToGbk("补录入场须填写车牌和原因，未记录"));
        return;
    }
    // The lambda reads fields by reference and runs inside Change, while fields is still alive.
    Change([&] { return desk_.AddEntry(fields[0].Text, fields[1].Time, fields[2].Text); });
}

void BoothWindow::RemoveChosen() {
    const InsideRow* row = ChosenRow();
    if (!row || ended_)
        return;
    // Copied before the dialog: its message loop can run the refresh timer, which replaces rows_,
    // so only the id is used afterwards. The note is built while row is still good.
    const std::uint64_t stayId = row->StayId;
    std::vector<FormField> fields(1);
    fields[0].Label = Utf8ToGbk("删除原因");
    fields[0].Kind = FieldKind::Choice;
    fields[0].Items = Items(kRemoveReasons);
    if (!ask_(hwnd_, Utf8ToGbk("删除场内车辆"),
              Utf8ToGbk("删除 ") + row->Plate + Utf8ToGbk("（入场 ") + TimeText(row->EntryLocal) +
                  Utf8ToGbk("）：该车不再算在场内"),
              fields) ||
        ended_)
        return;
    if (fields[0].Text.empty()) {
        Tell(Utf8ToGbk("删除须填写原因，未记录"));
        return;
    }
    Change([&] { return desk_.RemoveStay(stayId, fields[0].Text); });
}

void BoothWindow::CorrectChosen() {
    const InsideRow* row = ChosenRow();
    if (!row || ended_)
        return;
    const std::uint64_t stayId = row->StayId;
    std::vector<FormField> fields(2);
    fields[0].Label = Utf8ToGbk("正确车牌");
    // Starts with the present plate and the first reason.
    fields[0].Text = row->Plate;
    fields[1].Label = Utf8ToGbk("原因");
    fields[1].Kind = FieldKind::Choice;
    fields[1].Items = Items(kCorrectReasons);
    fields[1].Text = fields[1].Items.front();
    if (!ask_(hwnd_, Utf8ToGbk("修正车牌"), Utf8ToGbk("原车牌 ") + row->Plate, fields) || ended_)
        return;
    if (fields[0].Text.empty() || fields[1].Text.empty()) {
        Tell(Utf8ToGbk("修正车牌须填写车牌和原因，未记录"));
        return;
    }
    Change([&] { return desk_.CorrectStayPlate(stayId, fields[0].Text, fields[1].Text); });
}

// Asks for the next operator; if a shift was open, its takings go to closed_ and the Shift page
// shows them.
void BoothWindow::HandOver() {
    if (ended_)
        return;
    std::vector<FormField> fields(1);
    fields[0].Label = Utf8ToGbk("接班值班员");
    if (!ask_(hwnd_, Utf8ToGbk("交班"),
              Utf8ToGbk("本班（值班员 ") + desk_.Operator() +
                  Utf8ToGbk("）将结束并记下收费汇总；请填写接班值班员"),
              fields) ||
        ended_)
        return;
    if (fields[0].Text.empty()) {
        Tell(Utf8ToGbk("交班须填写接班值班员，未交班"));
        return;
    }
    // None means no shift was open.
    std::optional<ShiftTakings> takings = desk_.HandOver(fields[0].Text);
    if (!takings) {
        // No shift was open: the name given opens the first.
        desk_.SetOperator(fields[0].Text);
        Tell(Utf8ToGbk("此前未填写值班员，没有可交的班次；值班员已填写为 ") + fields[0].Text);
        Refresh();
        return;
    }
    closed_ = std::move(*takings);
    HwndSetText(status_, Utf8ToGbk("已交班，接班值班员：") + fields[0].Text);
    Refresh();
    ShowPage(BoothPage::Shift);
}

// Writes bytes to a path the guard picks; nothing is written on cancel or after End.
void BoothWindow::Export(const wchar_t* offeredName, const GbkBytes& bytes) {
    if (ended_)
        return;
    const std::optional<std::filesystem::path> path = askSavePath_(hwnd_, offeredName);
    if (!path || ended_)
        return;
    if (!ReplaceHostFile(*path, bytes.bytes())) {
        Tell(Utf8ToGbk("导出文件无法写入：") + GbkFromWide(path->wstring()));
        return;
    }
    HwndSetText(status_, Utf8ToGbk("已导出：") + GbkFromWide(path->wstring()));
    DebugLog(Utf8ToGbk("岗亭已导出 ") + GbkFromWide(path->wstring()));
}

// One query at a time: reportReading_ is set and the button disabled until the answer. The dates
// and plate are read here, on the window's thread, and copied into the thread, which fills a
// ReportRead shared with the window and posts WM_BOOTH_REPORT_READY.
void BoothWindow::QueryReport() {
    if (ended_ || reportReading_)
        return;
    // A finished thread not yet joined is joined first, as assigning to a joinable std::thread
    // calls std::terminate.
    if (reportJob_.joinable())
        reportJob_.join();
    const std::string first = PickedDate(GetDlgItem(hwnd_, kBoothReportFromId));
    const std::string last = PickedDate(GetDlgItem(hwnd_, kBoothReportToId));
    const GbkBytes plate = TrimText(HwndText(GetDlgItem(hwnd_, kBoothReportPlateId)));
    auto read = std::make_shared<ReportRead>();
    reportRead_ = read;
    const HWND window = hwnd_;
    const std::filesystem::path store = reportStore_;
    try {
        reportJob_ = std::thread([window, read, store, first, last, plate] {
            try {
                read->Ok = ReadReportRange(store, first, last, plate, read->Days, read->Passages,
                                           read->Failure, &read->Cut);
            } catch (const std::exception& error) {
                read->Ok = false;
                read->Failure = error.what();
            }
            PostMessageW(window, WM_BOOTH_REPORT_READY, 0, 0);
        });
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("报表查询线程无法启动：") + AsGbk(error.what()));
        return;
    }
    reportReading_ = true;
    EnableWindow(GetDlgItem(hwnd_, kBoothReportQueryId), FALSE);
    HwndSetText(GetDlgItem(hwnd_, kBoothReportStateId), Utf8ToGbk("正在查询…"));
}

// Ignored unless a query runs, which End also clears. The thread has already posted, so the join
// only waits for it to return.
void BoothWindow::OnReportRead() {
    if (!reportReading_)
        return;
    if (reportJob_.joinable())
        reportJob_.join();
    reportReading_ = false;
    EnableWindow(GetDlgItem(hwnd_, kBoothReportQueryId), TRUE);
    // The result is moved into report_ and the shared read released, so the next query starts
    // fresh.
    if (reportRead_)
        report_ = std::move(*reportRead_);
    reportRead_.reset();
    if (!report_.Ok)
        ErrorLog(Utf8ToGbk("报表无法读取：") + Utf8ToGbk(report_.Failure));
    ShowReport();
}

// Both lists are rebuilt in report_'s order, so a passage's list index is its index in
// report_.Passages, which ChosenPassage relies on.
void BoothWindow::ShowReport() {
    const HWND days = GetDlgItem(hwnd_, kBoothReportDaysId);
    const HWND passages = GetDlgItem(hwnd_, kBoothReportPassagesId);
    SendMessageW(days, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(passages, LVM_DELETEALLITEMS, 0, 0);
    const auto count = [](std::int64_t value) {
        return DecimalText(static_cast<long long>(value));
    };
    for (std::size_t at = 0; at < report_.Days.size(); ++at) {
        const ReportDay& day = report_.Days[at];
        const int item = static_cast<int>(at);
        const GbkBytes cells[] = {AsGbkBytes(day.Date),  day.Category,
                                  count(day.Entries),    count(day.Exits),
                                  MoneyText(day.DueFen), MoneyText(day.ReceivedFen),
                                  MoneyText(day.FreeFen)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column)
            SetCell(days, item, column, cells[column], column == 0);
    }
    for (std::size_t at = 0; at < report_.Passages.size(); ++at) {
        const Passage& passage = report_.Passages[at];
        const int item = static_cast<int>(at);
        const GbkBytes cells[] = {passage.Plate,
                                  passage.Category,
                                  StateText(passage.State),
                                  TimeText(passage.EntryLocal),
                                  TimeText(passage.ExitLocal),
                                  StayText(passage.Minutes),
                                  MoneyText(passage.DueFen),
                                  MoneyText(passage.PaidFen)};
        for (int column = 0; column < static_cast<int>(std::size(cells)); ++column)
            SetCell(passages, item, column, cells[column], column == 0);
    }
    // Cut means the read stopped at kMostReportPassages, so the state says only the earliest are
    // listed.
    GbkBytes state = report_.Ok ? Utf8ToGbk("共 ") +
                                      count(static_cast<std::int64_t>(report_.Passages.size())) +
                                      Utf8ToGbk(" 次进出")
                                : Utf8ToGbk("报表无法读取：") + Utf8ToGbk(report_.Failure);
    if (report_.Ok && report_.Cut)
        state = std::move(state) + Utf8ToGbk("（只列出最早的 ") +
                count(static_cast<std::int64_t>(kMostReportPassages)) + Utf8ToGbk(" 次）");
    HwndSetText(GetDlgItem(hwnd_, kBoothReportStateId), state);
    // The old selection went with the old rows, so the picture is asked again.
    RequestPicture();
}

const Passage* BoothWindow::ChosenPassage() const {
    if (!hwnd_)
        return nullptr;
    const int at = ChosenItem(GetDlgItem(hwnd_, kBoothReportPassagesId));
    if (at < 0 || static_cast<std::size_t>(at) >= report_.Passages.size())
        return nullptr;
    return &report_.Passages[static_cast<std::size_t>(at)];
}

void BoothWindow::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kBoothSearchId:
        // Each change of the search text refilters the list.
        if (code == EN_CHANGE)
            ShowInside();
        break;
    case kBoothAddEntryId:
        AddEntry();
        break;
    case kBoothRemoveId:
        RemoveChosen();
        break;
    case kBoothCorrectId:
        CorrectChosen();
        break;
    case kBoothHandOverId:
        HandOver();
        break;
    case kBoothCurrentShiftId:
        // Leaves the closed shift's view for the current one.
        closed_.reset();
        ShowTakings();
        break;
    case kBoothExportId:
        // The closed shift when shown, else the current one; with neither, nothing is exported.
        if (closed_)
            Export(L"交班汇总.csv", ShiftTakingsCsv(*closed_));
        else if (!desk_.Operator().empty())
            Export(L"本班汇总.csv", ShiftTakingsCsv(desk_.Takings()));
        break;
    case kBoothReportQueryId:
        QueryReport();
        break;
    case kBoothReportExportId:
        // Only a report read without failure can be exported.
        if (report_.Ok)
            Export(L"停车报表.csv", ReportCsv(report_.Days, report_.Passages));
        else
            Tell(Utf8ToGbk("请先查询报表"));
        break;
    // Hidden, not destroyed, as with WM_CLOSE.
    case IDCANCEL: // Escape
        ShowWindow(hwnd_, SW_HIDE);
        break;
    default:
        break;
    }
}

// True when the notification was handled.
bool BoothWindow::OnNotify(const NMHDR& header) {
    if (header.idFrom == static_cast<UINT_PTR>(kBoothTabsId) && header.code == TCN_SELCHANGE) {
        // The tab's index is the page, as CreateControls inserted them.
        ShowPage(static_cast<BoothPage>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        return true;
    }
    if (header.idFrom == static_cast<UINT_PTR>(kBoothReportPassagesId)) {
        if (header.code == LVN_ITEMCHANGED)
            RequestPicture();
        return header.code == LVN_ITEMCHANGED;
    }
    if (header.idFrom != static_cast<UINT_PTR>(kBoothInsideId))
        return false;
    switch (header.code) {
    case LVN_ITEMCHANGED:
        RequestPicture();
        return true;
    case NM_DBLCLK:
    case NM_RETURN:
        // A double-click or Enter on a car opens the plate correction.
        CorrectChosen();
        return true;
    default:
        return false;
    }
}

// WM_SIZE may come before CreateControls has made the controls.
void BoothWindow::OnSize() {
    if (tabs_)
        Layout();
}

// ToolWindowMessage gets the first look; the window's own messages follow, the rest go to
// DefWindowProcW.
LRESULT BoothWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (ToolWindowMessage(*this, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_TIMER:
        // Only a visible window that has not ended refreshes.
        if (wParam == kBoothRefreshTimerId && IsWindowVisible(hwnd_) && !ended_)
            Refresh();
        return 0;
    case WM_BOOTH_PICTURES_READY:
        OnPictureRead();
        return 0;
    case WM_BOOTH_REPORT_READY:
        OnReportRead();
        return 0;
    case WM_CLOSE:
        // Closing hides the window; only Close destroys it.
        ShowWindow(hwnd_, SW_HIDE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace tavo
