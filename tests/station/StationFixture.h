// Test fixture of the station: the camera link's fixture (a fresh program folder, a fixed clock,
// the recording fake library, a recording poster) with a fake platform whose timers are written
// into the library's call list, so that one list shows the start and the stop in their order, and
// whose transports record what they are asked and never answer.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../camera/CameraFixture.h"
#include "station/Station.h"
#include "station/StationPlatform.h"

namespace tavo::test {

// What the fake transports were asked, shared by every transport the platform made.
struct TransportLog {
    std::mutex Lock;
    std::vector<std::string> PostBodies;
    int Gets = 0;
};

class FakePlatform final : public StationPlatform {
public:
    // The timers it starts: "timer 2 on" / "timer 2 off" in the library's call list.
    bool StartTimer(StationTimer timer, std::chrono::milliseconds interval) override;
    void StopTimer(StationTimer timer) override;
    void Post(StationMessage message) override;
    GbkBytes ComputerName() const override { return GbkBytes(GbkView("GATE-7")); }
    std::unique_ptr<HttpTransport> MakeTransport() const override;

    std::vector<StationMessage> Posted();
    std::shared_ptr<TransportLog> Transports = std::make_shared<TransportLog>();
    // False: every timer fails to start.
    bool TimersStart = true;
    // The running timers and their intervals in milliseconds.
    std::vector<std::pair<StationTimer, long long>> Running;

private:
    std::mutex lock_;
    std::vector<StationMessage> posted_;
};

class StationTest : public CameraTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // bin\FormLayout.ini with the [STATION] lines given (UTF-8 source text, CRLF added).
    void WriteSettings(const std::vector<std::string>& lines);
    // bin\Vehicles.csv with the header and the vehicles' lines given (UTF-8 source text).
    void WriteList(const std::vector<std::string>& vehicles);

    // The window's step: both cameras opened into their panels (handles 7 and 8); the cameras
    // opened, as the window hands them to Run.
    std::vector<WatchedCamera> OpenCameras();
    // Prepare, the window's step and Run, as the main window's creation step makes them.
    void StartStation();

    // The library's callback for the camera (3 or 13) of the cameras opened last, with the plate
    // (UTF-8), as the library makes it; the message it posted is taken as the window thread would.
    void Deliver(int camera, const char* plateUtf8);
    StationShown HandlePosted();

    // The library's and the platform's calls since the start, in order.
    static std::vector<std::string> Calls();
    static GbkBytes DebugLogText();
    // The lines of today's index, the header first.
    std::vector<GbkBytes> IndexLines() const;
    // The events waiting in the outbox.
    std::size_t OutboxEvents() const;
    // The events waiting in the outbox by their ids, each its fields (UTF-8).
    std::map<std::string, std::map<std::string, std::string>> OutboxEventFields() const;

    // The UTC clock the callback's ids and the car park's minutes are read from, in milliseconds
    // since 1970 (the local clock stays at 2024-03-05 14:07:09).
    static void SetUtcMilliseconds(std::int64_t utcMilliseconds);

    static constexpr std::uintptr_t kMainWindow = 0x4242;
    FakePlatform platform_;
    std::unique_ptr<Station> station_ = std::make_unique<Station>();
    std::size_t takenPosts_ = 0;
};

} // namespace tavo::test
