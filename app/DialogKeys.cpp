// The windows that take dialog keys, and the loop's question.
#include "app/DialogKeys.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavo {

namespace {

std::vector<HWND>& Windows() {
    static std::vector<HWND> windows;
    return windows;
}

} // namespace

void AddDialogKeysWindow(HWND window) {
    std::vector<HWND>& windows = Windows();
    if (window && std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

void RemoveDialogKeysWindow(HWND window) {
    std::vector<HWND>& windows = Windows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

bool HandleDialogKeys(MSG& message) {
    if (!message.hwnd || Windows().empty())
        return false;
    // Enter on a list is the list's own (NM_RETURN: it acts on its chosen rows).
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        wchar_t name[32] = {};
        GetClassNameW(message.hwnd, name, 32);
        if (std::wstring_view(name) == WC_LISTVIEWW)
            return false;
    }
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    for (const HWND window : Windows())
        if (window == root)
            return IsDialogMessageW(window, &message) != FALSE;
    return false;
}

} // namespace tavo
