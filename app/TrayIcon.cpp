// Adding and removing the tray icon.
#include "app/TrayIcon.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "app/WinText.h"
#include "camera/CameraWatch.h"

namespace tavo {

namespace {

constexpr UINT kFirstFormSize = NOTIFYICONDATAW_V1_SIZE;
// A balloon needs the second form of the record.
constexpr UINT kBalloonFormSize = NOTIFYICONDATAW_V2_SIZE;

// The first form's tip holds 64 characters with the closing zero.
constexpr std::size_t kFirstFormTipSize = 64;

// Copies a text into a fixed area of the record, cut to leave room for the closing zero within
// the first `room` characters.
template <std::size_t N> void CopyInto(WCHAR (&area)[N], GbkView gbk, std::size_t room = N) {
    const std::wstring text = WideText(gbk);
    const std::size_t count = std::min(text.size(), std::min(room, N) - 1);
    std::copy_n(text.begin(), count, area);
    area[count] = L'\0';
}

} // namespace

TrayIcon::TrayIcon() : tip_(WatchTipText({})) {}

TrayIcon::~TrayIcon() {
    Remove();
}

bool TrayIcon::Add() {
    // The record is filled anew, every field, on each add.
    NOTIFYICONDATAW icon{};
    icon.cbSize = kFirstFormSize;
    icon.hWnd = window_;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    icon.uCallbackMessage = WM_TRAY_NOTIFY;
    icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    CopyInto(icon.szTip, tip_, kFirstFormTipSize);
    const bool taken = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    added_ = added_ || taken;
    return taken;
}

bool TrayIcon::Remove() {
    if (!added_)
        return false;
    added_ = false;
    NOTIFYICONDATAW removal{};
    removal.cbSize = kFirstFormSize;
    removal.hWnd = window_;
    removal.uID = kTrayIconId;
    removal.uFlags = 0;
    return Shell_NotifyIconW(NIM_DELETE, &removal) != FALSE;
}

bool TrayIcon::Present() {
    NOTIFYICONDATAW icon{};
    icon.cbSize = kFirstFormSize;
    icon.hWnd = window_;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_TIP;
    CopyInto(icon.szTip, tip_, kFirstFormTipSize);
    const bool present = Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
    added_ = added_ || present;
    return present;
}

bool TrayIcon::SetTip(GbkView gbkTip) {
    tip_ = GbkBytes(gbkTip);
    NOTIFYICONDATAW tip{};
    tip.cbSize = kFirstFormSize;
    tip.hWnd = window_;
    tip.uID = kTrayIconId;
    tip.uFlags = NIF_TIP;
    CopyInto(tip.szTip, gbkTip, kFirstFormTipSize);
    return Shell_NotifyIconW(NIM_MODIFY, &tip) != FALSE;
}

bool TrayIcon::ShowBalloon(GbkView gbkTitle, GbkView gbkText, bool warning) {
    NOTIFYICONDATAW balloon{};
    balloon.cbSize = kBalloonFormSize;
    balloon.hWnd = window_;
    balloon.uID = kTrayIconId;
    balloon.uFlags = NIF_INFO;
    CopyInto(balloon.szInfoTitle, gbkTitle);
    CopyInto(balloon.szInfo, gbkText);
    balloon.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
}

} // namespace tavo
