// Texts at the Win32 boundary: the station keeps every text as GBK bytes and hands it to the W
// functions converted to UTF-16, so it behaves the same whatever the system's code page.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Bytes.h"
#include "common/GbkText.h"
#include "common/WideText_win.h"

namespace tavo {

// Sets a window's text from GBK bytes.
inline void HwndSetText(HWND hwnd, GbkView gbk) {
    SetWindowTextW(hwnd, WideText(gbk).c_str());
}

// A window's (a control's) text as GBK bytes.
inline GbkBytes HwndText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return GbkFromWide(text);
}

} // namespace tavo
