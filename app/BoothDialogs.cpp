// The booth's form dialog, made from an empty dialog template whose controls are created when it
// starts.
#include "app/BoothDialogs.h"

#include <commctrl.h>

#include <cstring>
#include <string>

#include "app/ToolWindow.h"
#include "app/WinText.h"
#include "common/GbkText.h"

namespace tavo {

namespace {

// Layout sizes in pixels: the label column, the field column, one control's height, and the step
// from one field row to the next (a row plus an 8-pixel gap).
constexpr int kLabelWidth = 90;
constexpr int kFieldWidth = 260;
constexpr int kRowHeight = 26;
constexpr int kRowStep = 34;

// Builds a DLGTEMPLATE with no items: the 18-byte header as nine WORDs, then an empty menu entry,
// an empty class entry and the caption as a zero-terminated UTF-16 string. Without DS_SETFONT no
// font words follow. The 200×100 size is only a start, since CreateFields resizes the window once
// the controls exist.
std::vector<WORD> EmptyDialog(const std::wstring& caption) {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    DLGTEMPLATE dialog{};
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    dialog.cx = 200;
    dialog.cy = 100;
    std::memcpy(words.data(), &dialog, sizeof dialog);
    words.push_back(0); // no menu
    words.push_back(0); // the dialog class
    for (const wchar_t c : caption)
        words.push_back(static_cast<WORD>(c));
    words.push_back(0);
    return words;
}

// Made on first use and kept for the whole process, so every form dialog shares it and none
// deletes it; the stock GUI font stands in when no message font could be made.
HFONT FormFont() {
    static HFONT font = [] {
        const HFONT message = CreateMessageFont();
        return message ? message : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

// Every control is made visible here, so callers pass only their own style bits.
HWND Add(HWND dialog, const wchar_t* className, GbkView text, DWORD style, int id, int x, int y,
         int width, int height) {
    return MakeChildControl(dialog, FormFont(), className, text, WS_VISIBLE | style, id,
                            RECT{x, y, x + width, y + height});
}

// Handed to FormProc through the dialog's lParam and kept in DWLP_USER. Fields points at
// RunFormDialog's working copy; Taken turns true only after 确定 has read the controls back into it.
struct FormState {
    GbkBytes Note;
    std::vector<FormField>* Fields;
    bool Taken = false;
};

// A zero year marks a time not given, and the picker then starts at the current local time.
// Seconds stay zero, as the picker's format shows minutes only.
SYSTEMTIME SystemTimeOf(const LocalTime& time) {
    SYSTEMTIME system{};
    if (time.year == 0) {
        GetLocalTime(&system);
        return system;
    }
    system.wYear = static_cast<WORD>(time.year);
    system.wMonth = static_cast<WORD>(time.month);
    system.wDay = static_cast<WORD>(time.day);
    system.wHour = static_cast<WORD>(time.hour);
    system.wMinute = static_cast<WORD>(time.minute);
    return system;
}

// Rows run down from y = 12: a note takes two row heights plus 8, each field adds kRowStep.
// Example, one field and no note: the field sits at 12, y becomes 46, the buttons at 54, and the
// client height is 46 + 8 + 28 + 12 = 94.
void CreateFields(HWND dialog, const FormState& state) {
    int y = 12;
    if (!state.Note.empty()) {
        Add(dialog, L"STATIC", state.Note, 0, kFormNoteId, 12, y, kLabelWidth + kFieldWidth + 8,
            kRowHeight * 2);
        y += kRowHeight * 2 + 8;
    }
    for (std::size_t i = 0; i < state.Fields->size(); ++i) {
        const FormField& field = (*state.Fields)[i];
        // TakeFields finds each control again by this id, so it must follow the field's index.
        const int id = kFormFieldId + static_cast<int>(i);
        Add(dialog, L"STATIC", field.Label, SS_CENTERIMAGE, -1, 12, y, kLabelWidth, kRowHeight);
        const int x = 12 + kLabelWidth + 8;
        switch (field.Kind) {
        case FieldKind::Text:
            Add(dialog, L"EDIT", field.Text, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, id, x, y,
                kFieldWidth, kRowHeight);
            break;
        case FieldKind::Choice: {
            // A combo box's height includes its drop-down list, hence 200 rather than a row.
            const HWND combo = Add(dialog, L"COMBOBOX", GbkView(),
                                   WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, id, x,
                                   y, kFieldWidth, 200);
            for (const GbkBytes& item : field.Items)
                SendMessageW(combo, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(WideText(item).c_str()));
            // Set after the items, so the edit shows Text even when it is none of them.
            HwndSetText(combo, field.Text);
            break;
        }
        case FieldKind::Time: {
            const HWND picker =
                Add(dialog, DATETIMEPICK_CLASSW, GbkView(), WS_TABSTOP, id, x, y, 180, kRowHeight);
            SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"yyyy-MM-dd HH:mm"));
            SYSTEMTIME time = SystemTimeOf(field.Time);
            SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
            break;
        }
        }
        y += kRowStep;
    }
    // 12 + 90 + 8 + 260 = 370, the right edge of the fields; 确定 spans 180–270 and 取消 280–370.
    const int right = 12 + kLabelWidth + 8 + kFieldWidth;
    Add(dialog, L"BUTTON", Utf8ToGbk("确定"), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, right - 190,
        y + 8, 90, 28);
    Add(dialog, L"BUTTON", Utf8ToGbk("取消"), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, right - 90,
        y + 8, 90, 28);
    // AdjustWindowRectEx grows this client size by the caption and frame of the dialog's own
    // styles, giving the whole window's size.
    RECT box{0, 0, right + 12, y + 8 + 28 + 12};
    AdjustWindowRectEx(&box, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    RECT owner{};
    // Placed 60 pixels in from the owner's top-left corner, or the desktop's without an owner,
    // which overrides the placement DS_CENTER gave.
    GetWindowRect(GetParent(dialog) ? GetParent(dialog) : GetDesktopWindow(), &owner);
    SetWindowPos(dialog, nullptr, owner.left + 60, owner.top + 60, box.right - box.left,
                 box.bottom - box.top, SWP_NOZORDER);
}

// A Time field changes only when the picker reports a valid time; the others take the control's
// text trimmed, for a Choice the combo's edit text, typed or picked.
void TakeFields(HWND dialog, FormState& state) {
    for (std::size_t i = 0; i < state.Fields->size(); ++i) {
        FormField& field = (*state.Fields)[i];
        const HWND control = GetDlgItem(dialog, kFormFieldId + static_cast<int>(i));
        if (field.Kind == FieldKind::Time) {
            SYSTEMTIME time{};
            if (SendMessageW(control, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) ==
                GDT_VALID)
                field.Time =
                    LocalTime{time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, 0, 0};
        } else {
            field.Text = TrimText(HwndText(control));
        }
    }
}

INT_PTR CALLBACK FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Zero until WM_INITDIALOG stores it, so messages arriving earlier see a null state.
    auto* state = reinterpret_cast<FormState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        state = reinterpret_cast<FormState*>(lParam);
        CreateFields(dialog, *state);
        // Returning FALSE keeps the dialog manager from moving the focus away from the first
        // field.
        SetFocus(GetDlgItem(dialog, kFormFieldId));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (state) {
                TakeFields(dialog, *state);
                state->Taken = true;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        // Escape and the close box also arrive as IDCANCEL.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

} // namespace

// The date-picker class is registered before the template is shown. The dialog edits a copy, so on
// 取消 the caller's vector is left as it was; only a 确定 that read the controls moves the copy back.
bool RunFormDialog(HWND owner, GbkView caption, GbkView note, std::vector<FormField>& fields) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    std::vector<FormField> taken = fields;
    FormState state{GbkBytes(note), &taken};
    const std::vector<WORD> dialog = EmptyDialog(WideText(caption));
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
        FormProc, reinterpret_cast<LPARAM>(&state));
    // A dialog whose loop the exit's quit message ended may return IDOK without a field taken.
    if (result != IDOK || !state.Taken)
        return false;
    fields = std::move(taken);
    return true;
}

// False when the form is cancelled, when the name comes back empty, or when the desk does not take
// it.
bool AskOperatorName(HWND owner, BoothDesk& desk, const AskForm& ask) {
    std::vector<FormField> fields(1);
    fields[0].Label = Utf8ToGbk("姓名");
    if (!ask(owner, Utf8ToGbk("值班员"), Utf8ToGbk("请填写值班员姓名（记入每笔收费和交班）"),
             fields) ||
        fields[0].Text.empty())
        return false;
    return desk.SetOperator(fields[0].Text) == DeskResult::Done;
}

} // namespace tavo
