// Decoding and scaling with the Windows Imaging Component: a stream over the bytes, the first
// frame, a scaler to the fitted size, a converter to 32bpp premultiplied BGRA, copied into a
// DIB section.
#include "app/PictureDecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tavo {

SIZE FitInBox(UINT width, UINT height, SIZE box) {
    if (width == 0 || height == 0 || box.cx <= 0 || box.cy <= 0)
        return SIZE{0, 0};
    // The smaller of the two scales; 64-bit products, so no picture size overflows.
    const std::int64_t byWidth = static_cast<std::int64_t>(box.cx) * height;
    const std::int64_t byHeight = static_cast<std::int64_t>(box.cy) * width;
    SIZE fitted;
    // The cross products compare box.cx/width with box.cy/height without division. Example:
    // 1920×1080 into 400×300 gives byWidth 432000 and byHeight 576000, so width limits and the
    // result is 400×225.
    if (byWidth <= byHeight) {
        fitted.cx = box.cx;
        fitted.cy = static_cast<LONG>(byWidth / width);
    } else {
        fitted.cx = static_cast<LONG>(byHeight / height);
        fitted.cy = box.cy;
    }
    // A very thin picture could round one side down to 0. Clamping to 1 keeps the size usable, and
    // 0×0 stays reserved for the rejection above.
    fitted.cx = std::max<LONG>(fitted.cx, 1);
    fitted.cy = std::max<LONG>(fitted.cy, 1);
    return fitted;
}

bool DecodePicture(IWICImagingFactory* factory, std::string_view bytes, SIZE box,
                   DecodedPicture& picture) {
    // Reset first, so every false return below leaves the caller a default picture rather than one
    // left over from an earlier call.
    picture = DecodedPicture();
    // The stream takes its length as a DWORD, so larger inputs are refused rather than truncated.
    if (factory == nullptr || bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max())
        return false;
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Receive())) ||
        FAILED(
            stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                         static_cast<DWORD>(bytes.size()))))
        return false;
    ComPtr<IWICBitmapDecoder> decoder;
    // With no vendor given, WIC picks the decoder from the bytes themselves, so JPEG, PNG or BMP
    // all pass through the same path.
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.Receive())))
        return false;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    // Only the first frame is decoded, so a multi-frame image shows its first frame.
    if (FAILED(decoder->GetFrame(0, frame.Receive())) || FAILED(frame->GetSize(&width, &height)))
        return false;
    const SIZE fitted = FitInBox(width, height, box);
    // A zero width comes only from an empty picture or an empty box.
    if (fitted.cx == 0)
        return false;
    ComPtr<IWICBitmapScaler> scaler;
    if (FAILED(factory->CreateBitmapScaler(scaler.Receive())) ||
        FAILED(scaler->Initialize(frame.Get(), static_cast<UINT>(fitted.cx),
                                  static_cast<UINT>(fitted.cy), WICBitmapInterpolationModeFant)))
        return false;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Receive())) ||
        FAILED(converter->Initialize(scaler.Get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = fitted.cx;
    info.bmiHeader.biHeight = -fitted.cy; // top-down, as WIC copies the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The UniqueBitmap owns the section, so it is freed if CopyPixels fails.
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || bits == nullptr)
        return false;
    // 32bpp rows are 4 bytes per pixel and already DWORD-aligned, so this stride matches the DIB
    // section's own row layout. The buffer size is stride times the rows.
    const UINT stride = static_cast<UINT>(fitted.cx) * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(fitted.cy),
                                     static_cast<BYTE*>(bits))))
        return false;
    // The output is filled only once every step has succeeded.
    picture.Bitmap = std::move(bitmap);
    picture.Width = fitted.cx;
    picture.Height = fitted.cy;
    return true;
}

} // namespace tavo
