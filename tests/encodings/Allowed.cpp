// Every way a text may cross from one encoding to another: this file must compile. It keeps the
// mix-up checks honest: a case there fails because of its mix-up, not because of the set-up.
#include <string>

#include "camera/UnitVerizCamera.h"
#include "common/Bytes.h"
#include "common/GbkText.h"
#include "common/tavoLogUnit.h"
#include "protocol/DisplayFrames.h"
#include "records/CaptureArchive.h"
#include "records/RecognitionIndex.h"
#include "records/ResultRecord.h"
#include "records/UMyUtils.h"
#ifdef _WIN32
#include "app/WinText.h"
#endif

namespace tavo {

void Allowed(const std::string& utf8, std::string_view fileBytes, TVerizCamera& camera) {
    ErrorLog("ASCII is the same in both");
    ErrorLog(Utf8ToGbk("车牌"));
    ErrorLog(Utf8ToGbk(utf8));
    DebugLog(AsGbk(fileBytes));
    GbkBytes value;
    IniValue("FrmMain_tavoCamera", "leftIP", value, kIniRead);
    GbkBytes written;
    SaveCaptureImage(nullptr, 0, "Log", Utf8ToGbk("闽A"), kNoSuffixFlag, "", LocalTime{}, written);
    TResultRecord record;
    record.Plate = Utf8ToGbk("闽AR2346");
    const GbkBytes line = IndexLine(record, Utf8ToGbk("左"));
    const Bytes frame = BuildCommand48Frame(record.Plate, 1);
    camera.SendSerial(record.Plate);
    const std::string forTheFeed = GbkToUtf8(record.Plate);
    const std::u16string forTheWindow = GbkToUtf16(line);
    const std::string_view toAFile = line.bytes();
    (void)frame;
    (void)forTheFeed;
    (void)forTheWindow;
    (void)toAFile;
#ifdef _WIN32
    HwndSetText(nullptr, Utf8ToGbk("车牌"));
    const std::wstring wide = WideText(record.Plate);
    (void)wide;
#endif
}

} // namespace tavo
