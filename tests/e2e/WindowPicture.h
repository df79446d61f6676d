// Pictures of a window as the screen shows it, for looking at what a test drove, and the colour
// of one of its points.
#pragma once

#include <windows.h>

#include <filesystem>

namespace tavo::e2e {

// Saves the window's screen area as a PNG file (its folder made when missing); true when saved.
bool SaveWindowPicture(HWND window, const std::filesystem::path& png);

// The colour on the screen at a point of the window's client area.
COLORREF ClientPixel(HWND window, POINT point);

} // namespace tavo::e2e
