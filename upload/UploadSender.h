// The sender thread: posts the outbox's oldest event, again and again until the outbox is empty,
// and then waits for the next. What becomes of the event depends on whose fault the answer says a
// failure is (Classify): delivered events are removed, refused ones move to rejected\ with an
// error line, and every other event is kept and tried again after a pause that starts at one
// second and doubles up to five minutes. The debug log hears when delivery starts failing and
// when it works again, not of every retry; an answer that says the server or the settings are
// wrong, and a server certificate that is not accepted, are one error line when they start. When
// no event has been delivered for ten minutes while events failed or were refused, the error log
// and the operator (UploadAlarm) hear of it, then at most once an hour.
//
// An event refused with 413 while it carries pictures is posted once more at once without them,
// marked "picturesOmitted": "too large" (a proxy's body limit is the usual cause), and is then
// delivered, refused or kept on that answer.
//
// The thread's body is guarded: an exception while an event is handled is one error line, that
// event moves to rejected\, and the thread goes on with the next one.
//
// The thread uses only the outbox, the transport and the reports: never the camera library, never
// the window.
#pragma once

#include <chrono>
#include <string>

#include "common/BackgroundWorker.h"
#include "common/Bytes.h"
#include "upload/HttpTransport.h"
#include "upload/Outbox.h"
#include "upload/UploadRequest.h"
#include "upload/UploadUrl.h"

namespace tavo {

// What becomes of an event after an answer (or none).
enum class Delivery {
    Delivered, // 2xx, or 409 (the server has that id already)
    Retry,     // no answer, 408, 429 or 5xx: the server may take it later
    Misplaced, // 3xx, 401, 403, 404, 405, 407 and any answer not named here: the server or the
               // settings are wrong, not the event, so it is kept and tried again
    Rejected,  // 400, 413, 415, 422: the event itself is refused, and will be by that server
               // (413 with pictures: see UploadSender)
};
Delivery Classify(const HttpAnswer& answer);

// The pauses between attempts: `first`, then twice the last one, never more than `longest`.
class Backoff {
public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // The pause before the next attempt; each call doubles the one after it.
    std::chrono::milliseconds Next();
    // Delivery worked: the next pause is `first` again.
    void Reset();

private:
    std::chrono::milliseconds first_;
    std::chrono::milliseconds longest_;
    std::chrono::milliseconds next_;
};

// Where the sender's log lines go. Called from the sender's thread (and, for the feed's own lines,
// from the window thread): an implementation hands them on safely.
class UploadReports {
public:
    virtual ~UploadReports() = default;
    virtual void UploadError(const GbkBytes& gbkLine) = 0;
    virtual void UploadDebug(const GbkBytes& gbkLine) = 0;
    // Delivery has failed for a long time: the operator should be told (GBK text). The error
    // line is written separately through UploadError.
    virtual void UploadAlarm(const GbkBytes& gbkText) = 0;
};

struct SenderSettings {
    UploadTarget Target;
    std::string Token; // header-safe; empty for none
    bool Pictures = false;
    std::chrono::milliseconds FirstPause{1000};
    std::chrono::milliseconds LongestPause{300000};
    // How long delivery fails without a break before the alarm, and the least time between two
    // alarms of one stretch of failures (tests shorten them).
    std::chrono::milliseconds AlarmAfter{std::chrono::minutes(10)};
    std::chrono::milliseconds AlarmEvery{std::chrono::hours(1)};
};

class UploadSender {
public:
    // The outbox, transport and reports outlive the sender.
    UploadSender(Outbox& outbox, HttpTransport& transport, UploadReports& reports,
                 PictureReader readPicture, SenderSettings settings);
    ~UploadSender();
    UploadSender(const UploadSender&) = delete;
    UploadSender& operator=(const UploadSender&) = delete;

    // Starts the thread; it begins with the events already waiting. False when it could not be
    // started (one error-log line); the events wait in the outbox.
    bool Start();
    // A new event waits. Never cuts a pause after a failure short.
    void Notify();
    // Cancels a post under way and waits for the thread: returns as soon as the transport gives
    // up. The event being posted stays in the outbox, unless its answer arrived first. Harmless
    // when not started or already stopped.
    void Stop();

private:
    void Run();
    // One attempt at the oldest event; false when the thread should stop.
    bool SendOldest(const std::string& id);
    // SendOldest with an exception turned into an error line and the event rejected.
    bool SendOldestGuarded(const std::string& id);
    // After an attempt that did not deliver: the lines and the pause; false when stopped.
    bool AfterFailure(const HttpAnswer& answer, Delivery delivery);
    // Delivery worked (again).
    void AfterDelivery();
    // The event was refused with 413 for its size: posts it once more without its pictures.
    HttpAnswer PostWithoutPictures(const std::string& json, const std::string& key,
                                   const std::string& id);
    // An attempt failed or its event was refused: the stretch without delivery that the alarm
    // watches begins, or goes on.
    void Stalled(std::chrono::steady_clock::time_point now, const HttpAnswer& answer, bool refused);
    // Waits for the pause or for Stop, raising the alarm when it falls due meanwhile; false
    // when stopped.
    bool Pause(std::chrono::milliseconds pause);
    // The alarm, when delivery has been failing long enough and it is due.
    void AlarmWhenDue(std::chrono::steady_clock::time_point now);
    bool Stopping();

    Outbox& outbox_;
    HttpTransport& transport_;
    UploadReports& reports_;
    const PictureReader readPicture_;
    const SenderSettings settings_;
    Backoff backoff_;
    // The sender's thread only: the stretch of failures under way (for the debug lines), and the
    // stretch without delivery, of failures or refusals (for the alarm).
    bool failing_ = false;
    bool errorSaid_ = false; // the error line of a misplaced answer or certificate is written
    bool stalled_ = false;
    bool lastRefused_ = false; // the last attempt's event was refused
    std::chrono::steady_clock::time_point stalledSince_;
    std::chrono::steady_clock::time_point nextAlarm_;
    std::string lastFailure_;
    bool tooLargeSaid_ = false; // the error line of the first 413 with pictures is written

    // Under the worker's lock.
    bool newEvent_ = false;
    BackgroundWorker worker_;
};

} // namespace tavo
