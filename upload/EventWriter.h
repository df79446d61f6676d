// The events on their way into the outbox, on the window thread. An event the outbox cannot take
// now (a full drive, the folder gone) waits in memory, after those already waiting, and goes to
// the outbox before any newer event: at the next event, at each retry and at the stop. So an
// event is never lost because one write failed, and the outbox keeps the order in which the
// results arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "upload/Outbox.h"
#include "upload/UploadSender.h"

namespace tavo {

// What became of an event handed to the feed.
enum class EventQueued {
    Written,   // in the outbox, for the sender
    Waiting,   // the outbox cannot take it now: it waits in memory, in order, and is written
               // before any newer event (lost only past the bound of waiting events, or when
               // the outbox still refuses it at the stop; each loss is an error line)
    NotQueued, // the feed is off, or the event has no id: it will not reach the server
};

// One error line for each event the outbox dropped to keep at most `keep` waiting.
void ReportKeepDropped(UploadReports& reports, std::int32_t keep,
                       const std::vector<std::string>& dropped);

class EventWriter {
public:
    // Events that may wait in memory, as many as the daily index's lines; past that the oldest
    // waiting event is dropped.
    static constexpr std::size_t kMostWaiting = 10000;

    // The outbox and the reports outlive the writer. `written` is called after events went into
    // the outbox (to tell the sender); `keep` is the outbox's own bound, for its lines.
    EventWriter(Outbox& outbox, UploadReports& reports, std::int32_t keep,
                std::function<void()> written);
    EventWriter(const EventWriter&) = delete;
    EventWriter& operator=(const EventWriter&) = delete;

    // The event (id: printable ASCII fit for a file name) goes to the outbox after the events
    // that wait. One error line when writing starts to fail, one debug line when it works again,
    // one error line for each event dropped because too many wait. Written when this event is in
    // the outbox now, Waiting otherwise.
    EventQueued Add(std::string id, std::string json);
    // Writes the waiting events, as far as the outbox takes them now.
    void Retry();
    // At the stop: one more try; the events that still wait are lost, and one error line says
    // how many, with the first and the last id.
    void FlushAtExit();

    std::size_t WaitingEvents() const { return waiting_.size(); }

private:
    struct WaitingEvent {
        std::string Id;
        std::string Json;
    };
    // Writes the waiting events, oldest first; stops at the first the outbox refuses. True when
    // none waits any more.
    bool WriteWaiting();

    Outbox& outbox_;
    UploadReports& reports_;
    const std::int32_t keep_;
    const std::function<void()> written_;
    std::deque<WaitingEvent> waiting_;
    bool failing_ = false;
};

} // namespace tavo
