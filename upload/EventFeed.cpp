// The event feed: settings, outbox and sender put together.
#include "upload/EventFeed.h"

#include <string>
#include <utility>

#include "common/GbkText.h"

namespace tavo {

EventFeed::EventFeed(UploadReports& reports) : reports_(reports) {}

// Stop gives the events waiting in memory their last write before the sender ends; the members are
// then destroyed in reverse order, so sender_ goes before the transport_ and outbox_ it was given
// by reference.
EventFeed::~EventFeed() {
    Stop();
}

bool EventFeed::Start(const FeedSettings& settings, const std::filesystem::path& outboxFolder,
                      const std::function<std::unique_ptr<HttpTransport>()>& makeTransport,
                      PictureReader readPicture) {
    if (settings.Url.empty())
        return false;
    SenderSettings sender;
    if (!ParseUploadUrl(settings.Url, sender.Target)) {
        reports_.UploadError(Utf8ToGbk("设置 [STATION] UploadUrl 无法解析：") + settings.Url +
                             Utf8ToGbk("，事件不上传"));
        return false;
    }
    if (!IsHeaderSafe(settings.Token.bytes())) {
        reports_.UploadError(
            Utf8ToGbk("设置 [STATION] UploadToken 含有不可见或非 ASCII 字符，事件不上传"));
        return false;
    }
    // Printable ASCII, as checked: the same text in UTF-8.
    sender.Token = GbkToUtf8(settings.Token);
    sender.Pictures = settings.Pictures;
    sender.FirstPause = settings.FirstPause;
    sender.LongestPause = settings.LongestPause;
    sender.AlarmAfter = settings.AlarmAfter;
    sender.AlarmEvery = settings.AlarmEvery;

    auto outbox = std::make_unique<Outbox>(outboxFolder, static_cast<std::size_t>(settings.Keep));
    std::vector<std::string> dropped;
    OutboxFindings findings;
    // The outbox stays in a local variable until it opens, so on a failure outbox_ stays null and
    // Undelivered and Rejected still answer 0.
    if (!outbox->Open(dropped, findings)) {
        reports_.UploadError(Utf8ToGbk("上传队列 Log\\Outbox\\ 无法打开，事件不上传"));
        return false;
    }
    for (const std::string& name : findings.Deleted)
        reports_.UploadDebug(Utf8ToGbk("上传队列中不完整或重复的临时文件已删除：") +
                             Utf8ToGbk(name));
    for (const std::string& name : findings.Unconvertible)
        reports_.UploadError(Utf8ToGbk("上传队列中的文件名无法转换，已跳过：") + Utf8ToGbk(name));
    // outbox_ and transport_ are set before the sender and the writer are built on references to
    // them; the ids that Open dropped to keep within Keep are reported here, one line each.
    keep_ = settings.Keep;
    outbox_ = std::move(outbox);
    ReportKeepDropped(reports_, keep_, dropped);
    transport_ = makeTransport();
    sender_ = std::make_unique<UploadSender>(*outbox_, *transport_, reports_,
                                             std::move(readPicture), std::move(sender));
    // The writer wakes the sender through this callback after each write pass that put at least
    // one event in the outbox.
    writer_ = std::make_unique<EventWriter>(*outbox_, reports_, keep_,
                                            [sender = sender_.get()] { sender->Notify(); });
    // A sender that cannot start is one error line; the feed stays on and its events wait in
    // the outbox for the next start.
    sender_->Start();
    return true;
}

EventQueued EventFeed::Add(UploadEvent event) {
    if (!On())
        return EventQueued::NotQueued;
    if (event.Id.empty()) {
        reports_.UploadError(Utf8ToGbk("上传事件没有编号，未写入 Log\\Outbox\\"));
        return EventQueued::NotQueued;
    }
    // The JSON is made from the whole event before its id is moved out to the writer.
    std::string json = EventJson(event);
    return writer_->Add(std::move(event.Id), std::move(json));
}

EventQueued EventFeed::AddJson(std::string id, std::string json) {
    if (!On())
        return EventQueued::NotQueued;
    if (id.empty()) {
        reports_.UploadError(Utf8ToGbk("上传事件没有编号，未写入 Log\\Outbox\\"));
        return EventQueued::NotQueued;
    }
    // Only AddJson looks in the outbox first, so an id queued again is not written twice; Add
    // always goes to the writer.
    if (outbox_->Holds(id))
        return EventQueued::Written;
    return writer_->Add(std::move(id), std::move(json));
}

void EventFeed::Retry() {
    if (writer_)
        writer_->Retry();
}

std::size_t EventFeed::Undelivered() const {
    // Outbox files plus memory: with 3 files waiting and 2 events held by the writer, the answer
    // is 5.
    return outbox_ ? outbox_->Waiting() + WaitingEvents() : 0;
}

std::size_t EventFeed::Rejected() const {
    return outbox_ ? outbox_->RejectedCount() : 0;
}

void EventFeed::Stop() {
    // Flushing first lets the writer's callback still reach a running sender for whatever this
    // last try writes.
    if (writer_)
        writer_->FlushAtExit();
    if (sender_)
        sender_->Stop();
}

} // namespace tavo
