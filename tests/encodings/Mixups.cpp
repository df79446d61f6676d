// Texts handed over in the wrong encoding. Each case is compiled on its own (MIXUP=n) and must
// not compile; CheckMixups.cmake also checks that the compiler's complaint is about the text.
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

[[maybe_unused]] void Mixup(const std::string& utf8, const GbkBytes& gbk,
                            [[maybe_unused]] TVerizCamera& camera) {
    [[maybe_unused]] GbkBytes value;
    [[maybe_unused]] TResultRecord record;
#if MIXUP == 1 // UTF-8 text into a log
    ErrorLog(utf8);
#elif MIXUP == 2  // a Chinese literal (UTF-8 source) into a log without Utf8ToGbk
    DebugLog("连接左边摄像头成功");
#elif MIXUP == 3  // UTF-8 into the settings
    IniValue("FrmMain_tavoCamera", "leftIP", value, kIniWrite);
    IniValue(utf8, "leftIP", value, kIniWrite);
#elif MIXUP == 4  // UTF-8 into an archive name
    SaveCaptureImage(nullptr, 0, "Log", utf8, kNoSuffixFlag, "", LocalTime{}, value);
#elif MIXUP == 5  // UTF-8 into the daily index
    IndexLine(record, std::string_view("左"));
#elif MIXUP == 6  // UTF-8 into the display's serial frame
    BuildCommand98Frame(utf8, 1);
#elif MIXUP == 7  // UTF-8 into a record's GBK field
    record.Plate = utf8;
#elif MIXUP == 8  // GBK where UTF-8 is expected (the event feed's fields)
    std::string feedField = gbk;
#elif MIXUP == 9  // GBK converted as if it were UTF-8
    Utf8ToGbk(gbk);
#elif MIXUP == 10 // UTF-8 joined to GBK
    ErrorLog(gbk + utf8);
#elif MIXUP == 11 // UTF-8 as the display's bare serial text
    camera.SendSerial(utf8);
#elif MIXUP == 12 && defined(_WIN32) // UTF-8 into a window's text
    HwndSetText(nullptr, utf8);
#elif MIXUP == 13 && defined(_WIN32) // UTF-8 straight to UTF-16 past the one conversion
    WideText(utf8);
#else
#error "no such case"
#endif
}

} // namespace tavo
