// The heartbeat's JSON and its poster.
#include "upload/Heartbeat.h"

#include <string_view>
#include <utility>

#include "common/GbkText.h"
#include "upload/UploadEvent.h"
#include "upload/UploadRequest.h"

namespace tavo {

namespace {

// A comma goes before each name unless the text ends with the bracket that opened the object or
// array; json must not be empty, which holds because HeartbeatJson starts it with '{'.
void AddName(std::string& json, std::string_view name) {
    if (json.back() != '{' && json.back() != '[')
        json += ',';
    json += '"';
    json += name;
    json += "\":";
}

void AddText(std::string& json, std::string_view name, std::string_view utf8) {
    AddName(json, name);
    json += '"' + JsonEscape(utf8) + '"';
}

void AddNumber(std::string& json, std::string_view name, std::int64_t value) {
    AddName(json, name);
    json += std::to_string(value);
}

} // namespace

std::string HeartbeatJson(const HeartbeatState& state) {
    std::string json = "{";
    AddText(json, "type", "heartbeat");
    AddText(json, "station", GbkToUtf8(state.Station));
    AddText(json, "version", state.Version);
    AddText(json, "time", IsoLocalTime(state.Time, state.UtcOffsetMinutes));
    AddNumber(json, "uptimeSeconds", state.UptimeSeconds);
    AddName(json, "cameras");
    json += '[';
    for (const HeartbeatCamera& camera : state.Cameras) {
        // Camera objects have no name, so AddName's comma rule is repeated here for the array's
        // elements.
        if (json.back() != '[')
            json += ',';
        json += '{';
        AddText(json, "side", camera.Side);
        AddText(json, "address", GbkToUtf8(camera.Address));
        AddName(json, "online");
        json += camera.Online ? "true" : "false";
        // Before the camera's first result the field is still written, as an empty string.
        AddText(json, "lastResultTime",
                camera.HasResult
                    ? IsoLocalTime(camera.LastResultTime, camera.LastResultUtcOffsetMinutes)
                    : std::string());
        json += '}';
    }
    json += ']';
    AddNumber(json, "outboxWaiting", state.OutboxWaiting);
    AddNumber(json, "rejected", state.Rejected);
    AddNumber(json, "indexWaiting", state.IndexWaiting);
    AddNumber(json, "freeDiskMB", state.FreeDiskMB);
    AddNumber(json, "vehicleCount", state.VehicleCount);
    AddText(json, "vehicleListVersion", state.VehicleListVersion);
    // These two are left out entirely when unset, unlike lastResultTime.
    if (state.CarsInside)
        AddNumber(json, "carsInside", *state.CarsInside);
    if (state.SpacesLeft)
        AddNumber(json, "spacesLeft", *state.SpacesLeft);
    json += '}';
    return json;
}

HeartbeatPoster::HeartbeatPoster(HttpTransport& transport, UploadReports& reports,
                                 UploadTarget target, std::string token)
    : transport_(transport), reports_(reports), target_(std::move(target)),
      token_(std::move(token)) {}

void HeartbeatPoster::Offer(HeartbeatState state) {
    const std::lock_guard lock(mutex_);
    // A state offered and not yet posted is overwritten and never sent.
    latest_ = std::move(state);
}

void HeartbeatPoster::Cancel() {
    // The flag is set before the transport is cancelled, so a Post it cuts short returns to a
    // PostLatest that already sees cancelled_ and reports nothing.
    cancelled_ = true;
    transport_.Cancel();
}

bool HeartbeatPoster::PostLatest() {
    std::optional<HeartbeatState> state;
    {
        const std::lock_guard lock(mutex_);
        // The swap empties latest_, so each state is posted at most once, and the lock is not held
        // over the network call.
        state.swap(latest_);
    }
    if (!state || cancelled_)
        return false;
    HttpRequest request;
    request.Headers.emplace_back("Content-Type", "application/json");
    if (!token_.empty())
        request.Headers.emplace_back("Authorization", "Bearer " + token_);
    request.Body = HeartbeatJson(*state);
    const HttpAnswer answer = transport_.Post(target_, request);
    if (cancelled_)
        return false; // stopping: no failure of the server's
    // Only a status from 200 to 299 counts; a 301 or a post with no answer both count as failing.
    const bool taken = answer.Answered && answer.Status >= 200 && answer.Status <= 299;
    if (!taken && !failing_) {
        // The reason is the status when the server answered (503 gives "HTTP 503"), otherwise the
        // certificate problem when one was found, otherwise the transport's failure text.
        const std::string why =
            answer.Answered ? "HTTP " + std::to_string(answer.Status)
                            : (answer.Certificate.empty() ? answer.Failure : answer.Certificate);
        reports_.UploadError(Utf8ToGbk("心跳无法送达服务器（") + Utf8ToGbk(why) +
                             Utf8ToGbk("），请检查 HeartbeatUrl"));
    } else if (taken && failing_) {
        reports_.UploadDebug(Utf8ToGbk("心跳恢复正常"));
    }
    // This is updated on every post, so lines come only when the state changes between failing and
    // working.
    failing_ = !taken;
    return taken;
}

} // namespace tavo
