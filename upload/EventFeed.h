// The event feed as the station runs it: switched on at start by the UploadUrl setting, it writes
// each event to the outbox on the window thread (an event the outbox cannot take now waits in
// memory, in order) and has the sender thread deliver it. Nothing of the network ever runs on the
// caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/Bytes.h"
#include "upload/EventWriter.h"
#include "upload/HttpTransport.h"
#include "upload/Outbox.h"
#include "upload/UploadEvent.h"
#include "upload/UploadRequest.h"
#include "upload/UploadSender.h"

namespace tavo {

// The settings of the feed, as the [STATION] section gives them.
struct FeedSettings {
    GbkBytes Url;   // empty: the feed stays off
    GbkBytes Token; // empty: no Authorization header
    bool Pictures = false;
    std::int32_t Keep = 10000;
    // The pauses after failures (tests shorten them).
    std::chrono::milliseconds FirstPause{1000};
    std::chrono::milliseconds LongestPause{300000};
    // How long delivery fails before the alarm, and the least time between alarms.
    std::chrono::milliseconds AlarmAfter{std::chrono::minutes(10)};
    std::chrono::milliseconds AlarmEvery{std::chrono::hours(1)};
};

class EventFeed {
public:
    // The reports outlive the feed.
    explicit EventFeed(UploadReports& reports);
    ~EventFeed();
    EventFeed(const EventFeed&) = delete;
    EventFeed& operator=(const EventFeed&) = delete;

    // Switches the feed on: takes the URL and token apart, opens the outbox in `outboxFolder` and
    // starts the sender with the transport (made only when needed). False, with the feed off,
    // when the URL is empty (no report), or when the URL or token cannot be used or the outbox
    // cannot be opened (one error line each). Each temporary file that a cut-short write left in
    // the outbox and that was deleted is one debug line; each name in the outbox that does not
    // convert to UTF-8 is one error line, and the feed runs without it. A sender thread that
    // cannot be started is one error-log line; the feed stays on, and its events wait in the
    // outbox.
    bool Start(const FeedSettings& settings, const std::filesystem::path& outboxFolder,
               const std::function<std::unique_ptr<HttpTransport>()>& makeTransport,
               PictureReader readPicture);

    bool On() const { return sender_ != nullptr; }

    // Window thread: puts the event, under the id it carries (the recognition's), in the outbox
    // for the sender, after the events that wait in memory. Written when it is in the outbox;
    // Waiting when the outbox cannot take it now (it is written before any newer event, at the
    // next Add, Retry or Stop); NotQueued when the feed is off, or for an event without an id
    // (one error line). Writing that starts to fail is one error line, each older event dropped
    // to keep at most UploadKeep in the outbox or EventWriter::kMostWaiting in memory one more.
    EventQueued Add(UploadEvent event);
    // Window thread: likewise an event whose JSON is made already (the booth's), under its id.
    // An event of that id waiting in the outbox already (queued again after a power cut) is
    // Written, as it is.
    EventQueued AddJson(std::string id, std::string json);

    // Window thread: writes the events that wait in memory, as far as the outbox takes them now.
    void Retry();

    // Events waiting in memory for the outbox.
    std::size_t WaitingEvents() const { return writer_ ? writer_->WaitingEvents() : 0; }

    // Window thread: the events not yet delivered (in the outbox and waiting in memory), and
    // those in rejected\ (a look at the folder). 0 when the feed is off.
    std::size_t Undelivered() const;
    std::size_t Rejected() const;

    // Window thread: one more try for the events waiting in memory (those the outbox still
    // refuses are lost, one error line), then stops the sender, within one cancelled post.
    // Events in the outbox stay there for the next start.
    void Stop();

private:
    UploadReports& reports_;
    std::int32_t keep_ = 0;
    std::unique_ptr<Outbox> outbox_;
    std::unique_ptr<EventWriter> writer_;
    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<UploadSender> sender_;
};

} // namespace tavo
