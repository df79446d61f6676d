// The sender thread's loop.
#include "upload/UploadSender.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "common/GbkText.h"
#include "upload/UploadEvent.h"

namespace tavo {

// No answer is decided before any status. For example, 204 and 409 are Delivered, 503 is Retry,
// 422 is Rejected, and 302 or 418 is Misplaced.
Delivery Classify(const HttpAnswer& answer) {
    if (!answer.Answered)
        return Delivery::Retry;
    const int status = answer.Status;
    if ((status >= 200 && status <= 299) || status == 409)
        return Delivery::Delivered;
    if (status == 408 || status == 429 || (status >= 500 && status <= 599))
        return Delivery::Retry;
    if (status == 400 || status == 413 || status == 415 || status == 422)
        return Delivery::Rejected;
    // 3xx (redirects are not followed), 401, 403, 404, 405, 407, and whatever else a server
    // may say: nothing in them blames the event, so it is never given up for them.
    return Delivery::Misplaced;
}

// The longest pause is raised to at least the first. With the defaults, 1000 and 300000 ms, Next
// gives 1, 2, 4, … 256 s, and then 300 s on every call after that.
Backoff::Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
    : first_(first), longest_(std::max(first, longest)), next_(first) {}

std::chrono::milliseconds Backoff::Next() {
    const std::chrono::milliseconds pause = next_;
    next_ = std::min(next_ * 2, longest_);
    return pause;
}

void Backoff::Reset() {
    next_ = first_;
}

UploadSender::UploadSender(Outbox& outbox, HttpTransport& transport, UploadReports& reports,
                           PictureReader readPicture, SenderSettings settings)
    : outbox_(outbox), transport_(transport), reports_(reports),
      readPicture_(std::move(readPicture)), settings_(std::move(settings)),
      backoff_(settings_.FirstPause, settings_.LongestPause), worker_(Utf8ToGbk("上传线程")) {}

// Stopping here ends the thread before the members its loop uses are destroyed.
UploadSender::~UploadSender() {
    Stop();
}

bool UploadSender::Start() {
    return worker_.Start([this] { Run(); });
}

// The flag is set under the worker's lock. A Run that found the outbox empty then sees it in its
// wait predicate even if the wake came first. A Pause ignores the flag, because its predicate is
// always false.
void UploadSender::Notify() {
    {
        const auto lock = worker_.Lock();
        newEvent_ = true;
    }
    worker_.Wake();
}

void UploadSender::Stop() {
    // The stop is requested before the post is cancelled. When the cancelled Post returns,
    // Stopping() is already true, so SendOldest returns false instead of starting a backoff pause.
    worker_.RequestStop();
    transport_.Cancel();
    worker_.Join();
}

bool UploadSender::Stopping() {
    return worker_.StopRequested();
}

// While stalled, the wait ends at the earlier of the pause's end and the next alarm. The alarm
// then runs with the lock released. Because the predicate is always false, only the deadline or a
// stop ends a wait. The 1 ms floor keeps the deadline after now.
bool UploadSender::Pause(std::chrono::milliseconds pause) {
    const auto end = std::chrono::steady_clock::now() + pause;
    auto lock = worker_.Lock();
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (stalled_) {
            lock.unlock();
            AlarmWhenDue(now);
            lock.lock();
        }
        if (Stopping())
            return false;
        if (now >= end)
            return true;
        const auto until = stalled_ ? std::min(end, nextAlarm_) : end;
        if (!worker_.WaitUntil(lock, std::max(until, now + std::chrono::milliseconds(1)),
                               [] { return false; }))
            return false;
    }
}

// Minutes are truncated, so a stall of 10 min 59 s says 10. The text says whether the last event
// went to rejected or is waiting, and gives the last failure. The next alarm is then due
// AlarmEvery later.
void UploadSender::AlarmWhenDue(std::chrono::steady_clock::time_point now) {
    if (!stalled_ || now < nextAlarm_)
        return;
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(now - stalledSince_).count();
    const GbkBytes text =
        Utf8ToGbk("事件已连续 ") + DecimalText(minutes) +
        Utf8ToGbk(lastRefused_ ? " 分钟无法送达服务器，被拒绝的事件已移入 Log\\Outbox\\rejected\\（"
                               : " 分钟无法送达服务器，正在 Log\\Outbox\\ 中等待（") +
        Utf8ToGbk(lastFailure_) + Utf8ToGbk("）");
    reports_.UploadError(text);
    reports_.UploadAlarm(text);
    nextAlarm_ = now + settings_.AlarmEvery;
}

// newEvent_ is cleared before the outbox is read. An event notified after Oldest found nothing
// leaves the flag true, so the wait below returns at once. If Oldest throws, the loop logs it,
// pauses by the backoff and tries again.
void UploadSender::Run() {
    for (;;) {
        {
            const auto lock = worker_.Lock();
            if (Stopping())
                return;
            newEvent_ = false;
        }
        std::string id;
        bool waiting = false;
        if (!RunGuarded([&] { waiting = outbox_.Oldest(id); },
                        [this](const Raised& raised) {
                            reports_.UploadError(
                                Utf8ToGbk("上传线程出错：") +
                                (raised.Standard ? raised.What : GbkView("unknown exception")));
                        })) {
            if (!Pause(backoff_.Next()))
                return;
            continue;
        }
        if (!waiting) {
            auto lock = worker_.Lock();
            worker_.Wait(lock, [this] { return newEvent_; });
            continue;
        }
        if (!SendOldestGuarded(id))
            return;
    }
}

namespace {

GbkBytes EventName(const std::string& id) {
    return Utf8ToGbk(id);
}

// How a line about an event that goes aside ends, before the event's name.
GbkBytes MovedAside(bool moved) {
    return moved ? Utf8ToGbk("已移入 rejected：")
                 : Utf8ToGbk("无法移入 rejected，本次运行不再发送：");
}

// "HTTP 503" for an answer, otherwise the transport's own failure text.
std::string FailureText(const HttpAnswer& answer) {
    return answer.Answered ? "HTTP " + std::to_string(answer.Status) : answer.Failure;
}

} // namespace

// If an event throws, it goes to rejected. If even that throws, Forget drops it for this run, so
// the loop does not pick the same oldest event again and again.
bool UploadSender::SendOldestGuarded(const std::string& id) {
    bool goOn = true;
    GbkBytes what;
    if (RunGuarded([&] { goOn = SendOldest(id); },
                   [&what](const Raised& raised) {
                       what = raised.Standard ? raised.What : GbkView("unknown exception");
                   }))
        return goOn;
    // Whatever in this event made the step throw would make it throw again: the event goes
    // aside, and the thread goes on with the next.
    try {
        const bool moved = outbox_.Reject(id);
        reports_.UploadError(Utf8ToGbk("上传线程处理事件时出错（") + what +
                             (moved ? Utf8ToGbk("），已移入 rejected：")
                                    : Utf8ToGbk("），无法移入 rejected，本次运行不再发送：")) +
                             EventName(id));
    } catch (...) {
        outbox_.Forget(id);
    }
    return !Stopping();
}

bool UploadSender::SendOldest(const std::string& id) {
    std::string json;
    // A file that is too large or not plain is rejected. A file that fails to read is only
    // forgotten for this run, and it is reported only when Forget says it was still known.
    switch (outbox_.Read(id, json)) {
    case EventFile::Read:
        break;
    case EventFile::Refused:
        reports_.UploadError(Utf8ToGbk("上传事件文件大于 1 MiB 或不是普通文件，未读取，") +
                             MovedAside(outbox_.Reject(id)) + EventName(id));
        return true;
    case EventFile::Failed:
        if (outbox_.Forget(id)) // else it was dropped meanwhile, with its own line
            reports_.UploadError(Utf8ToGbk("上传事件无法读取，本次运行不再发送：") + EventName(id));
        return true;
    }
    std::string key;
    // key is the id inside the JSON, used for the headers; id is the outbox's name for the event,
    // used for every outbox call.
    if (!EventIdOf(json, key)) {
        reports_.UploadError(Utf8ToGbk("上传事件的内容无法识别，") +
                             MovedAside(outbox_.Reject(id)) + EventName(id));
        return true;
    }

    std::vector<std::string> refused;
    const HttpRequest request =
        BuildEventRequest(json, key, settings_.Token, settings_.Pictures, readPicture_, &refused);
    // One line per event for its refused paths. The other picture, if readable, is still sent.
    if (!refused.empty())
        reports_.UploadError(
            Utf8ToGbk("上传事件的图片路径不在 Log\\ 之下或经过链接，图片未发送：") + EventName(id));
    HttpAnswer answer = transport_.Post(settings_.Target, request);
    // A resend happens only when the first body actually carried a picture. Its answer replaces
    // the first, so a 201 then counts as Delivered and a second 413 as Rejected.
    if (answer.Answered && answer.Status == 413 && request.Pictures > 0 && !Stopping())
        answer = PostWithoutPictures(json, key, id);
    const Delivery delivery = Classify(answer);
    switch (delivery) {
    case Delivery::Delivered:
        // A failed remove leaves the event to be sent again at the next start, where 409 counts as
        // delivered.
        if (!outbox_.Remove(id))
            reports_.UploadError(Utf8ToGbk("已送达的上传事件无法从 Outbox 删除，下次启动会重发：") +
                                 EventName(id));
        AfterDelivery();
        return true;
    case Delivery::Rejected: {
        const auto now = std::chrono::steady_clock::now();
        if (outbox_.Reject(id))
            reports_.UploadError(Utf8ToGbk("上传事件被服务器拒绝（HTTP ") +
                                 DecimalText(answer.Status) + Utf8ToGbk("），已移入 rejected：") +
                                 EventName(id));
        else
            reports_.UploadError(Utf8ToGbk("上传事件被服务器拒绝（HTTP ") +
                                 DecimalText(answer.Status) +
                                 Utf8ToGbk("），但无法移入 rejected：") + EventName(id));
        // After a refusal the next event is tried at once, with the shortest pause. The refusal
        // still starts or extends the alarm's stall.
        backoff_.Reset();
        // A refused event is lost to the server as surely as one that never arrives.
        Stalled(now, answer, true);
        AlarmWhenDue(now);
        return true;
    }
    case Delivery::Retry:
    case Delivery::Misplaced:
        break;
    }
    // Retry and Misplaced end here without a pause when stopping; the event stays in the outbox.
    if (Stopping())
        return false; // the event waits for the next start
    return AfterFailure(answer, delivery);
}

// The error line is written once per sender, the debug line on every resend. The request is built
// as multipart with a reader that never reads, so the body holds only the marked event part and
// Pictures stays 0.
HttpAnswer UploadSender::PostWithoutPictures(const std::string& json, const std::string& key,
                                             const std::string& id) {
    if (!tooLargeSaid_) {
        reports_.UploadError(
            Utf8ToGbk("服务器以 HTTP 413 拒收带图片的事件（请求过大，多为代理的请求大小上限），"
                      "此类事件改为不带图片发送：") +
            EventName(id));
        tooLargeSaid_ = true;
    }
    reports_.UploadDebug(Utf8ToGbk("上传事件带图片过大（HTTP 413），不带图片重发：") +
                         EventName(id));
    // The same event, marked, as a form of the event part alone: as a receiver sees an event
    // whose pictures were not archived.
    const PictureReader none = [](GbkView, Bytes&) { return PictureRead::Unreadable; };
    const HttpRequest bare = BuildEventRequest(WithPicturesOmitted(json, kPicturesTooLarge), key,
                                               settings_.Token, true, none);
    return transport_.Post(settings_.Target, bare);
}

// stalledSince_ and the first alarm are set only when a stretch begins. A stretch starting at time
// t alarms first at t + AlarmAfter, however many failures follow.
void UploadSender::Stalled(std::chrono::steady_clock::time_point now, const HttpAnswer& answer,
                           bool refused) {
    lastFailure_ = FailureText(answer);
    lastRefused_ = refused;
    if (!stalled_) {
        stalledSince_ = now;
        nextAlarm_ = now + settings_.AlarmAfter;
    }
    stalled_ = true;
}

// Clearing errorSaid_ means a misplaced-answer or certificate problem that comes back later is
// reported again.
void UploadSender::AfterDelivery() {
    if (failing_)
        reports_.UploadDebug(Utf8ToGbk("事件上传恢复正常"));
    failing_ = false;
    stalled_ = false;
    errorSaid_ = false;
    backoff_.Reset();
}

// The debug line is written only on the first failure of a stretch, and only for Retry. The
// misplaced line and the certificate line share errorSaid_, so at most one of them is written per
// stretch.
bool UploadSender::AfterFailure(const HttpAnswer& answer, Delivery delivery) {
    const auto now = std::chrono::steady_clock::now();
    Stalled(now, answer, false);
    if (!failing_ && delivery == Delivery::Retry)
        reports_.UploadDebug(Utf8ToGbk("事件上传失败，稍后重试：") + Utf8ToGbk(lastFailure_));
    failing_ = true;
    if (delivery == Delivery::Misplaced && !errorSaid_) {
        reports_.UploadError(Utf8ToGbk("服务器不接收事件（") + Utf8ToGbk(lastFailure_) +
                             Utf8ToGbk("），请检查 UploadUrl 和 UploadToken；事件保留在 "
                                       "Log\\Outbox\\，稍后重试"));
        errorSaid_ = true;
    }
    if (!answer.Certificate.empty() && !errorSaid_) {
        reports_.UploadError(Utf8ToGbk("服务器的证书不被接受（") + Utf8ToGbk(answer.Certificate) +
                             Utf8ToGbk("），事件不发送；事件保留在 Log\\Outbox\\，稍后重试"));
        errorSaid_ = true;
    }
    return Pause(backoff_.Next());
}

} // namespace tavo
