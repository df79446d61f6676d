// Window pictures: the screen's pixels under the window, encoded as PNG with the Windows Imaging
// Component.
#include "tests/e2e/WindowPicture.h"

#include <wincodec.h>

#include <system_error>
#include <vector>

#include "common/Win32Handles_win.h"

namespace tavo::e2e {

namespace {

// The screen's pixels in the rectangle, 32-bit BGRA rows top-down (alpha undefined).
std::vector<BYTE> ScreenPixels(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Four bytes per pixel, so a 640 by 480 area takes 640 × 480 × 4 = 1,228,800 bytes. The first
    // factor is widened to size_t so the product is not computed in int.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    WindowDc screen(nullptr);
    UniqueDc memory(CreateCompatibleDC(screen.Get()));
    UniqueBitmap bitmap(CreateCompatibleBitmap(screen.Get(), width, height));
    // Any failure here or below returns an empty vector, which SaveWindowPicture treats as
    // failure.
    if (!memory || !bitmap)
        return {};
    {
        // The selection lasts only for the copy. Its scope ends before GetDIBits, which needs the
        // bitmap not to be selected into a device context.
        const SelectedObject selected(memory.Get(), bitmap.Get());
        if (!BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY))
            return {};
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height requests top-down rows, so row 0 is the window's top edge.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits returns the number of scan lines it copied, and any count short of the full height
    // counts as failure.
    if (GetDIBits(memory.Get(), bitmap.Get(), 0, static_cast<UINT>(height), pixels.data(), &info,
                  DIB_RGB_COLORS) != height)
        return {};
    return pixels;
}

} // namespace

bool SaveWindowPicture(HWND window, const std::filesystem::path& png) {
    RECT area{};
    if (!GetWindowRect(window, &area) || area.right <= area.left || area.bottom <= area.top)
        return false;
    std::vector<BYTE> pixels = ScreenPixels(area);
    if (pixels.empty())
        return false;
    // Every fourth byte is alpha, which the screen copy leaves undefined. Setting it to 0xFF keeps
    // the PNG from coming out partly transparent.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF; // opaque
    const UINT width = static_cast<UINT>(area.right - area.left);
    const UINT height = static_cast<UINT>(area.bottom - area.top);
    std::error_code error;
    // An error here is ignored. If the folder is still missing, InitializeFromFilename below fails
    // and the function returns false.
    std::filesystem::create_directories(png.parent_path(), error);

    // The COM objects are declared after the apartment, so they are released before it ends.
    const ComApartment apartment;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.Receive()))) ||
        FAILED(factory->CreateStream(stream.Receive())) ||
        FAILED(stream->InitializeFromFilename(png.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Receive())) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Receive(), nullptr)) ||
        FAILED(frame->Initialize(nullptr)) || FAILED(frame->SetSize(width, height)))
        return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may substitute another format. Any other format would misread the BGRA
    // buffer, so it is refused.
    if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA)
        return false;
    // The stride is width × 4 with no padding, matching ScreenPixels's packed rows. The frame is
    // committed before the encoder.
    return SUCCEEDED(frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size()),
                                        pixels.data())) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

COLORREF ClientPixel(HWND window, POINT point) {
    // The point is converted in place from client to screen coordinates, so a covered point gives
    // the colour of whatever covers it.
    ClientToScreen(window, &point);
    WindowDc screen(nullptr);
    return GetPixel(screen.Get(), point.x, point.y);
}

} // namespace tavo::e2e
