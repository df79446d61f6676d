// The events on their way into the outbox, and those that wait for it.
#include "upload/EventWriter.h"

#include <utility>

#include "common/GbkText.h"

namespace tavo {

// The keep value only appears in each line's text; nothing is reported when no id was dropped.
void ReportKeepDropped(UploadReports& reports, std::int32_t keep,
                       const std::vector<std::string>& dropped) {
    for (const std::string& id : dropped)
        reports.UploadError(Utf8ToGbk("上传队列已满（UploadKeep=") + DecimalText(keep) +
                            Utf8ToGbk("），最早的事件被丢弃：") + Utf8ToGbk(id));
}

EventWriter::EventWriter(Outbox& outbox, UploadReports& reports, std::int32_t keep,
                         std::function<void()> written)
    : outbox_(outbox), reports_(reports), keep_(keep), written_(std::move(written)) {}

EventQueued EventWriter::Add(std::string id, std::string json) {
    // The oldest is dropped before the new one goes in, so at most kMostWaiting wait afterwards:
    // with 10000 waiting, the next Add still leaves 10000.
    if (waiting_.size() >= kMostWaiting) {
        reports_.UploadError(Utf8ToGbk("上传事件等待写入的已满（") + DecimalText(kMostWaiting) +
                             Utf8ToGbk(" 个），最早的一个被丢弃：") +
                             Utf8ToGbk(waiting_.front().Id));
        waiting_.pop_front();
    }
    waiting_.push_back({std::move(id), std::move(json)});
    // The new event is at the back, so it is in the outbox only when the whole queue drained.
    return WriteWaiting() ? EventQueued::Written : EventQueued::Waiting;
}

void EventWriter::Retry() {
    if (!waiting_.empty())
        WriteWaiting();
}

bool EventWriter::WriteWaiting() {
    std::size_t written = 0;
    while (!waiting_.empty()) {
        const WaitingEvent& event = waiting_.front();
        std::vector<std::string> dropped;
        // A refused event stays at the front, so later ones cannot pass it; failing_ keeps
        // repeated refusals to one error line, and the first success after them gives the one
        // debug line.
        if (!outbox_.Add(event.Id, event.Json, dropped)) {
            if (!failing_)
                reports_.UploadError(Utf8ToGbk("上传事件无法写入 Log\\Outbox\\：") +
                                     Utf8ToGbk(event.Id) +
                                     Utf8ToGbk("，未写入的事件留在内存中，稍后再写"));
            failing_ = true;
            break;
        }
        waiting_.pop_front();
        ++written;
        ReportKeepDropped(reports_, keep_, dropped);
        if (failing_)
            reports_.UploadDebug(Utf8ToGbk("上传事件恢复写入 Log\\Outbox\\"));
        failing_ = false;
    }
    // The sender is told once per pass, however many events went in.
    if (written > 0 && written_)
        written_();
    return waiting_.empty();
}

void EventWriter::FlushAtExit() {
    // Nothing waiting is a silent return; otherwise there is one last pass, and whatever it leaves
    // is counted and cleared.
    if (waiting_.empty() || WriteWaiting())
        return;
    reports_.UploadError(Utf8ToGbk("上传事件无法写入 Log\\Outbox\\，") +
                         DecimalText(static_cast<long long>(waiting_.size())) +
                         Utf8ToGbk(" 个事件已丢失：") + Utf8ToGbk(waiting_.front().Id) +
                         Utf8ToGbk(" 至 ") + Utf8ToGbk(waiting_.back().Id));
    waiting_.clear();
}

} // namespace tavo
