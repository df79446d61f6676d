// The station's icon in the notification area: id 103, tip "【高清车牌识别】", the program's icon
// "MAINICON", and WM_TRAY_NOTIFY as the message by which it reports mouse events to its window.
// One TrayIcon owns it: it adds the icon, keeps its tip (so that an add after the icon went, by
// the shell's restart say, brings it back as it was), draws its balloons, and removes it again,
// at the latest when it goes.
#pragma once

#include <windows.h>

#include "app/WindowMessages.h"
#include "common/GbkBytes.h"

namespace tavo {

constexpr UINT kTrayIconId = 103;

class TrayIcon {
public:
    TrayIcon();
    // Removes the icon, when it was added.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The window the icon belongs to and reports to; set before the first add.
    void SetWindow(HWND window) { window_ = window; }

    // Adds the icon with its current tip; true when the shell took it. It fails while the icon
    // is present (which changes nothing), and puts it back when it has gone.
    bool Add();
    // Removes the icon; true when the shell removed it. Nothing is asked of the shell when the
    // icon was never added or is removed already; an add brings it back.
    bool Remove();
    // Whether the shell holds the icon now (it takes a change only of an icon it holds).
    bool Present();
    // Gives the icon another tip (GBK, at most 63 characters are shown); the icon keeps it when
    // it is added again. True when the shell took it.
    bool SetTip(GbkView gbkTip);
    // Shows a balloon at the icon with a title and a text (GBK); `warning` picks the warning
    // sign over the information sign. True when the shell took it.
    bool ShowBalloon(GbkView gbkTitle, GbkView gbkText, bool warning);

private:
    HWND window_ = nullptr;
    GbkBytes tip_;
    bool added_ = false;
};

} // namespace tavo
