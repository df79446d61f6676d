// The tool windows' shared building: the window, its controls in the message font, list columns.
#include "app/ToolWindow.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/WindowClass.h"
#include "common/WideText_win.h"

namespace tavo {

// Asks the system for its non-client metrics and makes a font from the message font they hold;
// returns null when the query fails, and the caller owns the font it gets.
HFONT CreateMessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The control id travels in the HMENU argument, as child windows take it, and the font is set
// without an immediate redraw.
HWND MakeChildControl(HWND parent, HFONT font, const wchar_t* className, GbkView text, DWORD style,
                      int id, const RECT& box) {
    const HWND control = CreateWindowExW(
        0, className, WideText(text).c_str(), WS_CHILD | style, box.left, box.top,
        box.right - box.left, box.bottom - box.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// The 10 × 10 box at the origin is only a placeholder until the window's layout moves the control.
HWND AddToolControl(HWND parent, HFONT font, const wchar_t* className, GbkView text, DWORD style,
                    int id) {
    const HWND control =
        MakeChildControl(parent, font, className, text, WS_VISIBLE | style, id, RECT{0, 0, 10, 10});
    if (!control)
        throw std::runtime_error("a control cannot be made");
    return control;
}

void InsertListColumn(HWND list, int at, GbkView title, int width) {
    // The wide text must outlive the LVM_INSERTCOLUMNW call, because the column record only points
    // into it.
    std::wstring text = WideText(title);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = text.data();
    column.cx = width;
    // LVCF_SUBITEM ties the column to sub-item `at`, so column and sub-item indexes stay the same.
    column.iSubItem = at;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(at),
                 reinterpret_cast<LPARAM>(&column));
}

HWND CreateToolWindow(const wchar_t* className, WNDPROC windowProc, GbkView caption, DWORD style,
                      int width, int height, void* self) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_DATE_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&classes);
    // COLOR_BTNFACE + 1 is the Windows convention for giving a system colour as a class background
    // brush.
    RegisterWindowClass(className, windowProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // Centres the window and clamps at 0, e.g. a 1920-pixel screen and an 800-pixel window give x
    // = 560; a window wider than the screen gives 0.
    const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    const HWND hwnd =
        CreateWindowExW(WS_EX_APPWINDOW, className, WideText(caption).c_str(), style, x, y, width,
                        height, nullptr, nullptr, GetModuleHandleW(nullptr), self);
    if (!hwnd)
        throw std::runtime_error("the window cannot be made");
    return hwnd;
}

} // namespace tavo
