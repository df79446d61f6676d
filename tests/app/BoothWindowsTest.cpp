// The booth's windows driven by a desk of the test's own, without a station: the exit window
// shows the first car waiting without taking the focus, decides it by its hot keys, its buttons
// and the dialog keys, refuses a free release without a reason, decides cars in their order,
// settles a car without an entry by a candidate; and the booth's texts and amounts.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/BoothText.h"
#include "app/BoothWindow.h"
#include "app/DialogKeys.h"
#include "app/ExitWindow.h"
#include "app/WinText.h"
#include "app/WindowMessages.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"
#include "parking/BoothExport.h"

namespace tavo {
namespace {

// Gives the word each pay way takes in the desk's call lines; any way other than Cash and Qr
// becomes "other".
std::string Word(PayWay way) {
    return way == PayWay::Cash ? "cash" : way == PayWay::Qr ? "qr" : "other";
}

// What the windows asked of the desk, one line per call ("pay 1 cash", "release 2 特殊车辆").
class FakeDesk final : public BoothDesk {
public:
    // The queue Waiting hands to the exit window, first car first; Decide erases a case once it is
    // decided, so the window's next Refresh or decision shows the car after it.
    std::deque<ExitCase> Cases;
    // Only a call the desk accepts appends a line; a refused one (no operator, no reason, case
    // gone) appends nothing, so a test can compare the whole list at once.
    std::vector<std::string> Calls;
    // Starts with an operator on duty so decisions go through; tests clear it to see the windows
    // ask for a name or get NoOperator.
    GbkBytes OperatorName = Utf8ToGbk("张三");
    // A noentry case settled by a pick is charged this.
    std::int64_t PickedDueFen = 800;
    // Set by ChargeNoEntryFee as both the due and the rest; one test runs it with 500 and with 0.
    std::int64_t NoEntryFeeFen = 500;
    std::vector<InsideRow> Rows;
    // Read by Takings and reset to 0 by HandOver, so the new shift's takings start from nothing.
    std::int64_t CashFen = 0;

    const std::deque<ExitCase>& Waiting() const override { return Cases; }

    // Goes through Decide, so it needs an operator and removes the case: Pay(1, PayWay::Cash)
    // records "1 pay cash".
    DeskResult Pay(std::uint64_t caseNo, PayWay way) override {
        return Decide(caseNo, "pay " + Word(way));
    }
    // The reason is checked before the operator, so an empty reason gives NeedsReason even with
    // nobody on duty; paidFen is recorded as given, e.g. "1 reduce 350 cash 熟人".
    DeskResult Reduce(std::uint64_t caseNo, std::int64_t paidFen, PayWay way,
                      GbkView reason) override {
        if (reason.empty())
            return DeskResult::NeedsReason;
        return Decide(caseNo, "reduce " + std::to_string(paidFen) + " " + Word(way) + " " +
                                  GbkToUtf8(reason));
    }
    // As with Reduce, an empty reason is refused first; otherwise Decide records "release" and the
    // reason text.
    DeskResult Release(std::uint64_t caseNo, GbkView reason) override {
        if (reason.empty())
            return DeskResult::NeedsReason;
        return Decide(caseNo, "release " + GbkToUtf8(reason));
    }
    DeskResult Cancel(std::uint64_t caseNo) override { return Decide(caseNo, "cancel"); }
    // The case stays waiting and no operator is needed; only PlateCorrected changes, which the
    // window then shows beside the plate read.
    DeskResult CorrectPlate(std::uint64_t caseNo, GbkView plate) override {
        ExitCase* found = Find(caseNo);
        if (!found)
            return DeskResult::Gone;
        found->PlateCorrected = GbkBytes(plate);
        Calls.push_back(std::to_string(caseNo) + " plate " + GbkToUtf8(plate));
        return DeskResult::Done;
    }
    // Sets the stay and both DueFen and RestFen to PickedDueFen, so picking stay 9 makes the
    // window show 8.00元; the case stays waiting until it is paid.
    DeskResult PickEntry(std::uint64_t caseNo, std::uint64_t stayId) override {
        ExitCase* found = Find(caseNo);
        if (!found)
            return DeskResult::Gone;
        found->StayId = stayId;
        found->DueFen = found->RestFen = PickedDueFen;
        Calls.push_back(std::to_string(caseNo) + " pick " + std::to_string(stayId));
        return DeskResult::Done;
    }
    // Like PickEntry, the case stays waiting with NoEntryFeeFen as its due, even when that is 0.
    DeskResult ChargeNoEntryFee(std::uint64_t caseNo) override {
        ExitCase* found = Find(caseNo);
        if (!found)
            return DeskResult::Gone;
        found->DueFen = found->RestFen = NoEntryFeeFen;
        Calls.push_back(std::to_string(caseNo) + " noentryfee");
        return DeskResult::Done;
    }

    std::vector<InsideRow> Inside() const override { return Rows; }
    std::size_t CarsInside() const override { return Rows.size(); }
    // A fixed 50 spaces less the rows inside: with three rows, 47, as the booth's count text
    // expects.
    std::optional<std::int32_t> SpacesLeft() const override {
        return 50 - static_cast<std::int32_t>(Rows.size());
    }
    // Needs an operator; the new stay id is 1000 plus the rows already held (two rows give 1002),
    // and the row is marked Manual, which the booth list shows as 补录.
    DeskResult AddEntry(GbkView plate, const LocalTime& entry, GbkView reason) override {
        if (OperatorName.empty())
            return DeskResult::NoOperator;
        InsideRow row;
        row.StayId = 1000 + Rows.size();
        row.Plate = GbkBytes(plate);
        row.EntryLocal = entry;
        row.Manual = true;
        Rows.push_back(row);
        Calls.push_back("add " + GbkToUtf8(plate) + " " + std::to_string(entry.hour) + ":" +
                        std::to_string(entry.minute) + " " + GbkToUtf8(reason));
        return DeskResult::Done;
    }
    // Erases the first row with the stay id, or gives NotFound; the desk itself takes an empty
    // reason, so a refusal without a reason has to come from the window.
    DeskResult RemoveStay(std::uint64_t stayId, GbkView reason) override {
        for (auto at = Rows.begin(); at != Rows.end(); ++at)
            if (at->StayId == stayId) {
                Rows.erase(at);
                Calls.push_back("remove " + std::to_string(stayId) + " " + GbkToUtf8(reason));
                return DeskResult::Done;
            }
        return DeskResult::NotFound;
    }
    DeskResult CorrectStayPlate(std::uint64_t stayId, GbkView plate, GbkView reason) override {
        for (InsideRow& row : Rows)
            if (row.StayId == stayId) {
                row.Plate = GbkBytes(plate);
                Calls.push_back("correct " + std::to_string(stayId) + " " + GbkToUtf8(plate) + " " +
                                GbkToUtf8(reason));
                return DeskResult::Done;
            }
        return DeskResult::NotFound;
    }
    GbkBytes Operator() const override { return OperatorName; }
    DeskResult SetOperator(GbkView name) override {
        OperatorName = GbkBytes(name);
        Calls.push_back("operator " + GbkToUtf8(name));
        return DeskResult::Done;
    }
    // Fills only the operator and the cash; all other fields keep their defaults, which the export
    // test counts on.
    ShiftTakings Takings() const override {
        ShiftTakings takings;
        takings.Of.Operator = OperatorName;
        takings.CashFen = CashFen;
        return takings;
    }
    // Takes the closing shift's takings before the operator changes and the cash is reset; with
    // nobody on duty it gives nullopt and records nothing.
    std::optional<ShiftTakings> HandOver(GbkView next) override {
        if (OperatorName.empty())
            return std::nullopt;
        ShiftTakings closed = Takings();
        Calls.push_back("handover " + GbkToUtf8(next));
        OperatorName = GbkBytes(next);
        CashFen = 0;
        return closed;
    }
    // No balance is ever known here, and a top-up always succeeds without being recorded.
    std::optional<std::int64_t> Balance(GbkView) const override { return std::nullopt; }
    DeskResult TopUpBalance(GbkView, std::int64_t) override { return DeskResult::Done; }

private:
    // The pointer goes into the deque and is used at once, before Cases changes again.
    ExitCase* Find(std::uint64_t caseNo) {
        for (ExitCase& c : Cases)
            if (c.CaseNo == caseNo)
                return &c;
        return nullptr;
    }
    // The operator is checked first, so with nobody on duty the case stays waiting and nothing is
    // recorded; a case number no longer waiting gives Gone.
    DeskResult Decide(std::uint64_t caseNo, const std::string& what) {
        if (OperatorName.empty())
            return DeskResult::NoOperator;
        for (auto at = Cases.begin(); at != Cases.end(); ++at)
            if (at->CaseNo == caseNo) {
                Cases.erase(at);
                Calls.push_back(std::to_string(caseNo) + " " + what);
                return DeskResult::Done;
            }
        return DeskResult::Gone;
    }
};

// A case with a fee due: 08:00 to 10:05 is 125 minutes, shown as 2小时5分; the stay id is 100 plus
// the number; dueFen is in fen, so 1250 shows as 12.50元.
ExitCase DueCase(std::uint64_t no, const char* plate, std::int64_t dueFen) {
    ExitCase c;
    c.CaseNo = no;
    c.Why = ExitWhy::Due;
    c.PlateRead = Utf8ToGbk(plate);
    c.Category = Utf8ToGbk("临时车");
    c.Decision = VehicleDecision::Unknown;
    c.StayId = 100 + no;
    c.EntryLocal = LocalTime{2026, 12, 13, 8, 0, 0, 0};
    c.ExitLocal = LocalTime{2026, 12, 13, 10, 5, 0, 0};
    c.Minutes = 125;
    c.DueFen = c.RestFen = dueFen;
    return c;
}

// Empties this thread's message queue; a message HandleDialogKeys takes, such as Enter or Escape,
// is not translated or dispatched as well.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (HandleDialogKeys(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Reads a child control's text by its id and turns it from GBK to UTF-8, so it can be compared
// with the test's literals.
std::string ControlText(HWND window, int id) {
    return GbkToUtf8(HwndText(GetDlgItem(window, id)));
}

// Presses a key on a control of the window as the message loop hands it on.
void PressKey(HWND control, WPARAM key) {
    // Builds the key-down as if it had just been taken from the queue and routes it as Pump does,
    // then pumps whatever handling it posted.
    MSG message{};
    message.hwnd = control;
    message.message = WM_KEYDOWN;
    message.wParam = key;
    if (!HandleDialogKeys(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Pump();
}

// A fresh program folder with started logs, a desk, and the guard's answers to the dialogs.
class BoothTest : public ::testing::Test {
protected:
    // Each test gets a new folder under the temp directory, named with a random number, as the
    // program folder, and the logs are started there.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("tavo-booth-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root_);
        SetProgramFolder(Utf16ToGbk(root_.u16string()));
        StartLogUnit();
    }
    // The error_code form keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Answers the next dialog with the texts of answers_'s first list (none left: 取消).
    AskForm Asker() {
        // Each dialog records its caption, even when cancelled; the first answer list fills fields
        // by position, fields past its end keep their text, and extra answers are ignored.
        return [this](HWND, GbkView caption, GbkView, std::vector<FormField>& fields) {
            captions_.push_back(GbkToUtf8(caption));
            if (answers_.empty())
                return false;
            for (std::size_t i = 0; i < fields.size() && i < answers_[0].size(); ++i)
                fields[i].Text = answers_[0][i];
            answers_.erase(answers_.begin());
            return true;
        };
    }

    std::filesystem::path root_;
    FakeDesk desk_;
    // One list per dialog, used in the order the dialogs open.
    std::vector<std::vector<GbkBytes>> answers_;
    std::vector<std::string> captions_; // the dialogs opened
};

class ExitWindowTest : public BoothTest {
protected:
    // Closes the window before the base removes the program folder.
    void TearDown() override {
        window_.Close();
        BoothTest::TearDown();
    }
    // Sends WM_HOTKEY with the key's id as wParam, as the system does for a registered hot key,
    // then runs the messages that follow.
    void HotKey(int id) {
        SendMessageW(window_.Hwnd(), WM_HOTKEY, static_cast<WPARAM>(id), 0);
        Pump();
    }

    // desk_ and Asker belong to the base class, which is built before this member.
    ExitWindow window_{desk_, Asker()};
};

TEST_F(ExitWindowTest, ShowsTheCarOnTopWithoutTakingTheFocusAndHidesWhenNoneWaits) {
    // What the guard is typing in: a window of its own with the focus.
    const HWND typing =
        CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(typing, nullptr);
    SetForegroundWindow(typing);
    SetFocus(typing);
    Pump();
    // Taken after pumping, because SetForegroundWindow may be refused; comparing with the window
    // that actually has the foreground keeps the check about the exit window alone.
    const HWND foreground = GetForegroundWindow();

    desk_.Cases.push_back(DueCase(1, "闽A12345", 1250));
    window_.Refresh();
    Pump();
    const HWND exit = window_.Hwnd();
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(IsWindowVisible(exit));
    EXPECT_NE(GetWindowLongPtrW(exit, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetForegroundWindow(), foreground) << "the exit window took the focus";
    EXPECT_EQ(GetFocus(), typing);
    EXPECT_EQ(ControlText(exit, kExitPlateId), "闽A12345");
    EXPECT_NE(ControlText(exit, kExitAmountId).find("12.50元"), std::string::npos);
    EXPECT_NE(ControlText(exit, kExitTimesId).find("2小时5分"), std::string::npos);
    // A single car leaves none behind it, so the pending text is empty.
    EXPECT_EQ(ControlText(exit, kExitPendingId), "");
    EXPECT_TRUE(window_.HotKeysHeld());

    // With the queue empty, Refresh hides the window, gives back the hot keys and shows no case
    // (0).
    desk_.Cases.clear();
    window_.Refresh();
    EXPECT_FALSE(IsWindowVisible(exit));
    EXPECT_FALSE(window_.HotKeysHeld()) << "the hot keys are given back when none waits";
    EXPECT_EQ(window_.ShownCase(), 0u);
    DestroyWindow(typing);
}

TEST_F(ExitWindowTest, TwoCarsAreDecidedInTheirOrderByHotKeysWithTheWayChosen) {
    desk_.Cases.push_back(DueCase(1, "闽A11111", 500));
    desk_.Cases.push_back(DueCase(2, "闽A22222", 700));
    desk_.Cases.push_back(DueCase(3, "闽A33333", 900));
    window_.Refresh();
    const HWND exit = window_.Hwnd();
    // Three cars waiting: the first is shown and two count as pending.
    EXPECT_EQ(ControlText(exit, kExitPendingId), "待处理 2");

    HotKey(kExitPayHotKeyId);
    EXPECT_EQ(window_.ShownCase(), 2u);
    // The status line sums up the car just decided: its plate, the way it left, 500 fen as 5.00元
    // and the way paid.
    EXPECT_EQ(ControlText(exit, kExitStatusId), "上一辆：闽A11111 收费放行 5.00元 现金");
    EXPECT_EQ(ControlText(exit, kExitPlateId), "闽A22222");
    EXPECT_EQ(ControlText(exit, kExitPendingId), "待处理 1");

    // 扫码 for this car; the next car starts with 现金 again.
    SendMessageW(GetDlgItem(exit, kExitQrId), BM_CLICK, 0, 0);
    HotKey(kExitPayHotKeyId);
    // Once car 2 is paid by QR, the way for car 3 is back to cash.
    EXPECT_EQ(IsDlgButtonChecked(exit, kExitCashId), BST_CHECKED);
    HotKey(kExitCancelHotKeyId);
    EXPECT_FALSE(IsWindowVisible(exit));
    // A key after the last car decides nothing.
    HotKey(kExitPayHotKeyId);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"1 pay cash", "2 pay qr", "3 cancel"}));
}

TEST_F(ExitWindowTest, EnterPaysAndEscapeCancelsWithTheFocus) {
    desk_.Cases.push_back(DueCase(1, "闽A11111", 500));
    desk_.Cases.push_back(DueCase(2, "闽A22222", 700));
    window_.Refresh();
    const HWND exit = window_.Hwnd();
    // Enter and Escape go through the dialog keys' path in PressKey with the focus on the cash
    // button: Enter pays car 1, Escape cancels car 2.
    PressKey(GetDlgItem(exit, kExitCashId), VK_RETURN);
    PressKey(GetDlgItem(exit, kExitCashId), VK_ESCAPE);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"1 pay cash", "2 cancel"}));
}

TEST_F(ExitWindowTest, AFreeReleaseWithoutAReasonIsRefusedAndWithOneIsRecorded) {
    desk_.Cases.push_back(DueCase(1, "闽A11111", 500));
    desk_.Cases.push_back(DueCase(2, "闽A22222", 700));
    window_.Refresh();
    const HWND exit = window_.Hwnd();
    // With an empty reason both the hot key and the button are refused: nothing is recorded, car 1
    // stays shown and the status asks for a reason.
    HotKey(kExitFreeHotKeyId);
    SendMessageW(GetDlgItem(exit, kExitFreeId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(desk_.Calls.empty()) << "nothing recorded without a reason";
    EXPECT_EQ(window_.ShownCase(), 1u);
    EXPECT_NE(ControlText(exit, kExitStatusId).find("原因"), std::string::npos);

    // A reason of the list, then a typed one (the next car's reason starts empty).
    SendDlgItemMessageW(exit, kExitReasonId, CB_SETCURSEL, 1, 0);
    HotKey(kExitFreeHotKeyId);
    // After car 1 is released, the reason box starts empty for car 2.
    EXPECT_EQ(ControlText(exit, kExitReasonId), "");
    // The blanks around the typed reason are dropped: the call reads "2 release 救护车".
    HwndSetText(GetDlgItem(exit, kExitReasonId), Utf8ToGbk("  救护车 "));
    SendMessageW(GetDlgItem(exit, kExitFreeId), BM_CLICK, 0, 0);
    Pump();
    // Enter in the reason typed releases the car for it; it never charges.
    desk_.Cases.push_back(DueCase(3, "闽A33333", 900));
    window_.Refresh();
    // The reason box has an edit control of its own, which takes the typing and the Enter key.
    const HWND reasonEdit = GetWindow(GetDlgItem(exit, kExitReasonId), GW_CHILD);
    ASSERT_NE(reasonEdit, nullptr);
    SetFocus(reasonEdit);
    PressKey(reasonEdit, VK_RETURN);
    EXPECT_EQ(window_.ShownCase(), 3u) << "Enter on an empty reason records nothing";
    HwndSetText(GetDlgItem(exit, kExitReasonId), Utf8ToGbk("设备故障"));
    PressKey(reasonEdit, VK_RETURN);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"1 release 值班员放行", "2 release 救护车",
                                                     "3 release 设备故障"}));
}

TEST_F(ExitWindowTest, ACarWithoutAnEntryIsSettledByTheCandidateChosenThenPaid) {
    // A car with no entry: no stay and no entry time, and two candidates, stays 7 and 9, each one
    // difference away from the plate read.
    ExitCase noEntry = DueCase(1, "闽A1234S", 0);
    noEntry.Why = ExitWhy::NoEntry;
    noEntry.StayId = 0;
    noEntry.EntryLocal.reset();
    for (const auto& [stay, plate] : {std::pair{7u, "闽A12345"}, std::pair{9u, "闽A12346"}}) {
        ExitCandidate candidate;
        candidate.StayId = stay;
        candidate.Plate = Utf8ToGbk(plate);
        candidate.EntryLocal = LocalTime{2026, 12, 13, 7, 30, 0, 0};
        candidate.Differences = 1;
        noEntry.Candidates.push_back(candidate);
    }
    desk_.Cases.push_back(noEntry);
    window_.Refresh();
    const HWND exit = window_.Hwnd();
    const HWND list = GetDlgItem(exit, kExitCandidatesId);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    // Paying stays disabled until an entry is settled, and the pay hot key records nothing.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(exit, kExitPayId)));
    HotKey(kExitPayHotKeyId);
    EXPECT_TRUE(desk_.Calls.empty()) << "no payment before an entry is settled";

    LVITEMW state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    // Selects row 1, the candidate with stay 9.
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    SendMessageW(GetDlgItem(exit, kExitPickId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(ControlText(exit, kExitStatusId), "闽A1234S 选定入场 闽A12346");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(exit, kExitPayId)));
    EXPECT_FALSE(IsWindowVisible(list));
    // The pick set the due to PickedDueFen, 800 fen, shown as 8.00元.
    EXPECT_NE(ControlText(exit, kExitAmountId).find("8.00元"), std::string::npos);
    HotKey(kExitPayHotKeyId);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"1 pick 9", "1 pay cash"}));
}

TEST_F(ExitWindowTest, ACarWithoutAnEntryChargedTheNoEntryFeeIsThenPaidEvenAFeeOfNothing) {
    // The case number differs between rounds (1 for 500, 2 for 0), so each round shows a case the
    // window has not seen; paying is enabled even for a fee of 0.
    for (const std::int64_t fee : {500, 0}) {
        desk_.NoEntryFeeFen = fee;
        desk_.Calls.clear();
        const std::uint64_t caseNo = fee == 0 ? 2 : 1;
        ExitCase noEntry = DueCase(caseNo, "闽A1234S", 0);
        noEntry.Why = ExitWhy::NoEntry;
        noEntry.StayId = 0;
        desk_.Cases.push_back(noEntry);
        window_.Refresh();
        const HWND exit = window_.Hwnd();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(exit, kExitPayId))) << fee;
        SendMessageW(GetDlgItem(exit, kExitNoEntryFeeId), BM_CLICK, 0, 0);
        Pump();
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(exit, kExitPayId))) << fee;
        HotKey(kExitPayHotKeyId);
        const std::string no = std::to_string(caseNo);
        EXPECT_EQ(desk_.Calls, (std::vector<std::string>{no + " noentryfee", no + " pay cash"}))
            << fee;
        desk_.Cases.clear();
    }
}

// A denied car cannot be charged: pay is disabled, and neither the hot key nor Enter records
// anything.
TEST_F(ExitWindowTest, ADeniedCarIsNotChargedAndLeavesOnlyWithAReason) {
    ExitCase denied = DueCase(1, "闽A66666", 0);
    denied.Why = ExitWhy::Denied;
    denied.Decision = VehicleDecision::Denied;
    denied.Category = Utf8ToGbk("黑名单");
    desk_.Cases.push_back(denied);
    window_.Refresh();
    const HWND exit = window_.Hwnd();
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(exit, kExitPayId)));
    HotKey(kExitPayHotKeyId);
    PressKey(GetDlgItem(exit, kExitCashId), VK_RETURN);
    EXPECT_TRUE(desk_.Calls.empty());
    // Item 0 of the reason list, which the expected call shows as 特殊车辆, lets the car go by the
    // free hot key.
    SendDlgItemMessageW(exit, kExitReasonId, CB_SETCURSEL, 0, 0);
    HotKey(kExitFreeHotKeyId);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"1 release 特殊车辆"}));
}

TEST_F(ExitWindowTest, AReductionTakesAnAmountAndAReasonAndAMisreadPlateIsCorrected) {
    desk_.Cases.push_back(DueCase(1, "闽A1234S", 1000));
    window_.Refresh();
    const HWND exit = window_.Hwnd();

    // Taken in order: the first reduction gets an amount that cannot be read, the second gets no
    // reason, and the third answer goes to the plate correction.
    answers_ = {{Utf8ToGbk("1.2.3"), Utf8ToGbk("熟人")}, // no amount: refused
                {Utf8ToGbk("3.5"), GbkBytes()},          // no reason: refused
                {Utf8ToGbk("闽A12345")}};
    SendMessageW(GetDlgItem(exit, kExitReduceId), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(exit, kExitReduceId), BM_CLICK, 0, 0);
    EXPECT_TRUE(desk_.Calls.empty());
    SendMessageW(GetDlgItem(exit, kExitCorrectId), BM_CLICK, 0, 0);
    // The corrected plate is shown with the plate read in brackets after it.
    EXPECT_EQ(ControlText(exit, kExitPlateId), "闽A12345（识别 闽A1234S）");
    answers_ = {{Utf8ToGbk("3.5"), Utf8ToGbk("熟人")}};
    // 3.5 yuan becomes 350 fen, paid by the default way, cash.
    SendMessageW(GetDlgItem(exit, kExitReduceId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(desk_.Calls,
              (std::vector<std::string>{"1 plate 闽A12345", "1 reduce 350 cash 熟人"}));
}

// With nobody on duty the pay hot key asks for a name; the answer 李四 is set first, then car 1 is
// paid.
TEST_F(ExitWindowTest, WithNoOperatorNamedTheNameIsAskedAndTheDecisionMade) {
    desk_.OperatorName.clear();
    desk_.Cases.push_back(DueCase(1, "闽A11111", 500));
    desk_.Cases.push_back(DueCase(2, "闽A22222", 500));
    window_.Refresh();
    answers_ = {{Utf8ToGbk("李四")}};
    HotKey(kExitPayHotKeyId);
    // Unanswered (the dialog cancelled): nothing recorded, the car still shown.
    desk_.OperatorName.clear();
    HotKey(kExitPayHotKeyId);
    EXPECT_EQ(window_.ShownCase(), 2u);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"operator 李四", "1 pay cash"}));
}

class BoothWindowTest : public BoothTest {
protected:
    // Three cars inside, with stays 7, 8 and 9 entering at 7:00, 8:00 and 9:00.
    void SetUp() override {
        BoothTest::SetUp();
        for (const auto& [stay, plate, hour] :
             {std::tuple{7u, "闽A12345", 7}, std::tuple{8u, "闽D88888", 8},
              std::tuple{9u, "闽A12399", 9}}) {
            InsideRow row;
            row.StayId = stay;
            row.Plate = Utf8ToGbk(plate);
            row.Category = Utf8ToGbk("临时车");
            row.EntryLocal = LocalTime{2026, 12, 13, hour, 0, 0, 0};
            desk_.Rows.push_back(row);
        }
    }
    void TearDown() override {
        window_.Close();
        BoothTest::TearDown();
    }
    HWND Control(int id) const { return GetDlgItem(window_.Hwnd(), id); }
    int ListCount() const {
        return static_cast<int>(SendMessageW(Control(kBoothInsideId), LVM_GETITEMCOUNT, 0, 0));
    }
    // Reads one cell of the inside list into a 64-character buffer; longer text is cut off.
    std::string Cell(int row, int column) const {
        wchar_t text[64] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(Control(kBoothInsideId), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&item));
        return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text)));
    }
    // Selected and focused, so the window's buttons act on this row.
    void Choose(int row) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(Control(kBoothInsideId), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&state));
    }
    void Click(int id) {
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        Pump();
    }

    // Waits for the report being read, handling the window's messages meanwhile.
    bool ReportRead() {
        for (int i = 0; i < 1000 && window_.ReadingReport(); ++i) {
            Pump();
            Sleep(10);
        }
        return !window_.ReadingReport();
    }
    std::string FileBytes(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::vector<std::filesystem::path> saved_; // the save dialogs' answers given
    // The store path is a file the test never creates, and each save dialog answers the next file,
    // export0.csv, export1.csv and so on, in the test's folder, recording it in saved_.
    BoothWindow window_{desk_, std::filesystem::temp_directory_path() / "tavo-booth-no-store.db",
                        Asker(), [this](HWND, const wchar_t*) {
                            saved_.push_back(root_ /
                                             ("export" + std::to_string(saved_.size()) + ".csv"));
                            return std::optional<std::filesystem::path>(saved_.back());
                        }};
};

TEST_F(BoothWindowTest, TheFirstOpenAsksTheOperatorOnceAndTheTitleShowsIt) {
    desk_.OperatorName.clear();
    answers_ = {{Utf8ToGbk("王五")}};
    ASSERT_TRUE(window_.Open());
    // Opening again asks nothing more: only one dialog, 值班员, is seen.
    ASSERT_TRUE(window_.Open());
    EXPECT_EQ(captions_, (std::vector<std::string>{"值班员"}));
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"operator 王五"}));
    EXPECT_EQ(GbkToUtf8(HwndText(window_.Hwnd())), "岗亭 - 值班员：王五");
    // Escape closes (hides) it.
    PressKey(Control(kBoothSearchId), VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(window_.Hwnd()));
}

TEST_F(BoothWindowTest, TheCarsInsideAreListedNewestFirstAndFoundByPartOfAPlate) {
    ASSERT_TRUE(window_.Open());
    ASSERT_EQ(ListCount(), 3);
    // Newest first: the 9:00 entry is row 0, and column 2 holds its entry time to the minute.
    EXPECT_EQ(Cell(0, 0), "闽A12399");
    EXPECT_EQ(Cell(0, 2), "2026-12-13 09:00");
    EXPECT_EQ(Cell(2, 0), "闽A12345");
    // Three rows inside, and 50 − 3 = 47 spaces left.
    EXPECT_EQ(ControlText(window_.Hwnd(), kBoothCountId), "场内 3 辆，剩余车位 47");
    HwndSetText(Control(kBoothSearchId), Utf8ToGbk("88"));
    Pump();
    EXPECT_EQ(ListCount(), 1);
    // Trimmed and upper-cased, " a123" matches 闽A12345 and 闽A12399 but not 闽D88888.
    HwndSetText(Control(kBoothSearchId), Utf8ToGbk(" a123"));
    Pump();
    EXPECT_EQ(ListCount(), 2) << "small letters and blanks around are taken";
    EXPECT_EQ(ControlText(window_.Hwnd(), kBoothCountId), "场内 3 辆，剩余车位 47，查到 2 辆");
}

TEST_F(BoothWindowTest, AGhostIsRemovedAndAPlateCorrectedOnlyWithAReasonAndAnEntryAdded) {
    ASSERT_TRUE(window_.Open());
    // Newest first, so row 1 is 闽D88888, stay 8.
    Choose(1); // 闽D88888
    // One dialog answered with an empty reason: the removal is refused.
    answers_ = {{GbkBytes()}};
    Click(kBoothRemoveId);
    EXPECT_TRUE(desk_.Calls.empty()) << "nothing removed without a reason";
    EXPECT_NE(ControlText(window_.Hwnd(), kBoothStatusId).find("原因"), std::string::npos);
    answers_ = {{Utf8ToGbk("误识别")}};
    Click(kBoothRemoveId);
    EXPECT_EQ(ListCount(), 2);

    Choose(0); // 闽A12399
    // After the removal, row 0 is still 闽A12399, stay 9.
    answers_ = {{Utf8ToGbk("闽A12398"), Utf8ToGbk("车牌识别错误")}};
    Click(kBoothCorrectId);
    EXPECT_EQ(Cell(0, 0), "闽A12398");

    // The second field is left empty; the call still carries a time, which the checks below skip.
    answers_ = {{Utf8ToGbk("闽B55555"), GbkBytes(), Utf8ToGbk("入口相机漏拍")}};
    Click(kBoothAddEntryId);
    EXPECT_EQ(ListCount(), 3);
    // The added entry is the newest, so it is row 0 and is marked 补录.
    EXPECT_EQ(Cell(0, 4), "补录");
    ASSERT_EQ(desk_.Calls.size(), 3u);
    EXPECT_EQ(desk_.Calls[0], "remove 8 误识别");
    EXPECT_EQ(desk_.Calls[1], "correct 9 闽A12398 车牌识别错误");
    EXPECT_EQ(desk_.Calls[2].rfind("add 闽B55555 ", 0), 0u) << desk_.Calls[2];
    EXPECT_NE(desk_.Calls[2].find(" 入口相机漏拍"), std::string::npos) << desk_.Calls[2];
}

TEST_F(BoothWindowTest, AHandOverShowsTheClosedShiftsTakingsAndTheNextOperatorIsOnDuty) {
    // 4250 fen is shown as 42.50元.
    desk_.CashFen = 4250;
    ASSERT_TRUE(window_.Open());
    window_.ShowPage(BoothPage::Shift);
    EXPECT_NE(ControlText(window_.Hwnd(), kBoothTakingsId).find("现金：42.50元"),
              std::string::npos);
    answers_ = {{Utf8ToGbk("赵六")}};
    Click(kBoothHandOverId);
    EXPECT_EQ(desk_.Calls, (std::vector<std::string>{"handover 赵六"}));
    // After the handover the page shows the shift just closed: 张三 with 42.50元.
    const std::string closed = ControlText(window_.Hwnd(), kBoothTakingsId);
    EXPECT_NE(closed.find("值班员：张三"), std::string::npos) << closed;
    EXPECT_NE(closed.find("现金：42.50元"), std::string::npos) << closed;
    EXPECT_EQ(GbkToUtf8(HwndText(window_.Hwnd())), "岗亭 - 值班员：赵六");
    // The export is the closed shift's.
    ShiftTakings closedTakings;
    // Only the operator and the cash, as FakeDesk::Takings fills them, so the CSV must match the
    // exported bytes exactly.
    closedTakings.Of.Operator = Utf8ToGbk("张三");
    closedTakings.CashFen = 4250;
    Click(kBoothExportId);
    ASSERT_EQ(saved_.size(), 1u);
    EXPECT_EQ(FileBytes(saved_[0]), ShiftTakingsCsv(closedTakings).bytes());
    // The current shift is 赵六's, with 0.00元, since HandOver reset the cash.
    Click(kBoothCurrentShiftId);
    EXPECT_NE(ControlText(window_.Hwnd(), kBoothTakingsId).find("值班员：赵六"), std::string::npos);
    EXPECT_NE(ControlText(window_.Hwnd(), kBoothTakingsId).find("现金：0.00元"), std::string::npos);
}

TEST_F(BoothWindowTest, AReportThatCannotBeReadSaysWhyAndIsNotExported) {
    ASSERT_TRUE(window_.Open());
    window_.ShowPage(BoothPage::Report);
    // The store file does not exist, so the read is expected to end with the reason it cannot be
    // read.
    Click(kBoothReportQueryId);
    ASSERT_TRUE(ReportRead());
    EXPECT_EQ(ControlText(window_.Hwnd(), kBoothReportStateId).rfind("报表无法读取：", 0), 0u)
        << ControlText(window_.Hwnd(), kBoothReportStateId);
    // No report was read, so no save dialog opens.
    Click(kBoothReportExportId);
    EXPECT_TRUE(saved_.empty());
}

TEST(BoothTextTest, AmountsAsTheGuardTypesThem) {
    // Negative lets a leading minus through; at most two decimals, digits on both sides of the
    // point, no exponent; 10000000 yuan (1'000'000'000 fen) is the largest accepted, and anything
    // above it is refused.
    const struct {
        const char* Text;
        bool Negative;
        std::optional<std::int64_t> Fen;
    } cases[] = {
        {"12", false, 1200},
        {"12.5", false, 1250},
        {" 0.05 ", false, 5},
        {"12.", false, {}},
        {".5", false, {}},
        {"1.234", false, {}},
        {"-5", false, {}},
        {"-5", true, -500},
        {"-", true, {}},
        {"", false, {}},
        {"1e3", false, {}},
        {"10000000", false, 1'000'000'000},
        {"10000000.01", false, {}},
        {"123456789", false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseMoney(Utf8ToGbk(c.Text), c.Negative), c.Fen) << c.Text;
}

TEST(BoothTextTest, MoneyAndStayTexts) {
    EXPECT_EQ(GbkToUtf8(MoneyText(0)), "0.00元");
    EXPECT_EQ(GbkToUtf8(MoneyText(1205)), "12.05元");
    EXPECT_EQ(GbkToUtf8(MoneyText(-50)), "-0.50元");
    // INT64_MIN is shown in full, with no sign lost or overflow.
    EXPECT_EQ(GbkToUtf8(MoneyText(INT64_MIN)), "-92233720368547758.08元");
    EXPECT_EQ(GbkToUtf8(StayText(0)), "0分");
    EXPECT_EQ(GbkToUtf8(StayText(59)), "59分");
    EXPECT_EQ(GbkToUtf8(StayText(60)), "1小时");
    // 1501 minutes = 1440 + 60 + 1: one day, one hour, one minute.
    EXPECT_EQ(GbkToUtf8(StayText(24 * 60 + 61)), "1天1小时1分");
}

} // namespace
} // namespace tavo
