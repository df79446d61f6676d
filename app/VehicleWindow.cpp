// The vehicle window: its controls, the virtual list, the filter as the guard types, the changes
// and their saving on the window's own thread, import and export.
#include "app/VehicleWindow.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/BoothDialogs.h"
#include "app/BoothText.h"
#include "app/DialogKeys.h"
#include "app/ToolWindow.h"
#include "app/VehicleDialog.h"
#include "app/WinText.h"
#include "app/WindowClass.h"
#include "app/WindowMessages.h"
#include "common/HostFile.h"
#include "common/tavoLogUnit.h"
#include "vehicles/VehicleListCsv.h"

namespace tavo {

namespace {

// How often the window looks for a list put in use elsewhere.
constexpr UINT kListCheckMilliseconds = 500;

constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 700;

// Pairs a column's heading, given in UTF-8 and turned into GBK when the column is inserted, with
// the width passed to InsertListColumn.
struct Column {
    const char* Title;
    int Width;
};
// The entries must stay in the order of ColumnIndex: column i is inserted at index i, and FillItem
// picks each cell's text by that same index.
constexpr Column kColumns[] = {{"车牌", 110},    {"类别", 70},     {"姓名", 90},
                               {"电话", 110},    {"单位", 120},    {"起始日期", 90},
                               {"截止日期", 90}, {"剩余天数", 70}, {"备注", 200}};
// Sub-item indices of the list's columns; kBalanceCol (9) follows the nine shared columns and
// exists only when the balance column is inserted.
enum ColumnIndex {
    kPlateCol,
    kCategoryCol,
    kNameCol,
    kPhoneCol,
    kUnitCol,
    kFromCol,
    kToCol,
    kDaysCol,
    kNoteCol,
    kBalanceCol // only with the car park's desk
};

// Refilter maps entry 0 to no category and entries 1 to 4 to VehicleCategory values 0 to 3, so
// this order must follow that enum's; the validity entries 0, 1 and 2 stand for All, Expiring and
// Expired.
constexpr const char* kCategoryFilterItems[] = {"全部类别", "月租车", "免费车", "储值车", "黑名单"};
constexpr const char* kValidityItems[] = {"全部", "即将到期", "已过期"};

// The local date, read afresh on each call; it drives the days-left column, the validity filter
// and renewals.
CalendarDate Today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return CalendarDate{now.wYear, now.wMonth, now.wDay};
}

// Shows a message box titled 车辆名单, converting the GBK text to wide characters, and returns the
// button pressed (IDYES, IDNO, IDOK and so on).
int Ask(HWND owner, const GbkBytes& text, UINT buttons) {
    return MessageBoxW(owner, WideText(text).c_str(), WideText(Utf8ToGbk("车辆名单")).c_str(),
                       buttons);
}

// Counts the dialogs open over the window.
class ModalScope {
public:
    // Raises the counter for as long as the scope lives; while it is above zero, the timer in
    // HandleMessage does not take a new list, so indices held across a dialog stay valid.
    explicit ModalScope(int& count) : count_(count) { ++count_; }
    ~ModalScope() { --count_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    int& count_;
};

// Converts a UTF-8 literal to GBK and then to wide characters, the form the Win32 W calls take.
std::wstring Wide(const char* utf8) {
    return WideText(Utf8ToGbk(utf8));
}

} // namespace

// Only stores the settings; the window and its controls are created on the first Open.
VehicleWindow::VehicleWindow(ListInUse& vehicles, std::int32_t remindDays, bool fromServer)
    : vehicles_(vehicles), remindDays_(remindDays), fromServer_(fromServer) {}

// Close joins any running job, so no worker thread outlives the object it refers to.
VehicleWindow::~VehicleWindow() {
    Close();
}

// Creates the window at most once and takes the list only on that first creation; later calls just
// show it again, restoring it when minimised and bringing it to the front.
bool VehicleWindow::Open() {
    if (!hwnd_) {
        if (!Create())
            return false;
        TakeList();
    }
    ShowWindow(hwnd_, SW_SHOW);
    if (IsIconic(hwnd_))
        ShowWindow(hwnd_, SW_RESTORE);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
    return true;
}

// With ended_ set, RunJob refuses new jobs and the callbacks that check it change nothing more;
// joining waits for a job under way, and clearing then_ leaves a late WM_VEHICLES_JOB_DONE with
// nothing to run.
void VehicleWindow::End() {
    ended_ = true;
    if (job_.joinable())
        job_.join();
    busy_ = false;
    // What was to follow the save (a message, the list taken anew) is left out.
    then_ = nullptr;
    if (hwnd_)
        KillTimer(hwnd_, kListCheckTimerId);
}

// Ends the jobs first so that no worker is left running once the window is destroyed.
void VehicleWindow::Close() {
    End();
    Destroy();
}

// Resets hwnd_ so a second call, as from Create's error path followed by the destructor, does
// nothing.
void VehicleWindow::Destroy() {
    if (hwnd_) {
        RemoveDialogKeysWindow(hwnd_);
        KillTimer(hwnd_, kListCheckTimerId);
        DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
}

// The time is stored even before server_ exists; CreateControls calls this again with the stored
// value. An empty time shows the bare notice, without the last-update clause.
void VehicleWindow::SetServerUpdate(GbkView time) {
    serverUpdate_ = GbkBytes(time);
    if (server_)
        HwndSetText(
            server_,
            Utf8ToGbk("名单由服务器管理") +
                (serverUpdate_.empty() ? GbkBytes() : Utf8ToGbk("，最后更新 ") + serverUpdate_));
}

// Steps run in this order: window, controls (the font first), dialog keys, the 500 ms list timer,
// then layout. Any exception is logged and whatever was made is destroyed, so Open reports failure
// without leaving a half-built window.
bool VehicleWindow::Create() {
    try {
        CreateToolWindow(kVehicleWindowClass, ForwardingWindowProc<VehicleWindow>,
                         Utf8ToGbk("车辆名单"), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kWindowWidth,
                         kWindowHeight, this);
        CreateControls();
        AddDialogKeysWindow(hwnd_);
        SetTimer(hwnd_, kListCheckTimerId, kListCheckMilliseconds, nullptr);
        Layout();
        return true;
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("车辆名单窗口无法打开：") + AsGbk(error.what()));
        Destroy();
        return false;
    }
}

// Every control gets the window's font and GBK text made from the UTF-8 literal.
HWND VehicleWindow::AddControl(const wchar_t* className, const char* utf8Text, DWORD style,
                               int id) {
    return AddToolControl(hwnd_, font_.Get(), className, Utf8ToGbk(utf8Text), style, id);
}

// font_ is made before any control because AddControl hands it to each one. Both combo boxes start
// at entry 0 (all), so the first Refilter shows every vehicle.
void VehicleWindow::CreateControls() {
    font_.Reset(CreateMessageFont());

    // Layout places labels_[0] first on the top row, so this label must be the first one pushed.
    labels_.push_back(AddControl(L"STATIC", "查找", SS_CENTERIMAGE, -1));
    search_ = AddControl(L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, kVehiclesSearchId);
    category_ = AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                           kVehiclesCategoryId);
    for (const char* item : kCategoryFilterItems)
        SendMessageW(category_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(category_, CB_SETCURSEL, 0, 0);
    validity_ = AddControl(L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                           kVehiclesValidityId);
    for (const char* item : kValidityItems)
        SendMessageW(validity_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(validity_, CB_SETCURSEL, 0, 0);
    count_ = AddControl(L"STATIC", "", SS_CENTERIMAGE, kVehiclesCountId);

    const std::pair<int, const char*> buttons[] = {
        {kVehiclesAddId, "添加…"},        {kVehiclesEditId, "修改…"},
        {kVehiclesRemoveId, "删除"},      {kVehiclesRenew1Id, "续期1个月"},
        {kVehiclesRenew3Id, "续期3个月"}, {kVehiclesRenew12Id, "续期12个月"},
        {kVehiclesImportId, "导入…"},     {kVehiclesExportId, "导出…"}};
    for (const auto& [id, text] : buttons) {
        // For a list the server manages, only the export button is made; the buttons that change
        // the list are left out.
        const bool changes = id != kVehiclesExportId;
        if (fromServer_ && changes)
            continue; // the server's list is only shown
        buttons_.push_back(AddControl(L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, id));
    }
    if (desk_)
        buttons_.push_back(
            AddControl(L"BUTTON", "充值…", WS_TABSTOP | BS_PUSHBUTTON, kVehiclesTopUpId));
    // The same label serves two purposes: it shows the server's update time, or, for a local list,
    // the file problem that ShowFileProblem displays and hides.
    server_ = AddControl(L"STATIC", "", SS_CENTERIMAGE, kVehiclesServerId);
    if (fromServer_)
        SetServerUpdate(serverUpdate_);
    else
        ShowWindow(server_, SW_HIDE);

    // LVS_OWNERDATA makes the list virtual: it stores no text, asks for each cell through
    // LVN_GETDISPINFOW (answered by FillItem), and learns its row count from Refilter.
    list_ = AddControl(WC_LISTVIEWW, "",
                       WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                       kVehiclesListId);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        InsertListColumn(list_, i, Utf8ToGbk(kColumns[i].Title), kColumns[i].Width);
    // The balance column goes at index 9, after the nine shared columns, matching kBalanceCol.
    if (desk_)
        InsertListColumn(list_, kBalanceCol, Utf8ToGbk("余额"), 90);
}

// The top row holds the label, search box, both filters, count and server label, with the server
// label taking the rest of the width but never less than 80. For example, with a margin of 8 and a
// client width of 1084, x reaches 660, so the label is 1084 − 660 − 8 = 416 wide. The buttons form
// the second row, 96 wide each, and the list fills what remains, clamped at zero.
void VehicleWindow::Layout() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    int x = kToolMargin;
    // Each placement moves x past the control plus a 6-pixel gap, so controls are laid out left to
    // right in call order.
    const auto place = [&](HWND control, int width, int y, int height = kToolRowHeight) {
        MoveWindow(control, x, y, width, height, TRUE);
        x += width + 6;
    };
    place(labels_[0], 36, kToolMargin);
    place(search_, 160, kToolMargin);
    // For a drop-down list the height sets how far the list drops open, not the size of the closed
    // box.
    place(category_, 100, kToolMargin, 240);
    place(validity_, 100, kToolMargin, 200);
    place(count_, 220, kToolMargin);
    place(server_, std::max(80, static_cast<int>(client.right) - x - kToolMargin), kToolMargin);
    x = kToolMargin;
    const int buttonsTop = kToolMargin * 2 + kToolRowHeight;
    for (const HWND button : buttons_)
        place(button, 96, buttonsTop);
    const int top = buttonsTop + kToolRowHeight + kToolMargin;
    MoveWindow(list_, kToolMargin, top,
               std::max(0, static_cast<int>(client.right) - 2 * kToolMargin),
               std::max(0, static_cast<int>(client.bottom) - top - kToolMargin), TRUE);
}

// Returns an empty static vector when no snapshot has been taken yet; the reference stays valid
// only while snapshot_ holds the same list.
const std::vector<Vehicle>& VehicleWindow::Listed() const {
    static const std::vector<Vehicle> none;
    return snapshot_ ? snapshot_->Vehicles() : none;
}

// Only an exact match counts. The pointer points into the snapshot's vector, which lets AddOrEdit
// turn it into an index.
const Vehicle* VehicleWindow::ListedVehicle(GbkView plate) const {
    if (!snapshot_)
        return nullptr;
    const VehicleMatch match = snapshot_->Find(plate, false);
    return match.Kind == MatchKind::Exact ? match.Found : nullptr;
}

// Every index in shown_ refers to the snapshot held, so the filter is rebuilt each time a snapshot
// is taken.
void VehicleWindow::TakeList() {
    snapshot_ = vehicles_.Holder().Current();
    Refilter();
}

// A category selection outside 1 to 4, whether 0 (all) or CB_ERR, sets no category. Selection and
// focus are cleared on every row (index −1) because the rows now stand for other vehicles; then
// the virtual list gets the new count and is repainted.
void VehicleWindow::Refilter() {
    VehicleFilter filter;
    filter.Search = HwndText(search_);
    const auto category = SendMessageW(category_, CB_GETCURSEL, 0, 0);
    if (category > 0 && category <= 4)
        filter.Category = static_cast<VehicleCategory>(category - 1);
    const auto validity = SendMessageW(validity_, CB_GETCURSEL, 0, 0);
    filter.Validity = validity == 1   ? ValidityFilter::Expiring
                      : validity == 2 ? ValidityFilter::Expired
                                      : ValidityFilter::All;
    shown_ = FilterVehicles(Listed(), filter, Today(), remindDays_, sort_, descending_);
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    SendMessageW(list_, LVM_SETITEMCOUNT, shown_.size(), 0);
    InvalidateRect(list_, nullptr, FALSE);
    ShowCount();
}

// While a job is running, the count carries a saving note; RunJob and OnJobDone call this so that
// the note appears and disappears.
void VehicleWindow::ShowCount() {
    GbkBytes text = VehicleCountText(Listed().size(), shown_.size());
    if (busy_)
        text = std::move(text) + Utf8ToGbk("（正在保存…）");
    HwndSetText(count_, text);
}

// Answers the virtual list's request for one cell. A row past the end of shown_ gets empty text,
// and a row within it is turned into a listed index through shown_.
void VehicleWindow::FillItem(NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    // Does nothing when no text is requested or the buffer has no room.
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0)
        return;
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= shown_.size()) {
        item.pszText[0] = L'\0';
        return;
    }
    const Vehicle& vehicle = Listed()[shown_[static_cast<std::size_t>(item.iItem)]];
    GbkBytes text;
    switch (item.iSubItem) {
    case kPlateCol:
        text = vehicle.Plate;
        break;
    case kCategoryCol:
        text = GbkBytes(CategoryName(vehicle.Category));
        break;
    case kNameCol:
        text = vehicle.Name;
        break;
    case kPhoneCol:
        text = vehicle.Phone;
        break;
    case kUnitCol:
        text = vehicle.Unit;
        break;
    case kFromCol:
        text = ListDateText(vehicle.ValidFrom);
        break;
    case kToCol:
        text = ListDateText(vehicle.ValidTo);
        break;
    case kDaysCol:
        // The cell stays empty when DaysLeft gives no value.
        if (const auto left = DaysLeft(vehicle, Today()))
            text = DecimalText(*left);
        break;
    case kNoteCol:
        text = vehicle.Note;
        break;
    case kBalanceCol:
        // The balance shows only for stored-value vehicles when the desk gives one.
        if (desk_ && vehicle.Category == VehicleCategory::Stored)
            if (const auto balance = desk_->Balance(vehicle.Plate))
                text = MoneyText(*balance);
        break;
    default:
        break;
    }
    itemText_ = WideText(text);
    // Control characters, such as a line break in a note, become spaces so that the cell stays on
    // one line.
    for (wchar_t& c : itemText_)
        if (c < 32)
            c = L' ';
    // Truncates to leave room for the terminator: with cchTextMax 260, at most 259 characters are
    // copied.
    const std::size_t length =
        std::min(itemText_.size(), static_cast<std::size_t>(item.cchTextMax - 1));
    std::copy_n(itemText_.data(), length, item.pszText);
    item.pszText[length] = L'\0';
}

// Walks the selected rows from −1 until LVM_GETNEXTITEM returns −1 and maps each one to its listed
// index in row order. Rows beyond shown_ are dropped.
std::vector<std::uint32_t> VehicleWindow::Selected() const {
    std::vector<std::uint32_t> selected;
    int at = -1;
    while ((at = static_cast<int>(
                SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED))) >= 0)
        if (static_cast<std::size_t>(at) < shown_.size())
            selected.push_back(shown_[static_cast<std::size_t>(at)]);
    return selected;
}

// A change needs a local list, a window not ended, no save under way (this one beeps) and a usable
// file.
bool VehicleWindow::MayChange() {
    if (fromServer_ || ended_)
        return false;
    if (busy_) {
        MessageBeep(MB_ICONWARNING);
        return false;
    }
    return FileUsable();
}

bool VehicleWindow::FileUsable() {
    // A file that cannot be used is never written over: the guard mends it first.
    const GbkBytes problem = vehicles_.FileProblem();
    ShowFileProblem(problem);
    if (problem.empty())
        return true;
    const ModalScope modal(modal_);
    Ask(hwnd_,
        Utf8ToGbk("名单文件无法使用：") + problem +
            Utf8ToGbk("\r\n修正文件（见错误日志）后，名单会在 2 秒内读入，再进行更改。"),
        MB_OK | MB_ICONWARNING);
    return false;
}

// Skipped for a server list, whose label shows the update time instead, and when the problem is
// unchanged, so the timer's call every 500 ms does not reset the text.
void VehicleWindow::ShowFileProblem(const GbkBytes& problem) {
    if (fromServer_ || problem == fileProblem_)
        return;
    fileProblem_ = problem;
    HwndSetText(server_, problem.empty() ? GbkBytes() : Utf8ToGbk("名单文件无法使用：") + problem);
    ShowWindow(server_, problem.empty() ? SW_HIDE : SW_SHOW);
}

// before is the snapshot the edit began from; SaveChange compares it with the file to find
// vehicles changed elsewhere, and mineWins saves over them. The changed list travels on to OnSaved
// so that a conflict can be retried with the same list. how must outlive the job, as the literals
// and nullptr callers pass do.
void VehicleWindow::Change(std::vector<Vehicle> after, const char* how, bool mineWins) {
    const VehicleListSnapshot before = snapshot_;
    auto changed = std::make_shared<std::vector<Vehicle>>(std::move(after));
    const GbkBytes origin = how ? Utf8ToGbk(how) : GbkBytes();
    auto result = std::make_shared<ListSaveResult>();
    RunJob(
        [this, before, changed, origin, result, mineWins] {
            const std::vector<Vehicle> none;
            const std::vector<Vehicle>& base = before ? before->Vehicles() : none;
            *result = vehicles_.SaveChange(base, *changed, mineWins);
            if (result->Outcome == ListSave::Saved)
                for (const GbkBytes& line : ListChangeLines(base, *changed, origin))
                    DebugLog(line);
        },
        [this, result, changed, how] { OnSaved(*result, std::move(*changed), how); });
}

// Takes the current list first in every outcome, so after a conflict or failure the window shows
// what the file holds now.
void VehicleWindow::OnSaved(const ListSaveResult& result, std::vector<Vehicle> mine,
                            const char* how) {
    TakeList();
    GbkBytes text;
    switch (result.Outcome) {
    case ListSave::Saved:
        return;
    case ListSave::Conflict: {
        GbkBytes plates;
        for (const GbkBytes& plate : result.Conflicts)
            plates = std::move(plates) + (plates.empty() ? GbkBytes() : Utf8ToGbk("、")) + plate;
        int answer = IDNO;
        {
            const ModalScope modal(modal_);
            answer = Ask(hwnd_,
                         Utf8ToGbk("车辆名单文件已在别处更改，这些车辆也被更改：") + plates +
                             Utf8ToGbk("\r\n选“是”以本窗口的更改为准保存（文件中其他车辆保留）；"
                                       "选“否”放弃此更改并显示新的名单。"),
                         MB_YESNO | MB_ICONWARNING);
        }
        // Yes saves the same list again with mineWins, now against the list just taken; ended_ is
        // checked because End may have run while the question was open.
        if (answer == IDYES && !ended_)
            Change(std::move(mine), how, true);
        return;
    }
    case ListSave::Unusable:
        ShowFileProblem(result.Why);
        text = Utf8ToGbk("名单文件无法使用：") + result.Why +
               Utf8ToGbk("\r\n更改未保存，文件未改动。");
        break;
    case ListSave::Full:
        text = Utf8ToGbk("名单已满 100000 辆，更改未保存");
        break;
    case ListSave::NotWritten:
        text = Utf8ToGbk("车辆名单文件无法写入，更改未保存（见错误日志）");
        break;
    }
    const ModalScope modal(modal_);
    Ask(hwnd_, text, MB_OK | MB_ICONERROR);
}

// The file is checked before the dialog, and MayChange again after it, because a save may have
// started or the file may have become unusable while the dialog was open.
void VehicleWindow::AddOrEdit(Vehicle start, bool editing) {
    if (ended_ || !FileUsable())
        return;
    Vehicle vehicle = std::move(start);
    GbkBytes editedPlate;
    const ListedVehicleOf listed = [this](GbkView plate) { return ListedVehicle(plate); };
    bool chosen = false;
    {
        const ModalScope modal(modal_);
        chosen = RunVehicleDialog(hwnd_, listed, vehicle, editing, editedPlate);
    }
    if (!chosen || !MayChange())
        return;
    std::vector<Vehicle> after = Listed();
    // An edit replaces the listed vehicle it opened with (found again by its plate: the list
    // may have been read anew meanwhile).
    const Vehicle* old = editing ? ListedVehicle(editedPlate) : ListedVehicle(vehicle.Plate);
    if (old) {
        // after was copied from Listed() with nothing taken in between, so the offset into the
        // snapshot is also the vehicle's index in after.
        after[static_cast<std::size_t>(old - Listed().data())] = std::move(vehicle);
    } else {
        if (after.size() >= kMostVehicles) {
            Ask(hwnd_, Utf8ToGbk("名单已满 100000 辆"), MB_OK | MB_ICONWARNING);
            return;
        }
        after.push_back(std::move(vehicle));
    }
    Change(std::move(after), nullptr);
}

// Opens the window for a given plate: a listed plate opens that vehicle for editing, and any other
// plate starts a new vehicle with the plate filled in.
void VehicleWindow::AddPlate(GbkView plate) {
    if (fromServer_ || !Open())
        return;
    if (const Vehicle* listed = ListedVehicle(plate)) {
        AddOrEdit(*listed, true);
        return;
    }
    Vehicle vehicle;
    vehicle.Plate = GbkBytes(plate);
    AddOrEdit(std::move(vehicle), false);
}

void VehicleWindow::EditSelected() {
    const std::vector<std::uint32_t> selected = Selected();
    if (selected.empty() || fromServer_)
        return;
    // Only the first selected vehicle is edited.
    AddOrEdit(Listed()[selected.front()], true);
}

// The question names each blacklisted vehicle to be removed, and No is the default button.
void VehicleWindow::RemoveSelected() {
    std::vector<std::uint32_t> selected = Selected();
    if (selected.empty() || fromServer_ || ended_ || !FileUsable())
        return;
    GbkBytes question = Utf8ToGbk("删除选中的 ") +
                        DecimalText(static_cast<long long>(selected.size())) + Utf8ToGbk(" 辆车？");
    for (const std::uint32_t at : selected)
        if (Listed()[at].Category == VehicleCategory::Blacklist)
            question = std::move(question) + Utf8ToGbk("\r\n其中黑名单车辆：") + Listed()[at].Plate;
    {
        const ModalScope modal(modal_);
        if (Ask(hwnd_, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
    }
    if (!MayChange())
        return;
    // After sorting, one pass skips the selected indices: with five listed and {3, 1} selected,
    // the order becomes {1, 3} and vehicles 0, 2 and 4 are kept.
    std::sort(selected.begin(), selected.end());
    std::vector<Vehicle> after;
    after.reserve(Listed().size());
    for (std::size_t i = 0, next = 0; i < Listed().size(); ++i) {
        if (next < selected.size() && selected[next] == i) {
            ++next;
            continue;
        }
        after.push_back(Listed()[i]);
    }
    Change(std::move(after), nullptr);
}

// Vehicles for which RenewedEnd gives no end are left as they are; last marks an end held at
// 9999-12-31. If none is renewed, nothing is saved.
void VehicleWindow::RenewSelected(std::int32_t months) {
    const std::vector<std::uint32_t> selected = Selected();
    if (selected.empty() || !MayChange())
        return;
    std::vector<Vehicle> after = Listed();
    std::size_t renewed = 0;
    std::size_t capped = 0;
    for (const std::uint32_t at : selected) {
        bool last = false;
        if (const auto end = RenewedEnd(after[at], Today(), months, &last)) {
            after[at].ValidTo = end;
            ++renewed;
            capped += last ? 1 : 0;
        }
    }
    if (renewed == 0) {
        Ask(hwnd_, Utf8ToGbk("选中的车辆没有截止日期，无需续期"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (capped > 0) {
        const ModalScope modal(modal_);
        Ask(hwnd_,
            DecimalText(static_cast<long long>(capped)) +
                Utf8ToGbk(" 辆车续期至 9999-12-31 为止（名单能记的最后一天）"),
            MB_OK | MB_ICONINFORMATION);
    }
    Change(std::move(after), "续期");
}

void VehicleWindow::Import() {
    if (fromServer_ || busy_ || ended_ || !FileUsable())
        return;
    wchar_t file[MAX_PATH] = {};
    // Filter pairs are separated by NULs, and the NUL that c_str adds after the last one supplies
    // the double terminator the file dialog needs.
    const std::wstring filter = Wide("CSV 文件 (*.csv)") + L'\0' + L"*.csv" + L'\0' +
                                Wide("所有文件") + L'\0' + L"*.*" + L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A file dialog ended by the exit (its loop ended by the quit message) picks nothing.
    if (!GetOpenFileNameW(&dialog) || ended_)
        return;
    const std::filesystem::path path(file);
    const VehicleListSnapshot before = snapshot_;
    auto imported = std::make_shared<VehicleImport>();
    auto preview = std::make_shared<GbkBytes>();
    // Reading, parsing and building the preview run on the worker thread. The skipped lines and
    // the lines that cannot be merged are put together, stably sorted by line number, and listed
    // after the counts.
    RunJob(
        [path, before, imported, preview] {
            Bytes bytes;
            if (!ReadWholeHostFile(path, bytes)) {
                imported->Failure = Utf8ToGbk("文件无法读取");
                return;
            }
            *imported = ParseVehicleImport(bytes);
            if (!imported->Usable)
                return;
            const std::vector<Vehicle> none;
            const ImportPreview counts =
                PreviewImport(before ? before->Vehicles() : none, *imported);
            GbkBytes text = ImportPreviewText(counts, imported->SkippedCount);
            text = std::move(text) + Utf8ToGbk("\r\n替换时名单中另有 ") +
                   DecimalText(static_cast<long long>(counts.Removed)) +
                   Utf8ToGbk(" 辆将被删除。\r\n");
            std::vector<SkippedLine> lines = imported->Skipped;
            lines.insert(lines.end(), counts.Unmergeable.begin(), counts.Unmergeable.end());
            std::stable_sort(
                lines.begin(), lines.end(),
                [](const SkippedLine& a, const SkippedLine& b) { return a.Line < b.Line; });
            for (const SkippedLine& line : lines)
                text = std::move(text) + Utf8ToGbk("\r\n第 ") + DecimalText(line.Line) +
                       Utf8ToGbk(" 行：") + line.Reason;
            *preview = std::move(text);
        },
        [this, imported, preview, before] {
            // An unusable file gets a dialog that offers only 取消, with the reason for the failure.
            if (!imported->Usable) {
                const ModalScope modal(modal_);
                RunImportChoice(hwnd_, Utf8ToGbk("无法导入：") + imported->Failure, false);
                return;
            }
            int choice = IDCANCEL;
            {
                const ModalScope modal(modal_);
                choice = RunImportChoice(hwnd_, *preview);
            }
            // Only a button the guard chose changes the list: a dialog ended otherwise (by
            // the exit, with 0) changes nothing.
            if ((choice != kImportMergeId && choice != kImportReplaceId) || !MayChange())
                return;
            const std::vector<Vehicle> none;
            // Replace uses only the imported vehicles; merge joins them with the snapshot the
            // preview was counted against.
            Change(choice == kImportReplaceId
                       ? ReplaceWithImport(*imported)
                       : MergeImport(before ? before->Vehicles() : none, *imported),
                   "导入");
        });
}

// Export is allowed for a server list too. The worker writes copies of the snapshot and of the
// shown indices, so it writes what the filters showed, in the order shown, even if the window
// changes meanwhile.
void VehicleWindow::Export() {
    if (busy_ || ended_)
        return;
    wchar_t file[MAX_PATH] = L"Vehicles.csv";
    const std::wstring filter = Wide("CSV 文件 (*.csv)") + L'\0' + L"*.csv" + L'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // As with import, a file dialog ended by the exit or by End writes nothing.
    if (!GetSaveFileNameW(&dialog) || ended_)
        return;
    const std::filesystem::path path(file);
    // The vehicles the filters show, in the order shown.
    auto vehicles = std::make_shared<std::vector<Vehicle>>();
    const VehicleListSnapshot list = snapshot_;
    const std::vector<std::uint32_t> shown = shown_;
    auto written = std::make_shared<bool>(false);
    RunJob(
        [list, shown, vehicles, path, written] {
            if (list)
                for (const std::uint32_t at : shown)
                    vehicles->push_back(list->Vehicles()[at]);
            *written = ReplaceHostFile(path, VehicleListFileText(*vehicles));
        },
        [this, written, vehicles, path] {
            // A written export is only logged; only a failure is shown to the guard.
            if (*written)
                DebugLog(Utf8ToGbk("车辆名单已导出 ") +
                         DecimalText(static_cast<long long>(vehicles->size())) +
                         Utf8ToGbk(" 辆：") + GbkFromWide(path.wstring()));
            else
                Ask(hwnd_, Utf8ToGbk("导出文件无法写入"), MB_OK | MB_ICONERROR);
        });
}

// Works only with the desk. It tops up the first selected vehicle, which must be a stored-value
// vehicle with a balance.
void VehicleWindow::TopUpSelected() {
    const std::vector<std::uint32_t> selected = Selected();
    if (!desk_ || ended_ || selected.empty())
        return;
    const Vehicle& vehicle = Listed()[selected.front()];
    const GbkBytes plate = vehicle.Plate;
    const std::optional<std::int64_t> balance =
        vehicle.Category == VehicleCategory::Stored ? desk_->Balance(plate) : std::nullopt;
    if (!balance) {
        const ModalScope modal(modal_);
        Ask(hwnd_, Utf8ToGbk("只有储值车可以充值：") + plate, MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::vector<FormField> fields(1);
    fields[0].Label = Utf8ToGbk("充值金额（元）");
    bool chosen = false;
    {
        const ModalScope modal(modal_);
        chosen = RunFormDialog(hwnd_, Utf8ToGbk("充值"),
                               plate + Utf8ToGbk(" 当前余额 ") + MoneyText(*balance) +
                                   Utf8ToGbk("\r\n充错时填负数冲正（余额不会低于 0）"),
                               fields);
    }
    if (!chosen || ended_)
        return;
    const std::optional<std::int64_t> amount = ParseMoney(fields[0].Text, true);
    GbkBytes problem;
    // A missing or zero amount is refused before the desk is asked.
    if (!amount || *amount == 0)
        problem = Utf8ToGbk("充值金额不对（如 100 或 -50），未充值");
    else {
        DeskResult result = desk_->TopUpBalance(plate, *amount);
        // Without an operator, the name is asked once and the top-up tried again; any result but
        // Done is reported.
        if (result == DeskResult::NoOperator) {
            const ModalScope modal(modal_);
            if (AskOperatorName(hwnd_, *desk_, RunFormDialog) && !ended_)
                result = desk_->TopUpBalance(plate, *amount);
        }
        if (result != DeskResult::Done)
            problem = Utf8ToGbk("充值：") + DeskResultText(result);
    }
    // Repaints even after a failure, so the balance column shows the desk's current value.
    InvalidateRect(list_, nullptr, FALSE);
    if (problem.empty())
        return;
    const ModalScope modal(modal_);
    Ask(hwnd_, problem, MB_OK | MB_ICONWARNING);
}

// Allows one job at a time. work runs on a new thread, and then runs later on the window's thread
// from OnJobDone. The thread captures the handle, not this, and posts its done message even when
// work throws, so busy_ is always cleared.
bool VehicleWindow::RunJob(std::function<void()> work, std::function<void()> then) {
    if (busy_ || ended_)
        return false;
    // A finished job's thread is still joinable until it is joined; joining it here frees job_ for
    // the new thread.
    if (job_.joinable())
        job_.join();
    busy_ = true;
    then_ = std::move(then);
    const HWND window = hwnd_;
    try {
        job_ = std::thread([window, work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& error) {
                ErrorLog(Utf8ToGbk("车辆名单处理出错：") + AsGbk(error.what()));
            } catch (...) {
                ErrorLog(Utf8ToGbk("车辆名单处理出错"));
            }
            PostMessageW(window, WM_VEHICLES_JOB_DONE, 0, 0);
        });
    } catch (const std::exception& error) {
        // If the thread cannot start, the job never ran, so the window is made free again.
        busy_ = false;
        ErrorLog(Utf8ToGbk("车辆名单处理线程无法启动：") + AsGbk(error.what()));
        return false;
    }
    ShowCount();
    return true;
}

// then_ is moved out before it is called, because then may start the next job (a conflict retry
// through Change), which sets then_ anew.
void VehicleWindow::OnJobDone() {
    if (job_.joinable())
        job_.join();
    busy_ = false;
    std::function<void()> then = std::move(then_);
    then_ = nullptr;
    ShowCount();
    if (then)
        then();
}

void VehicleWindow::OnCommand(WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case kVehiclesSearchId:
        // The filter is rebuilt on every keystroke in the search box.
        if (code == EN_CHANGE)
            Refilter();
        break;
    case kVehiclesCategoryId:
    case kVehiclesValidityId:
        if (code == CBN_SELCHANGE)
            Refilter();
        break;
    case kVehiclesAddId:
        if (!fromServer_)
            AddOrEdit(Vehicle{}, false);
        break;
    case kVehiclesEditId:
        EditSelected();
        break;
    case kVehiclesRemoveId:
        RemoveSelected();
        break;
    case kVehiclesRenew1Id:
        RenewSelected(1);
        break;
    case kVehiclesRenew3Id:
        RenewSelected(3);
        break;
    case kVehiclesRenew12Id:
        RenewSelected(12);
        break;
    case kVehiclesImportId:
        Import();
        break;
    case kVehiclesExportId:
        Export();
        break;
    case kVehiclesTopUpId:
        TopUpSelected();
        break;
    // Escape, like WM_CLOSE, only hides the window; it is destroyed only by Close.
    case IDCANCEL: // Escape
        ShowWindow(hwnd_, SW_HIDE);
        break;
    default:
        break;
    }
}

bool VehicleWindow::OnNotify(const NMHDR& header) {
    if (header.idFrom != static_cast<UINT_PTR>(kVehiclesListId))
        return false;
    switch (header.code) {
    case LVN_GETDISPINFOW:
        FillItem(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
        return true;
    case LVN_COLUMNCLICK: {
        // Only the plate, name and end-date columns sort; clicks on other columns are taken but
        // change nothing.
        const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
        const VehicleSort sort = column == kNameCol ? VehicleSort::Name
                                 : column == kToCol ? VehicleSort::ValidTo
                                                    : VehicleSort::Plate;
        if (column != kPlateCol && column != kNameCol && column != kToCol)
            return true;
        // Clicking the sorted column again reverses the order, while a new column starts
        // ascending: 车牌, 车牌, 姓名 gives plate ascending, then plate descending, then name ascending.
        descending_ = sort == sort_ ? !descending_ : false;
        sort_ = sort;
        Refilter();
        return true;
    }
    // A double-click or Enter edits the first selected vehicle.
    case NM_DBLCLK:
    case NM_RETURN:
        EditSelected();
        return true;
    default:
        return false;
    }
}

// WM_SIZE can arrive before the controls exist, so layout waits until the list has been made.
void VehicleWindow::OnSize() {
    if (list_)
        Layout();
}

LRESULT VehicleWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // ToolWindowMessage gets each message first; what it handles does not reach the switch below.
    LRESULT answer = 0;
    if (ToolWindowMessage(*this, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_TIMER:
        // For a server list, the update time is polled on each tick and the label is rewritten
        // only when it changes.
        if (wParam == kListCheckTimerId && fromServer_ && serverUpdateSource_) {
            const GbkBytes update = serverUpdateSource_();
            if (update != serverUpdate_)
                SetServerUpdate(update);
        }
        // A list put in use elsewhere (the file saved by another program) shows.
        // Not while a dialog is open over the window: a change made in it asks first.
        if (wParam == kListCheckTimerId && !busy_ && modal_ == 0 &&
            vehicles_.Holder().Current() != snapshot_)
            TakeList();
        // The file-problem label is refreshed on every tick, even when the list is not taken.
        if (wParam == kListCheckTimerId)
            ShowFileProblem(vehicles_.FileProblem());
        return 0;
    case WM_VEHICLES_JOB_DONE:
        OnJobDone();
        return 0;
    case WM_CLOSE:
        ShowWindow(hwnd_, SW_HIDE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace tavo
