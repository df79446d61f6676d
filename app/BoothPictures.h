// A picture of the booth's windows painted in its box: the title above it, a frame, the picture
// centred, or a word for one that is not shown (reading, none, gone, too large, undecodable).
#pragma once

#include <windows.h>

#include "app/RecordsWorker.h"
#include "common/Bytes.h"

namespace tavo {

// The height of a picture's title above its box.
constexpr int kBoothPictureTitleHeight = 22;

// `reading`: the picture is asked for and not back yet. `none`: no picture is named.
void PaintPictureBox(HDC dc, const RECT& box, GbkView title, const RowPicture& picture,
                     bool reading, bool none);

} // namespace tavo
