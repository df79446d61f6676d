// Painting a picture of the booth's windows.
#include "app/BoothPictures.h"

#include <string>

#include "common/GbkText.h"
#include "common/WideText_win.h"
#include "common/Win32Handles_win.h"

namespace tavo {

namespace {

// The word for a picture not drawn. Shown has none, since that picture is painted instead; a value
// outside the cases also gives an empty text.
const char* StateWord(PictureState state) {
    switch (state) {
    case PictureState::NotArchived:
        return "未存档图片";
    case PictureState::TooLarge:
        return "图片超过 4 MiB，未读取";
    case PictureState::Gone:
        return "图片已不存在";
    case PictureState::Undecodable:
        return "图片无法显示";
    case PictureState::Shown:
        break;
    }
    return "";
}

} // namespace

// The title goes in the strip of kBoothPictureTitleHeight above box, so callers leave that room. A
// ready bitmap is centred: 400 wide in a 420-wide box starts 10 pixels in. Otherwise a word is
// centred, none taking precedence over reading and reading over the picture's state.
void PaintPictureBox(HDC dc, const RECT& box, GbkView title, const RowPicture& picture,
                     bool reading, bool none) {
    RECT titleBox{box.left, box.top - kBoothPictureTitleHeight, box.right, box.top};
    const std::wstring titleText = WideText(title);
    DrawTextW(dc, titleText.c_str(), -1, &titleBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    if (!reading && !none && picture.State == PictureState::Shown && picture.Picture.Bitmap) {
        const int x = box.left + (box.right - box.left - picture.Picture.Width) / 2;
        const int y = box.top + (box.bottom - box.top - picture.Picture.Height) / 2;
        // The bitmap is selected into a DC compatible with the target and copied by BitBlt; when
        // no DC can be made, only the title and frame appear.
        UniqueDc memory(CreateCompatibleDC(dc));
        if (!memory)
            return;
        const SelectedObject selected(memory.Get(), picture.Picture.Bitmap.Get());
        BitBlt(dc, x, y, picture.Picture.Width, picture.Picture.Height, memory.Get(), 0, 0,
               SRCCOPY);
        return;
    }
    const std::wstring text = WideText(Utf8ToGbk(none      ? "无图片"
                                                 : reading ? "正在读取图片…"
                                                           : StateWord(picture.State)));
    RECT inside = box;
    DrawTextW(dc, text.c_str(), -1, &inside, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace tavo
