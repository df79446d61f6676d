// End-to-end tests of the gate as the guard watches it: the records window open on today gains
// each recognition as it arrives, filtered like the rest, and answers the dialog keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "common/GbkText.h"
#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";

constexpr UINT kTrayMenuRecords = 2004; // "记录查询"
constexpr wchar_t kRecordsClass[] = L"TFrmRecords_tavoCamera";
constexpr int kRecordsPlateId = 3002;
constexpr int kRecordsListId = 3005;
constexpr int kRecordsCountId = 3006;
constexpr int kRecordsAddToListId = 3009;

constexpr UINT kTrayMenuVehicles = 2005; // "车辆名单"
constexpr wchar_t kVehiclesClass[] = L"TFrmVehicles_tavoCamera";
constexpr int kVehiclesCountId = 4004;
constexpr int kVehiclesListId = 4005;
constexpr int kVehiclesAddId = 4006;
constexpr int kVehiclesRemoveId = 4008;
constexpr int kVehiclesRenew1Id = 4009;
constexpr int kVehiclesImportId = 4012;
constexpr int kVehiclesExportId = 4013;
constexpr int kImportMergeId = 6001;
constexpr int kImportTextId = 6003;
constexpr int kVehiclePlateId = 5001;
constexpr int kVehicleCategoryId = 5003;
constexpr int kVehicleNameId = 5004;

class ListAtTheGateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<StationRun>();
        run_->StartWithStation("RecognitionIndex=1\r\nVehicleList=1\r\n");
    }

    static void TearDownTestSuite() { run_.reset(); }

    void SetUp() override {
        ASSERT_NE(run_->Main(), nullptr) << "the station's main window did not appear";
        ASSERT_TRUE(run_->Running()) << "the station is not running";
    }

    static HWND OpenRecords() { return run_->OpenTrayItem(kTrayMenuRecords, kRecordsClass); }
    static HWND OpenVehicles() { return run_->OpenTrayItem(kTrayMenuVehicles, kVehiclesClass); }

    static bool Shows(HWND records, int shown, int of) {
        return ControlText(records, kRecordsCountId) == Utf8ToGbk("共 ") + DecimalText(of) +
                                                            Utf8ToGbk(" 条，显示 ") +
                                                            DecimalText(shown) + Utf8ToGbk(" 条") &&
               ListViewRowCount(GetDlgItem(records, kRecordsListId)) == shown;
    }

    static GbkBytes ListFile() {
        return AsGbkBytes(ReadBytes(run_->Folder().Root() / L"bin" / L"Vehicles.csv"));
    }
    static bool ListFileHas(std::string_view lineUtf8) {
        return ListFile().find(Utf8ToGbk(std::string(lineUtf8) + "\r\n")) != GbkBytes::npos;
    }

    // Drops a recognition and gives the camera's voice call for it.
    static GbkBytes Recognise(const char* address, const char* name, const char* plateUtf8) {
        run_->Folder().DropRecognition(address, name, Utf8ToGbk(plateUtf8), "full", "plate");
        const GbkBytes marker = "recognition inbox " + GbkBytes(AsGbk(name)) + " [";
        GbkBytes voice(AsGbk("no broadcast"));
        WaitFor([&] {
            bool after = false;
            for (const GbkBytes& entry : run_->Folder().Journal(address)) {
                after = after || entry.starts_with(marker);
                if (after && entry.starts_with("broadcast [")) {
                    voice = entry;
                    return true;
                }
            }
            return false;
        });
        return voice;
    }

    // The lists the station has put in use and saved so far (one debug-log line each). The file
    // is read only after a save: a reader holding it open would make the save's replace fail.
    static std::size_t ListsSaved() {
        const GbkBytes text = Utf8ToGbk("车辆名单已更新");
        std::size_t count = 0;
        for (const GbkBytes& line : run_->Folder().DebugLogTexts())
            count += line.find(text) != GbkBytes::npos ? 1 : 0;
        return count;
    }
    static bool WaitForSave(std::size_t before) {
        return WaitFor([&] { return ListsSaved() > before; });
    }

    static bool DebugLogHas(std::string_view utf8) {
        const GbkBytes text = Utf8ToGbk(utf8);
        for (const GbkBytes& line : run_->Folder().DebugLogTexts())
            if (line.find(text) != GbkBytes::npos)
                return true;
        return false;
    }

    static std::unique_ptr<StationRun> run_;
};

std::unique_ptr<StationRun> ListAtTheGateTest::run_;

TEST_F(ListAtTheGateTest, RecordsWindowOnTodayGainsEachRecognitionAsItArrives) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    // Nothing yet today.
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(records, kRecordsCountId) == Utf8ToGbk("当天没有记录");
    })) << GbkToUtf8(ControlText(records, kRecordsCountId));

    run_->Folder().DropRecognition(kLeft, "a1", Utf8ToGbk("闽AR2346"), "\xFF\xD8 full \xFF\xD9",
                                   "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 1, 1); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));

    // Filtered like the rest: with 粤 typed, a 闽 plate counts but is not shown, a 粤 one is.
    const HWND plate = GetDlgItem(records, kRecordsPlateId);
    SendMessageW(plate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide("粤").c_str()));
    ASSERT_TRUE(WaitFor([&] { return Shows(records, 0, 1); }));
    run_->Folder().DropRecognition(kRight, "b1", Utf8ToGbk("闽B11111"), "\xFF\xD8 full \xFF\xD9",
                                   "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 0, 2); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));
    run_->Folder().DropRecognition(kRight, "b2", Utf8ToGbk("粤C77777"), "\xFF\xD8 full \xFF\xD9",
                                   "\xFF\xD8 plate \xFF\xD9");
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 1, 3); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));

    // The same three when the day is read anew (closed and opened again): the live rows were
    // what the index holds.
    SendMessageW(plate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    PostMessageW(records, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(records); }));
    ASSERT_EQ(OpenRecords(), records);
    EXPECT_TRUE(WaitFor([&] { return Shows(records, 3, 3); }))
        << GbkToUtf8(ControlText(records, kRecordsCountId));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

TEST_F(ListAtTheGateTest, RecordsWindowTakesTabAndEscapeAsADialogDoes) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    const HWND plate = GetDlgItem(records, kRecordsPlateId);
    // A click in the plate box gives it the focus.
    PostMessageW(plate, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(plate, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_TRUE(WaitFor([&] { return FocusOf(records) == plate; }));

    // Tab leaves the plate box for the next control, Shift+Tab comes back.
    PressKey(plate, VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return FocusOf(records) && FocusOf(records) != plate; }));
    const HWND next = FocusOf(records);
    EXPECT_EQ(GetParent(next) == records ? next : GetParent(next),
              GetNextDlgTabItem(records, plate, FALSE));

    // Escape hides the window; the station goes on.
    PressKey(next, VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(records); }));
    EXPECT_TRUE(run_->Process().Running());
}

TEST_F(ListAtTheGateTest, VehicleAddedInTheWindowIsSavedAndDecidesTheNextRecognition) {
    // The tray menu as the guard uses it: 车辆名单 is the fourth item, after 记录查询.
    PostMessageW(run_->Main(), kWmTrayNotify, kTrayIconId, WM_RBUTTONDOWN);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = PopUpMenuOf(run_->Main())) != nullptr; }));
    for (int item = 0; item < 4; ++item)
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    HWND vehicles = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        vehicles = FindWindowW(kVehiclesClass, nullptr);
        return vehicles && IsWindowVisible(vehicles);
    })) << "no vehicle window";
    wchar_t caption[32] = {};
    GetWindowTextW(vehicles, caption, 32);
    EXPECT_EQ(std::wstring(caption), Wide("车辆名单"));
    // Picked again: the same window.
    EXPECT_EQ(OpenVehicles(), vehicles);
    EXPECT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 0 辆，显示 0 辆");
    })) << GbkToUtf8(ControlText(vehicles, kVehiclesCountId));

    ClickButton(vehicles, kVehiclesAddId);
    const HWND dialog = WaitForDialog("添加车辆");
    ASSERT_NE(dialog, nullptr) << "no add dialog";
    SetItemText(dialog, kVehiclePlateId, "闽ar-2346");
    EXPECT_TRUE(WaitFor([&] { return ControlText(dialog, 5002) == Utf8ToGbk("按 闽AR2346 匹配"); }))
        << GbkToUtf8(ControlText(dialog, 5002));
    SetItemText(dialog, kVehiclePlateId, "闽AR2346");
    SendMessageW(GetDlgItem(dialog, kVehicleCategoryId), CB_SETCURSEL, 1, 0); // 免费车
    SetItemText(dialog, kVehicleNameId, "张三");
    const std::size_t saved = ListsSaved();
    ClickButton(dialog, IDOK);

    ASSERT_TRUE(WaitForSave(saved));
    EXPECT_TRUE(ListFileHas("闽AR2346,免费车,张三,,,,,")) << GbkToUtf8(ListFile());
    EXPECT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 1 辆，显示 1 辆");
    }));
    EXPECT_TRUE(
        WaitFor([] { return DebugLogHas("车辆名单添加 闽AR2346：类别 免费车，姓名 张三"); }));
    // The next recognition of the plate is announced as a 免费车 (139), no restart.
    EXPECT_EQ(Recognise(kLeft, "v1", "闽AR2346"),
              GbkBytes(AsGbk("broadcast [121,76,92,2,3,4,6,139] -> 1")));

    // The same plate added again opens the listed vehicle instead.
    ClickButton(vehicles, kVehiclesAddId);
    const HWND again = WaitForDialog("添加车辆");
    ASSERT_NE(again, nullptr);
    SetItemText(again, kVehiclePlateId, "闽A R2346");
    ClickButton(again, IDOK);
    const HWND message = WaitForDialog("车辆名单");
    ASSERT_NE(message, nullptr) << "no message about the listed plate";
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return WaitForDialog("修改车辆") != nullptr; }));
    EXPECT_EQ(ControlText(WaitForDialog("修改车辆"), kVehicleNameId), Utf8ToGbk("张三"));
    PostMessageW(WaitForDialog("修改车辆"), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([] { return FindWindowW(L"#32770", nullptr) == nullptr; }));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
}

TEST_F(ListAtTheGateTest, RenewAndRemoveChangeTheFile) {
    const HWND vehicles = OpenVehicles();
    ASSERT_NE(vehicles, nullptr);
    // A list saved by another program shows in the window.
    WriteBytes(run_->Folder().Root() / L"bin" / L"Vehicles.csv",
               Utf8ToGbk("车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n"
                         "闽B11111,月租车,李四,,,,2099-01-31,\r\n"
                         "闽C22222,黑名单,王五,,,,,\r\n")
                   .bytes());
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 2 辆，显示 2 辆");
    })) << GbkToUtf8(ControlText(vehicles, kVehiclesCountId));

    // Sorted by plate: 闽B11111 first. Renewed by a month from its end: 31 January, 28 February.
    const HWND list = GetDlgItem(vehicles, kVehiclesListId);
    ASSERT_TRUE(run_->SelectRow(list, 0));
    std::size_t saved = ListsSaved();
    ClickButton(vehicles, kVehiclesRenew1Id);
    ASSERT_TRUE(WaitForSave(saved));
    EXPECT_TRUE(ListFileHas("闽B11111,月租车,李四,,,,2099-02-28,")) << GbkToUtf8(ListFile());
    EXPECT_TRUE(WaitFor([] {
        return DebugLogHas("车辆名单修改（续期） 闽B11111：截止日期：2099-01-31 → 2099-02-28");
    }));
    EXPECT_TRUE(fs::exists(run_->Folder().Root() / L"bin" / L"Vehicles.bak"));

    // Removed after one confirmation naming the 黑名单 vehicle.
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 2 辆，显示 2 辆");
    }));
    ASSERT_TRUE(run_->SelectRow(list, 1));
    ClickButton(vehicles, kVehiclesRemoveId);
    const HWND confirm = WaitForDialog("车辆名单");
    ASSERT_NE(confirm, nullptr) << "no confirmation";
    EXPECT_NE(ControlText(confirm, 0xFFFF).find(Utf8ToGbk("其中黑名单车辆：闽C22222")),
              GbkBytes::npos)
        << GbkToUtf8(ControlText(confirm, 0xFFFF));
    saved = ListsSaved();
    PostMessageW(confirm, WM_COMMAND, IDYES, 0);
    ASSERT_TRUE(WaitForSave(saved));
    EXPECT_FALSE(ListFileHas("闽C22222,黑名单,王五,,,,,"));
    EXPECT_TRUE(ListFileHas("闽B11111,月租车,李四,,,,2099-02-28,"));
    EXPECT_TRUE(WaitFor([] { return DebugLogHas("车辆名单删除 闽C22222（黑名单，王五）"); }));
    // Escape hides the window.
    PostMessageW(vehicles, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(vehicles); }));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
    for (const GbkBytes& line : run_->Folder().ErrorLogTexts())
        ADD_FAILURE() << GbkToUtf8(line);
}

TEST_F(ListAtTheGateTest, GbkAndUtf8FilesImportWithTheirCountsAndAnExportImportsUnchanged) {
    const HWND vehicles = OpenVehicles();
    ASSERT_NE(vehicles, nullptr);
    const std::size_t listed =
        SendMessageW(GetDlgItem(vehicles, kVehiclesListId), LVM_GETITEMCOUNT, 0, 0);
    ASSERT_EQ(listed, 1u) << "the renew test runs first";

    // A spreadsheet's GBK file: its own column order, one plate already listed, two bad lines.
    const fs::path gbk = run_->Folder().Root() / L"import-gbk.csv";
    WriteBytes(gbk, Utf8ToGbk("姓名,车牌,截止日期\r\n"
                              "李四,闽B11111,2099-06-30\r\n"
                              "赵六,闽D33333,\r\n"
                              "无牌,,2099-01-01\r\n"
                              "钱七,闽E44444,2099-02-30\r\n")
                        .bytes());
    ASSERT_TRUE(PickFile(vehicles, kVehiclesImportId, gbk)) << "no file dialog";
    HWND choice = WaitForDialog("导入车辆名单");
    ASSERT_NE(choice, nullptr) << "no preview";
    const GbkBytes preview = ControlText(choice, kImportTextId);
    EXPECT_TRUE(preview.starts_with(Utf8ToGbk("1 辆新增，1 辆修改，0 辆不变，2 行无法使用")))
        << GbkToUtf8(preview);
    EXPECT_NE(preview.find(Utf8ToGbk("第 4 行：车牌为空")), GbkBytes::npos);
    EXPECT_NE(preview.find(Utf8ToGbk("第 5 行：截止日期无效：2099-02-30")), GbkBytes::npos);
    std::size_t saved = ListsSaved();
    ClickButton(choice, kImportMergeId);
    ASSERT_TRUE(WaitForSave(saved));
    // Merged: the category the file lacks is kept; the new vehicle is a 月租车.
    EXPECT_TRUE(ListFileHas("闽B11111,月租车,李四,,,,2099-06-30,")) << GbkToUtf8(ListFile());
    EXPECT_TRUE(ListFileHas("闽D33333,月租车,赵六,,,,,")) << GbkToUtf8(ListFile());

    // "CSV UTF-8" with its byte-order mark, English names, one bad category.
    const fs::path utf8 = run_->Folder().Root() / L"import-utf8.csv";
    WriteBytes(utf8, "\xEF\xBB\xBFplate,category,name\r\n"
                     "粤F55555,黑名单,孙八\r\n"
                     "粤G66666,包月,周九\r\n");
    ASSERT_TRUE(PickFile(vehicles, kVehiclesImportId, utf8));
    choice = WaitForDialog("导入车辆名单");
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(ControlText(choice, kImportTextId)
                    .starts_with(Utf8ToGbk("1 辆新增，0 辆修改，0 辆不变，1 行无法使用")))
        << GbkToUtf8(ControlText(choice, kImportTextId));
    saved = ListsSaved();
    ClickButton(choice, kImportMergeId);
    ASSERT_TRUE(WaitForSave(saved));
    EXPECT_TRUE(ListFileHas("粤F55555,黑名单,孙八,,,,,")) << GbkToUtf8(ListFile());
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(vehicles, kVehiclesCountId) == Utf8ToGbk("共 3 辆，显示 3 辆");
    }));

    // Exported and imported again: nothing changes.
    const fs::path exported = run_->Folder().Root() / L"export.csv";
    ASSERT_TRUE(PickFile(vehicles, kVehiclesExportId, exported)) << "no save dialog";
    ASSERT_TRUE(WaitFor([&] { return DebugLogHas("车辆名单已导出 3 辆"); }));
    EXPECT_EQ(AsGbkBytes(ReadBytes(exported)), ListFile());
    ASSERT_TRUE(PickFile(vehicles, kVehiclesImportId, exported));
    choice = WaitForDialog("导入车辆名单");
    ASSERT_NE(choice, nullptr);
    EXPECT_TRUE(
        ControlText(choice, kImportTextId).starts_with(Utf8ToGbk("0 辆新增，0 辆修改，3 辆不变")))
        << GbkToUtf8(ControlText(choice, kImportTextId));
    PostMessageW(choice, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(choice); }));
    EXPECT_TRUE(run_->Folder().ErrorLogs().empty());
    for (const GbkBytes& line : run_->Folder().ErrorLogTexts())
        ADD_FAILURE() << GbkToUtf8(line);
}

// A row of the records window to the list: 加入名单… opens the add dialog with its plate.
TEST_F(ListAtTheGateTest, RecordsRowAddToListOpensTheAddDialogWithItsPlate) {
    const HWND records = OpenRecords();
    ASSERT_NE(records, nullptr);
    const HWND list = GetDlgItem(records, kRecordsListId);
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }));
    ASSERT_TRUE(run_->SelectRow(list, 0)); // the newest: 闽AR2346, no longer listed
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(records, kRecordsAddToListId)); }));
    ClickButton(records, kRecordsAddToListId);
    const HWND dialog = WaitForDialog("添加车辆");
    ASSERT_NE(dialog, nullptr) << "no add dialog";
    EXPECT_EQ(ControlText(dialog, kVehiclePlateId), Utf8ToGbk("闽AR2346"));
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
}

// A name GBK cannot hold, typed in the add dialog: the list is saved as UTF-8 after its byte-order
// mark, never with '?', and the vehicle opened again shows the name as typed.
TEST_F(ListAtTheGateTest, ANameGbkCannotHoldIsSavedAsTypedInUtf8) {
    const HWND vehicles = OpenVehicles();
    ASSERT_NE(vehicles, nullptr);
    const std::wstring name = L"\u5F20\U00020BB7\u4DAE"; // 张𠮷䶮: beyond GBK but 张
    ClickButton(vehicles, kVehiclesAddId);
    const HWND dialog = WaitForDialog("添加车辆");
    ASSERT_NE(dialog, nullptr) << "no add dialog";
    SetItemText(dialog, kVehiclePlateId, "闽AR9999");
    SendMessageW(GetDlgItem(dialog, kVehicleNameId), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(name.c_str()));
    const std::size_t saved = ListsSaved();
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitForSave(saved));

    const Bytes file = ReadBytes(run_->Folder().Root() / L"bin" / L"Vehicles.csv");
    EXPECT_TRUE(file.starts_with("\xEF\xBB\xBF车牌,类别,姓名,电话,单位,起始日期,截止日期,备注\r\n"))
        << file;
    EXPECT_NE(file.find("闽AR9999,月租车,张𠮷䶮,,,,,\r\n"), Bytes::npos) << file;
    EXPECT_EQ(file.find('?'), Bytes::npos) << file;

    // Added again: the listed vehicle opens with its name whole.
    ClickButton(vehicles, kVehiclesAddId);
    const HWND again = WaitForDialog("添加车辆");
    ASSERT_NE(again, nullptr);
    SetItemText(again, kVehiclePlateId, "闽AR9999");
    ClickButton(again, IDOK);
    const HWND message = WaitForDialog("车辆名单");
    ASSERT_NE(message, nullptr) << "no message about the listed plate";
    PostMessageW(message, WM_COMMAND, IDOK, 0);
    HWND edit = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (edit = WaitForDialog("修改车辆")) != nullptr; }));
    wchar_t shown[16] = {};
    SendMessageW(GetDlgItem(edit, kVehicleNameId), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(shown));
    EXPECT_EQ(std::wstring(shown), name);
    PostMessageW(edit, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([] { return FindWindowW(L"#32770", nullptr) == nullptr; }));
    for (const GbkBytes& line : run_->Folder().ErrorLogTexts())
        ADD_FAILURE() << GbkToUtf8(line);
}

} // namespace
} // namespace tavo::e2e
