// The vehicle list's conditional GET and its failure bookkeeping.
#include "upload/VehicleListFetch.h"

#include <utility>
#include <vector>

#include "common/GbkText.h"
#include "upload/UploadRequest.h"

namespace tavo {

namespace {

// A named certificate problem is preferred over the transport's general failure text, and either
// is turned into GBK for the report lines.
GbkBytes WhyNotAnswered(const HttpAnswer& answer) {
    return Utf8ToGbk(answer.Certificate.empty() ? answer.Failure : answer.Certificate);
}

} // namespace

VehicleListFetch::VehicleListFetch(HttpTransport& transport, UploadReports& reports,
                                   VehicleListFetchSettings settings, TakeList take)
    : transport_(transport), reports_(reports), settings_(std::move(settings)),
      take_(std::move(take)) {}

// The flag is set before the transport is cancelled. A GET that Cancel ends is therefore seen as
// cancelled by the check after the GET, and it returns Failed with no line and no failure
// bookkeeping.
void VehicleListFetch::Cancel() {
    cancelled_ = true;
    transport_.Cancel();
}

// If-None-Match goes out only when an ETag is kept. The first GET, and any after an unusable ETag,
// is unconditional.
ListCheck VehicleListFetch::Check(std::chrono::steady_clock::time_point now) {
    if (cancelled_)
        return ListCheck::Failed;
    std::vector<std::pair<std::string, std::string>> headers;
    if (!etag_.empty())
        headers.emplace_back("If-None-Match", etag_);
    if (!settings_.Token.empty())
        headers.emplace_back("Authorization", "Bearer " + settings_.Token);
    const HttpResponse response = transport_.Get(settings_.Target, headers, settings_.BodyLimit);
    if (cancelled_)
        return ListCheck::Failed; // stopping: no failure of the server's
    GbkBytes why;
    ListCheck result = ListCheck::Failed;
    if (!response.Answer.Answered) {
        why = WhyNotAnswered(response.Answer);
    } else if (response.Answer.Status == 304 && !etag_.empty()) {
        result = ListCheck::Unchanged;
    } else if (response.Answer.Status != 200) {
        why = Utf8ToGbk("HTTP ") + DecimalText(response.Answer.Status);
    } else if (response.ContentLength && *response.ContentLength != response.Body.size()) {
        // A body cut short (or run on) is never taken for a whole list.
        why = Utf8ToGbk("收到 ") + DecimalText(static_cast<long long>(response.Body.size())) +
              Utf8ToGbk(" 字节，与 Content-Length ") +
              DecimalText(static_cast<long long>(*response.ContentLength)) + Utf8ToGbk(" 不符");
    } else if (GbkBytes notAList; !take_(response.Body, notAList)) {
        why = Utf8ToGbk("内容不是车辆名单：") + notAList;
        // A refused body is told once: again only when the server sends another.
        const std::size_t refused = std::hash<std::string>{}(response.Body);
        // While already failing, a refused body is reported only when its hash differs from the
        // last refused one. A first refusal is reported by Failing instead, since it starts the
        // failure.
        if (failing_ && refusedBody_ != refused)
            reports_.UploadError(Utf8ToGbk("车辆名单无法从服务器获取（") + why +
                                 Utf8ToGbk("），继续使用现有名单"));
        refusedBody_ = refused;
    } else {
        // An ETag that could not stand in a header is not sent back: the next GET is whole.
        etag_ = IsHeaderSafe(response.ETag) ? response.ETag : std::string();
        result = ListCheck::Taken;
    }
    // Every Failed result goes through Failing, including refused bodies, so the alarm clock keeps
    // running. Any success ends the failure with one debug line and forgets the refused hash, so
    // the same body refused later is reported again.
    if (result == ListCheck::Failed) {
        Failing(now, why);
    } else if (failing_) {
        reports_.UploadDebug(Utf8ToGbk("车辆名单从服务器获取恢复正常"));
        failing_ = false;
        refusedBody_.reset();
    }
    return result;
}

// The first failure records its start, schedules the alarm AlarmAfter later and writes one error
// line. Later failures stay silent until `nextAlarm_`. Then the error and the alarm carry the
// whole minutes since the start, and the next alarm is AlarmEvery away. For example, failing since
// 10:00 and checked at 11:00:30 reports 60 minutes and next alarms a day later.
void VehicleListFetch::Failing(std::chrono::steady_clock::time_point now, const GbkBytes& why) {
    if (!failing_) {
        failing_ = true;
        failingSince_ = now;
        nextAlarm_ = now + settings_.AlarmAfter;
        reports_.UploadError(Utf8ToGbk("车辆名单无法从服务器获取（") + why +
                             Utf8ToGbk("），继续使用现有名单"));
    }
    if (now < nextAlarm_)
        return;
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(now - failingSince_).count();
    const GbkBytes text = Utf8ToGbk("车辆名单已连续 ") + DecimalText(minutes) +
                          Utf8ToGbk(" 分钟无法从服务器获取，继续使用现有名单（") + why +
                          Utf8ToGbk("）");
    reports_.UploadError(text);
    reports_.UploadAlarm(text);
    nextAlarm_ = now + settings_.AlarmEvery;
}

} // namespace tavo
