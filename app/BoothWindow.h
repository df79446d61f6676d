// The booth window "岗亭" (with Parking=1), opened from the tray menu: the operator on duty in
// its title (值班员: name, asked at its first open while none is named), and its pages:
// 场内车辆, the cars the car park believes inside (plate, category, entry time, time so far, the
// entry picture of the row chosen), searched by part of a plate, with the count and the spaces
// left, and the guard's corrections (补录入场…, 删除…, 修正车牌…, each with a reason); and 交班,
// the shift's takings so far, and 交班… that closes the shift, names the next operator and shows
// the closed shift's takings; and 报表, a date range's days by category and its passages
// (searchable by part of a plate, with their pictures). The takings and the report are exported as
// CSV. Keyboard-first (Tab, Enter, Escape closes); one window for the whole
// run, hidden when closed. What it shows is the desk's memory; pictures are read on a thread of
// the window's own, under the archive's picture rule.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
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
constexpr int kBoothExportId = 9013;       // 导出… the takings shown
constexpr int kBoothReportFromId = 9020;
constexpr int kBoothReportToId = 9021;
constexpr int kBoothReportPlateId = 9022;
constexpr int kBoothReportQueryId = 9023;
constexpr int kBoothReportExportId = 9024;
constexpr int kBoothReportDaysId = 9025;
constexpr int kBoothReportPassagesId = 9026;
constexpr int kBoothReportStateId = 9027; // 正在查询…, the counts, or why the report failed

// The booth's pages, in the tab control's order.
enum class BoothPage : int { Inside = 0, Shift = 1, Report = 2 };

// Where an export goes: the save dialog's answer for a file name offered; none when cancelled.
using AskSavePath =
    std::function<std::optional<std::filesystem::path>(HWND owner, const wchar_t* offeredName)>;
std::optional<std::filesystem::path> RunCsvSaveDialog(HWND owner, const wchar_t* offeredName);

class BoothWindow {
public:
    // `reportStore`: the car park's database file, which the 报表 page reads with a connection of
    // its own on a thread of the window's.
    BoothWindow(BoothDesk& desk, std::filesystem::path reportStore, AskForm ask = RunFormDialog,
                AskSavePath askSavePath = RunCsvSaveDialog);
    BoothWindow(const BoothWindow&) = delete;
    BoothWindow& operator=(const BoothWindow&) = delete;
    ~BoothWindow();

    // Shows the window: made at the first call, brought to the front later; with no operator
    // named yet, asks the name. False (one error-log line) when it cannot be made.
    bool Open();
    // True while a report is being read.
    bool ReadingReport() const { return reportReading_; }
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
    // The picture of the page (the inside page's entry picture, the report's passage's entry
    // picture), and below it the report's passage's exit picture.
    RECT PictureBox() const;
    RECT SecondPictureBox() const;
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
    void Export(const wchar_t* offeredName, const GbkBytes& bytes);
    void QueryReport();
    void OnReportRead();
    void ShowReport();
    const Passage* ChosenPassage() const;
    // The messages every tool window shares come through ToolWindowMessage.
    template <typename Window>
    friend bool ToolWindowMessage(Window&, UINT, WPARAM, LPARAM, LRESULT&);
    void OnSize();
    void OnCommand(WPARAM wParam);
    bool OnNotify(const NMHDR& header);

    BoothDesk& desk_;
    std::filesystem::path reportStore_;
    AskForm ask_;
    AskSavePath askSavePath_;
    HWND hwnd_ = nullptr;
    UniqueFont font_;
    HWND tabs_ = nullptr;
    HWND status_ = nullptr;
    std::vector<HWND> insidePage_;
    std::vector<HWND> shiftPage_;
    std::vector<HWND> reportPage_;
    BoothPage page_ = BoothPage::Inside;
    bool ended_ = false;

    std::vector<InsideRow> rows_;        // the cars inside as last shown
    std::vector<std::size_t> shownRows_; // those the search shows, in the list's order
    std::optional<ShiftTakings> closed_; // the shift just handed over, shown until left

    struct ReportRead {
        bool Ok = false;
        std::vector<ReportDay> Days;
        std::vector<Passage> Passages;
        std::string Failure;
        bool Cut = false;
    };
    std::thread reportJob_;
    std::shared_ptr<ReportRead> reportRead_; // the thread's, until its message comes
    bool reportReading_ = false;
    ReportRead report_; // the report shown

    std::unique_ptr<RecordsWorker> worker_;
    std::uint64_t pictureGeneration_ = 0;
    GbkBytes pictureAsked_;
    bool picturePending_ = false;
    bool noPicture_ = true; // none is named
    bool noSecond_ = true;
    GbkBytes secondAsked_;
    RowPicture picture_; // the inside page's entry picture; the report's passage's entry picture
    RowPicture second_;  // the report's passage's exit picture
};

} // namespace tavo
