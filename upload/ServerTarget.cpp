// Taking a server URL key and the token apart.
#include "upload/ServerTarget.h"

#include <utility>

#include "common/GbkText.h"
#include "upload/UploadRequest.h"

namespace tavo {

bool ReadServerTarget(GbkView key, GbkView url, GbkView token, GbkView consequence,
                      UploadReports& reports, UploadTarget& target, std::string& headerToken) {
    if (url.empty())
        return false;
    UploadTarget parsed;
    if (!ParseUploadUrl(url, parsed)) {
        reports.UploadError(Utf8ToGbk("设置 [STATION] ") + key + Utf8ToGbk(" 无法解析：") + url +
                            consequence);
        return false;
    }
    if (!IsHeaderSafe(token.bytes())) {
        reports.UploadError(Utf8ToGbk("设置 [STATION] UploadToken 含有不可见或非 ASCII 字符") +
                            consequence);
        return false;
    }
    target = std::move(parsed);
    // Printable ASCII, as checked: the same text in UTF-8.
    headerToken = GbkToUtf8(token);
    return true;
}

} // namespace tavo
