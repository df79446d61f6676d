// What the station's tool windows (the records window, the vehicle window) and their dialogs build
// the same way: the window itself, centred, of a class registered once; its child controls, each
// drawn in the system's message font (the main window's hidden edits are made the same way, in its
// own font); a report list's columns; and the messages every tool window
// hands to its handlers of the same names.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "common/GbkBytes.h"

namespace tavo {

// The tool windows' layout: the space around the controls and between their rows, and the height
// of a row of controls.
constexpr int kToolMargin = 10;
constexpr int kToolRowHeight = 26;

// The system's message font (the one its dialogs use), made anew; null when the system does not
// tell it or the font cannot be made.
HFONT CreateMessageFont();

// A child control of `parent`: its class, text (GBK), style (WS_CHILD is added), id and box, drawn
// in `font` (null: the system's own). Null when it cannot be made.
HWND MakeChildControl(HWND parent, HFONT font, const wchar_t* className, GbkView text, DWORD style,
                      int id, const RECT& box);

// A visible child control of a tool window, placed later by the window's layout. A window is made
// whole or not at all: throws std::runtime_error when the control cannot be made.
HWND AddToolControl(HWND parent, HFONT font, const wchar_t* className, GbkView text, DWORD style,
                    int id);

// Inserts a column into a report list view at `at`: its title (GBK) and width in pixels.
void InsertListColumn(HWND list, int at, GbkView title, int width);

// Makes a tool window: the date and list controls' classes loaded, the window class registered
// once (with `windowProc`, on the dialogs' background), and a `width` × `height` window of
// `style`, its own button on the task bar, centred on the screen (never above or left of it).
// `self` is handed to the window procedure (ForwardingWindowProc stores it at WM_NCCREATE). Throws
// std::runtime_error when the window cannot be made.
HWND CreateToolWindow(const wchar_t* className, WNDPROC windowProc, GbkView caption, DWORD style,
                      int width, int height, void* self);

// The messages every tool window hands to its handlers: WM_SIZE (but a minimise) to OnSize,
// WM_NOTIFY to OnNotify (answered 0 when it handled the note, else left to the default), and
// WM_COMMAND to OnCommand. True when the message is answered, with the answer in `answer`.
template <typename Window>
bool ToolWindowMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT& answer) {
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            window.OnSize();
        answer = 0;
        return true;
    case WM_NOTIFY:
        answer = 0;
        return window.OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
        window.OnCommand(wParam);
        answer = 0;
        return true;
    default:
        return false;
    }
}

} // namespace tavo
