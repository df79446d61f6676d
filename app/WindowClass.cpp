// Registration of the station's window classes, and what follows an error out of a handler.
#include "app/WindowClass.h"

#include "app/WinText.h"
#include "common/tavoLogUnit.h"

namespace tavo {

// GetClassInfoExW succeeding means the class already exists in this module, so the first
// registration's procedure and background stay in force and RegisterClassExW is not called again.
void RegisterWindowClass(const wchar_t* className, WNDPROC windowProc, HBRUSH background) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, className, &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    // IDC_ARROW is a system cursor, so it is loaded with a null instance, not the module's.
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

void LogHandlerError(GbkView what) {
    // The fixed Chinese prefix comes first and the handler's own text follows it on the same log
    // line.
    ErrorLog(Utf8ToGbk("窗口消息处理报错！") + what);
}

LRESULT AnswerAfterHandlerError(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
    case WM_SYSCOMMAND:
        return 0;
    // FALSE from WM_NCCREATE or -1 from WM_CREATE makes CreateWindowExW return null.
    case WM_NCCREATE:
        return FALSE;
    case WM_CREATE:
        return -1;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace tavo
