// The dialog keys for the station's own windows that are not dialogs: Tab and Shift+Tab move
// between the controls, Enter reaches the window as IDOK (or its default button), Escape as
// IDCANCEL; Enter on a list view stays the list's (NM_RETURN). A window joins when it is made and
// leaves when it is destroyed; the message loop asks here for each message. Window thread only.
#pragma once

#include <windows.h>

namespace tavo {

void AddDialogKeysWindow(HWND window);
void RemoveDialogKeysWindow(HWND window);

// True when the message was a dialog key of such a window and has been handled.
bool HandleDialogKeys(MSG& message);

} // namespace tavo
