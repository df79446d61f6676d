// The records window "记录查询": a guard picks a day and types part of a plate, and sees the day's
// recognitions newest first with the full picture and the close-up of the chosen one. One window
// for the whole run: the tray menu opens it, a second open brings it to the front, and closing it
// only hides it (it never ends the station). It reads only: nothing is written, renamed or
// deleted. The day's rows and the pictures are read on the window's own thread (RecordsWorker);
// the list is a virtual list, so a day of many thousand rows is shown at once and filtered on
// every keystroke.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/RecordsWorker.h"
#include "common/Bytes.h"
#include "common/Win32Handles_win.h"
#include "records/RecognitionIndex.h"
#include "records/RecordsDay.h"
#include "records/ResultRecord.h"

namespace tavo {

constexpr wchar_t kRecordsWindowClass[] = L"TFrmRecords_tavoCamera";

// Control ids of the records window.
constexpr int kRecordsDateId = 3001;   // the day (date picker)
constexpr int kRecordsPlateId = 3002;  // part of a plate (edit)
constexpr int kRecordsSideId = 3003;   // 全部 / 左 / 右
constexpr int kRecordsStateId = 3004;  // 全部 and the day's states; only with an index
constexpr int kRecordsListId = 3005;   // the rows (virtual report list)
constexpr int kRecordsCountId = 3006;  // how many rows are shown
constexpr int kRecordsFolderId = 3007; // shows the picture in Explorer
constexpr int kRecordsDecisionId =
    3008; // 全部 and the day's decisions; only when the index has them
constexpr int kRecordsAddToListId = 3009; // 加入名单…: only with the vehicle list, editable

class RecordsWindow {
public:
    RecordsWindow() = default;
    RecordsWindow(const RecordsWindow&) = delete;
    RecordsWindow& operator=(const RecordsWindow&) = delete;
    ~RecordsWindow();

    // Shows the window: made at the first call, brought to the front later. A window that was
    // hidden reads today again. False (one error-log line) when it cannot be made.
    bool Open(const CameraAddresses& addresses);
    // Stops the window's thread; the window stays (a loop of a dialog may be on the stack) and
    // reads no day or picture any more. The station's stop calls it.
    void StopReading();
    // Stops the window's thread and destroys the window; the station's exit calls it when no
    // loop of a dialog is on the stack any more.
    void Close();
    // A result's record as the station writes it (`indexed`: to the daily index). While the
    // window shows the record's day, its row goes on top, filtered like the rest, without the day
    // being read again.
    // `columns`: the index's columns the station writes.
    void Recorded(const TResultRecord& record, bool indexed, IndexColumns columns);

    // With the vehicle list on (and kept at the station): the chosen row's 加入名单… hands its
    // plate to this.
    void SetAddToList(std::function<void(GbkView plate)> addToList);

    HWND Hwnd() const { return hwnd_; }
    void SetHwnd(HWND hwnd) { hwnd_ = hwnd; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    bool Create();
    void CreateControls();
    HWND AddControl(const wchar_t* className, const char* utf8Text, DWORD style, int id);
    void Layout();
    void ReadDay();
    void OnDayRead();
    void OnPicturesRead();
    void Refilter();
    RecordsFilter CurrentFilter() const;
    bool ShowsDayOf(const LocalTime& time) const;
    void AddLiveRow(DayRecord row);
    void AddNewStates(bool hadStates, std::size_t states);
    void ShowCount();
    void ShowStates();
    // The vehicle list's columns and decision filter, where the day's index has them.
    void ShowDecisions();
    void ChooseRow(int shownIndex);
    void RequestPictures();
    void OpenPicture();
    void ShowInExplorer();
    void FillItem(NMLVDISPINFOW& info);
    // The messages every tool window shares come through ToolWindowMessage.
    template <typename Window>
    friend bool ToolWindowMessage(Window&, UINT, WPARAM, LPARAM, LRESULT&);
    void OnSize();
    bool OnNotify(const NMHDR& header);
    void OnCommand(WPARAM wParam);
    void OnPaint();
    void OnClose();
    void PaintPicture(HDC dc, const RECT& box, const char* utf8Title, const RowPicture& picture);
    const DayRecord* ChosenRow() const;
    RECT FullBox() const;
    RECT CloseUpBox() const;

    HWND hwnd_ = nullptr;
    UniqueFont font_;
    HWND date_ = nullptr;
    HWND plate_ = nullptr;
    HWND side_ = nullptr;
    HWND stateLabel_ = nullptr;
    HWND state_ = nullptr;
    HWND decisionLabel_ = nullptr;
    HWND decision_ = nullptr;
    bool decisionColumns_ = false; // the list shows 类别 and 判定
    HWND list_ = nullptr;
    HWND count_ = nullptr;
    HWND folder_ = nullptr;
    HWND addToList_ = nullptr;
    std::function<void(GbkView plate)> onAddToList_;
    std::vector<HWND> labels_;

    CameraAddresses addresses_;
    std::unique_ptr<RecordsWorker> worker_;
    std::uint64_t dayGeneration_ = 0;
    std::uint64_t pictureGeneration_ = 0;
    bool reading_ = false;
    RecordsDay day_;
    std::vector<std::uint32_t> shown_; // positions in day_.Rows, in list order
    int chosen_ = -1;                  // the chosen row's position in shown_
    bool picturesPending_ = false;
    RowPicture full_;
    RowPicture closeUp_;
    std::wstring itemText_; // the text handed to the list for the item it asks about
    bool indexed_ = false;  // the station writes the daily index
    // Rows that arrived while the day was being read: added when it has been.
    std::vector<DayRecord> arrivedWhileReading_;
    bool movingSelection_ = false; // the list's selection follows a row put on top
};

} // namespace tavo
