// Pictures for the records window: a JPEG (or any format the Windows Imaging Component reads)
// decoded from its bytes and scaled to fit a box with its proportions kept, as a bitmap the
// window paints. The bytes are read by the caller with full sharing, so no archived file is held
// open while it is decoded.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <string_view>

#include "common/Win32Handles_win.h"

namespace tavo {

// The size of a picture of width x height scaled to fit a box, proportions kept; at least one
// pixel each way. An empty picture or box gives 0 x 0.
SIZE FitInBox(UINT width, UINT height, SIZE box);

// A decoded picture: a 32-bit top-down bitmap of Width x Height.
struct DecodedPicture {
    UniqueBitmap Bitmap;
    int Width = 0;
    int Height = 0;
};

// Decodes the bytes and scales them to fit the box. False when they are no picture the factory
// can decode, or the bitmap cannot be made. The factory belongs to the calling thread's COM
// apartment.
bool DecodePicture(IWICImagingFactory* factory, std::string_view bytes, SIZE box,
                   DecodedPicture& picture);

} // namespace tavo
