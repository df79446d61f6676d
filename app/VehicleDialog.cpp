// The vehicle dialog and the import's choice, made from an empty dialog template in memory whose
// controls are created when it starts.
#include "app/VehicleDialog.h"

#include <commctrl.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "common/GbkText.h"

namespace tavo {

namespace {

// The order must follow VehicleCategory's values: ShowVehicle selects the combo entry by the
// category's number, and TakeVehicle turns the selected index back into a category, accepting only
// indexes 0 to 3.
constexpr const char* kCategoryItems[] = {"月租车", "免费车", "储值车", "黑名单"};

// An empty dialog template: style, size in dialog units, caption; no controls, no font.
std::vector<WORD> DialogTemplate(const std::wstring& caption, short width, short height) {
    // The words start with room for the fixed DLGTEMPLATE. The menu, class and caption arrays
    // follow it word by word, and cdit stays 0, so the template has no items.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    DLGTEMPLATE dialog{};
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.cx = width;
    dialog.cy = height;
    std::memcpy(words.data(), &dialog, sizeof dialog);
    words.push_back(0); // no menu
    words.push_back(0); // the dialog class
    // Each UTF-16 unit of the caption becomes one word of the template's caption array.
    for (const wchar_t c : caption)
        words.push_back(static_cast<WORD>(c));
    // This terminates the caption. DS_SETFONT is not in the style, so no font fields follow, and
    // the controls get their font from DialogFont instead.
    words.push_back(0);
    return words;
}

// The font is made once per process and shared by every control of both dialogs. The stock GUI
// font is used when CreateMessageFont gives nothing.
HFONT DialogFont() {
    static HFONT font = [] {
        const HFONT message = CreateMessageFont();
        return message ? message : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

// The position and size are turned into a left, top, right, bottom rectangle. WS_VISIBLE is always
// added, and the UTF-8 label is made GBK before the control is created.
HWND AddControl(HWND dialog, const wchar_t* className, const char* utf8Text, DWORD style, int id,
                int x, int y, int width, int height) {
    return MakeChildControl(dialog, DialogFont(), className, Utf8ToGbk(utf8Text),
                            WS_VISIBLE | style, id, RECT{x, y, x + width, y + height});
}

GbkBytes ItemText(HWND dialog, int id) {
    return TrimText(HwndText(GetDlgItem(dialog, id)));
}

void Message(HWND owner, const GbkBytes& text, UINT icon) {
    MessageBoxW(owner, WideText(text).c_str(), WideText(Utf8ToGbk("车辆名单")).c_str(),
                MB_OK | icon);
}

// The pointers lead to RunVehicleDialog's arguments. Writes through Editing and EditedPlate, such
// as the switch to a listed vehicle, reach the caller even when the dialog is cancelled.
struct VehicleDialogState {
    const ListedVehicleOf* Listed;
    Vehicle* Value;
    bool* Editing;
    GbkBytes* EditedPlate; // the listed vehicle's plate while editing
    // This is set by ShowVehicle only while editing. TakeVehicle compares it with the typed
    // plate's key, so the edited vehicle may keep its own plate.
    PlateKey EditedKey;    // and its normalised form
    // 确定 took the vehicle. A dialog whose loop is ended by the exit's quit message can return
    // IDOK all the same (it does under Wine), with no vehicle taken.
    bool Taken = false;
};

// The picker starts from today's local date, and the stored date's day replaces it when there is
// one. Without a date, 不限 is checked and the picker is greyed out but still shows today.
void SetDate(HWND dialog, int pickerId, int openId, const std::optional<CalendarDate>& date) {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    if (date) {
        time.wYear = static_cast<WORD>(date->Year);
        time.wMonth = static_cast<WORD>(date->Month);
        time.wDay = static_cast<WORD>(date->Day);
    }
    SendDlgItemMessageW(dialog, pickerId, DTM_SETSYSTEMTIME, GDT_VALID,
                        reinterpret_cast<LPARAM>(&time));
    CheckDlgButton(dialog, openId, date ? BST_UNCHECKED : BST_CHECKED);
    EnableWindow(GetDlgItem(dialog, pickerId), date.has_value());
}

// No date is returned when 不限 is checked or when the picker reports no valid time.
std::optional<CalendarDate> DateOf(HWND dialog, int pickerId, int openId) {
    if (IsDlgButtonChecked(dialog, openId) == BST_CHECKED)
        return std::nullopt;
    SYSTEMTIME time{};
    if (SendDlgItemMessageW(dialog, pickerId, DTM_GETSYSTEMTIME, 0,
                            reinterpret_cast<LPARAM>(&time)) != GDT_VALID)
        return std::nullopt;
    return CalendarDate{time.wYear, time.wMonth, time.wDay};
}

// This is used when the dialog starts and again when TakeVehicle opens a listed vehicle in place
// of a new one. The fields, the edited plate's key and the title all follow the current editing
// flag.
void ShowVehicle(HWND dialog, VehicleDialogState& state, const Vehicle& vehicle) {
    HwndSetText(GetDlgItem(dialog, kVehiclePlateId), vehicle.Plate);
    SendDlgItemMessageW(dialog, kVehicleCategoryId, CB_SETCURSEL,
                        static_cast<WPARAM>(vehicle.Category), 0);
    HwndSetText(GetDlgItem(dialog, kVehicleNameId), vehicle.Name);
    HwndSetText(GetDlgItem(dialog, kVehiclePhoneId), vehicle.Phone);
    HwndSetText(GetDlgItem(dialog, kVehicleUnitId), vehicle.Unit);
    SetDate(dialog, kVehicleFromId, kVehicleFromOpenId, vehicle.ValidFrom);
    SetDate(dialog, kVehicleToId, kVehicleToOpenId, vehicle.ValidTo);
    HwndSetText(GetDlgItem(dialog, kVehicleNoteId), vehicle.Note);
    if (*state.Editing) {
        *state.EditedPlate = vehicle.Plate;
        NormalisePlate(vehicle.Plate, state.EditedKey);
    }
    SetWindowTextW(dialog, WideText(Utf8ToGbk(*state.Editing ? "修改车辆" : "添加车辆")).c_str());
}

// The label beside the plate shows one of three things: 车牌太長 when normalising fails, the key to be
// matched, or nothing when the key is empty.
void ShowNormalised(HWND dialog) {
    PlateKey key;
    const GbkBytes plate = ItemText(dialog, kVehiclePlateId);
    GbkBytes text;
    if (!NormalisePlate(plate, key))
        text = Utf8ToGbk("车牌太长");
    else if (key.Size > 0)
        text = Utf8ToGbk("按 ") + key.View() + Utf8ToGbk(" 匹配");
    HwndSetText(GetDlgItem(dialog, kVehicleNormalisedId), text);
}

// The rows go down 32 pixels apart from y=12. After the eight rows y is 268, so the buttons sit at
// 276 and end at 304, inside the 380-pixel window.
void CreateVehicleControls(HWND dialog) {
    const struct {
        const char* Label;
        int Id;
    } rows[] = {{"车牌", kVehiclePlateId},  {"类别", kVehicleCategoryId},
                {"姓名", kVehicleNameId},   {"电话", kVehiclePhoneId},
                {"单位", kVehicleUnitId},   {"起始日期", kVehicleFromId},
                {"截止日期", kVehicleToId}, {"备注", kVehicleNoteId}};
    int y = 12;
    for (const auto& row : rows) {
        AddControl(dialog, L"STATIC", row.Label, SS_CENTERIMAGE, -1, 12, y, 70, 24);
        switch (row.Id) {
        case kVehicleCategoryId: {
            const HWND combo =
                AddControl(dialog, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                           row.Id, 90, y, 150, 200);
            for (const char* item : kCategoryItems)
                SendMessageW(combo, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(WideText(Utf8ToGbk(item)).c_str()));
            break;
        }
        case kVehicleFromId:
        case kVehicleToId:
            AddControl(dialog, DATETIMEPICK_CLASSW, "", WS_TABSTOP | DTS_SHORTDATEFORMAT, row.Id,
                       90, y, 150, 24);
            // The check box takes the picker's id plus one. The WM_COMMAND handler finds the
            // picker by subtracting one, so the From/To ids and their Open ids must stay adjacent.
            AddControl(dialog, L"BUTTON", "不限", WS_TABSTOP | BS_AUTOCHECKBOX, row.Id + 1, 250, y,
                       80, 24);
            break;
        default:
            AddControl(dialog, L"EDIT", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, row.Id, 90, y,
                       row.Id == kVehiclePlateId ? 150 : 300, 24);
            break;
        }
        if (row.Id == kVehiclePlateId)
            AddControl(dialog, L"STATIC", "", SS_CENTERIMAGE, kVehicleNormalisedId, 250, y, 150,
                       24);
        y += 32;
    }
    // The buttons use IDOK and IDCANCEL, so Enter and Esc reach the same WM_COMMAND cases as the
    // clicks.
    AddControl(dialog, L"BUTTON", "确定", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 200, y + 8, 90, 28);
    AddControl(dialog, L"BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 300, y + 8, 90, 28);
}

// A text a guard types for the list (name, phone, unit, note): every character kept, those GBK
// lacks as their four-byte codes, so that the list saves them (as UTF-8) instead of '?'.
GbkBytes ItemTextKeepingAll(HWND dialog, int id) {
    // The text is read as UTF-16 rather than through GBK. The buffer has room for the terminator
    // and is then cut to the count that was actually copied.
    const HWND control = GetDlgItem(dialog, id);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return TrimText(Utf16ToGbkKeepingAll(FromWide(text)));
}

// 确定: the vehicle when it can be used; a listed plate typed for a new vehicle shows that one.
bool TakeVehicle(HWND dialog, VehicleDialogState& state) {
    Vehicle vehicle;
    vehicle.Plate = ItemText(dialog, kVehiclePlateId);
    PlateKey key;
    // Three cases are rejected before anything else is read: an empty plate, one too long to
    // normalise, and one whose key comes out empty.
    if (vehicle.Plate.empty() || !NormalisePlate(vehicle.Plate, key) || key.Size == 0) {
        Message(dialog, Utf8ToGbk("请填写有效的车牌"), MB_ICONWARNING);
        return false;
    }
    const LRESULT category = SendDlgItemMessageW(dialog, kVehicleCategoryId, CB_GETCURSEL, 0, 0);
    // With no selection, CB_GETCURSEL gives a negative value; that, like any index past the four
    // items, falls back to category 0.
    vehicle.Category = static_cast<VehicleCategory>(category >= 0 && category < 4 ? category : 0);
    vehicle.Name = ItemTextKeepingAll(dialog, kVehicleNameId);
    vehicle.Phone = ItemTextKeepingAll(dialog, kVehiclePhoneId);
    vehicle.Unit = ItemTextKeepingAll(dialog, kVehicleUnitId);
    vehicle.Note = ItemTextKeepingAll(dialog, kVehicleNoteId);
    vehicle.ValidFrom = DateOf(dialog, kVehicleFromId, kVehicleFromOpenId);
    vehicle.ValidTo = DateOf(dialog, kVehicleToId, kVehicleToOpenId);
    // Only a start date after the end date is refused. Equal dates, or a missing date on either
    // side, pass.
    if (vehicle.ValidFrom && vehicle.ValidTo && *vehicle.ValidFrom > *vehicle.ValidTo) {
        Message(dialog, Utf8ToGbk("起始日期晚于截止日期"), MB_ICONWARNING);
        return false;
    }
    const Vehicle* listed = (*state.Listed)(vehicle.Plate);
    // While editing, a typed plate with the same normalised key as the edited one finds that
    // vehicle itself, so it does not count as a duplicate.
    const bool itself = *state.Editing && key.View() == state.EditedKey.View();
    if (listed && !itself) {
        if (*state.Editing) {
            Message(dialog, Utf8ToGbk("车牌 ") + listed->Plate + Utf8ToGbk(" 已在名单中"),
                    MB_ICONWARNING);
            return false;
        }
        // Never a second entry for one plate: the listed vehicle is opened instead.
        Message(dialog, Utf8ToGbk("车牌 ") + listed->Plate + Utf8ToGbk(" 已在名单中，已打开该车辆"),
                MB_ICONINFORMATION);
        *state.Editing = true;
        // The typed fields are replaced by the listed vehicle's, and editing becomes true for the
        // caller too. Returning false keeps the dialog open on that vehicle.
        ShowVehicle(dialog, state, *listed);
        return false;
    }
    *state.Value = std::move(vehicle);
    return true;
}

INT_PTR CALLBACK VehicleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // DWLP_USER is still zero for messages before WM_INITDIALOG, so state can be null here; the
    // IDOK case checks for that.
    auto* state = reinterpret_cast<VehicleDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<VehicleDialogState*>(lParam);
        // This sets the pixel size, which replaces the template's dialog-unit size. The position
        // is set after the controls exist.
        MoveWindow(dialog, 0, 0, 440, 380, FALSE);
        CreateVehicleControls(dialog);
        ShowVehicle(dialog, *state, *state->Value);
        ShowNormalised(dialog);
        RECT owner{};
        // The dialog is placed 40 pixels right of and below the owner's top-left corner, or the
        // desktop's when there is no parent.
        GetWindowRect(GetParent(dialog) ? GetParent(dialog) : GetDesktopWindow(), &owner);
        SetWindowPos(dialog, nullptr, owner.left + 40, owner.top + 40, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        SetFocus(GetDlgItem(dialog, kVehiclePlateId));
        // It returns FALSE because focus was already put on the plate edit, and the dialog manager
        // must not move it.
        return FALSE;
    }
    case WM_COMMAND:
        // Any exception from a handler ends the dialog as cancelled, instead of passing through
        // the callback into the dialog loop.
        try {
            switch (LOWORD(wParam)) {
            case kVehiclePlateId:
                if (HIWORD(wParam) == EN_CHANGE)
                    ShowNormalised(dialog);
                return TRUE;
            case kVehicleFromOpenId:
            case kVehicleToOpenId:
                EnableWindow(GetDlgItem(dialog, LOWORD(wParam) - 1),
                             IsDlgButtonChecked(dialog, LOWORD(wParam)) != BST_CHECKED);
                return TRUE;
            case IDOK:
                // Taken is set only when TakeVehicle accepts. A rejection still returns TRUE,
                // which keeps the dialog open for another try.
                if (state && TakeVehicle(dialog, *state)) {
                    state->Taken = true;
                    EndDialog(dialog, IDOK);
                }
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            default:
                return FALSE;
            }
        } catch (...) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
    default:
        return FALSE;
    }
}

struct ImportChoiceState {
    std::wstring Text;
    bool Choices = true; // 合并 and 替换 offered; only 取消 otherwise
};

INT_PTR CALLBACK ImportChoiceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The state pointer is kept in DWLP_USER so that WM_COMMAND can read whether choices are
        // offered.
        const auto& state = *reinterpret_cast<const ImportChoiceState*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        MoveWindow(dialog, 0, 0, 560, 420, FALSE);
        const HWND text = AddControl(
            dialog, L"EDIT", "", WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
            kImportTextId, 12, 12, 520, 300);
        SetWindowTextW(text, state.Text.c_str());
        if (state.Choices) {
            AddControl(dialog, L"BUTTON", "合并", WS_TABSTOP | BS_DEFPUSHBUTTON, kImportMergeId,
                       232, 326, 96, 28);
            AddControl(dialog, L"BUTTON", "替换", WS_TABSTOP | BS_PUSHBUTTON, kImportReplaceId, 334,
                       326, 96, 28);
        }
        AddControl(dialog, L"BUTTON", "取消", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 436, 326, 96,
                   28);
        SetFocus(GetDlgItem(dialog, state.Choices ? kImportMergeId : IDCANCEL));
        return FALSE;
    }
    case WM_COMMAND: {
        const auto* state =
            reinterpret_cast<const ImportChoiceState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Without choices, only Esc or 取消 (IDCANCEL) and Enter (IDOK) act, and both end as
        // IDCANCEL. Every other command is swallowed.
        if (state != nullptr && !state->Choices && LOWORD(wParam) != IDCANCEL) {
            if (LOWORD(wParam) == IDOK)
                EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        switch (LOWORD(wParam)) {
        // With choices, Enter counts as 合并, the default button.
        case IDOK:
        case kImportMergeId:
            EndDialog(dialog, kImportMergeId);
            return TRUE;
        case kImportReplaceId:
            EndDialog(dialog, kImportReplaceId);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

} // namespace

// It returns true only when the dialog ended with IDOK and the vehicle was taken. The editing flag
// and the edited plate may have changed even when it returns false.
bool RunVehicleDialog(HWND owner, const ListedVehicleOf& listed, Vehicle& vehicle, bool& editing,
                      GbkBytes& editedPlate) {
    VehicleDialogState state{&listed, &vehicle, &editing, &editedPlate, {}};
    // The caption is empty because ShowVehicle sets the title. The size in dialog units is
    // replaced by WM_INITDIALOG's MoveWindow.
    const std::vector<WORD> dialog = DialogTemplate(L"", 200, 180);
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
        VehicleDialogProc, reinterpret_cast<LPARAM>(&state));
    return result == IDOK && state.Taken;
}

// The result is kImportMergeId, kImportReplaceId or IDCANCEL, or DialogBoxIndirectParamW's failure
// value when the dialog cannot be made.
int RunImportChoice(HWND owner, GbkView previewText, bool choices) {
    const std::vector<WORD> dialog = DialogTemplate(WideText(Utf8ToGbk("导入车辆名单")), 280, 210);
    // The preview is made wide once. The state stays on this stack for the whole modal call, which
    // is what the pointer in DWLP_USER relies on.
    const ImportChoiceState state{WideText(previewText), choices};
    return static_cast<int>(DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
        ImportChoiceProc, reinterpret_cast<LPARAM>(&state)));
}

} // namespace tavo
