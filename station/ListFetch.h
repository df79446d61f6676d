// The vehicle list from the site's server ([STATION] VehicleListUrl, with VehicleList=1): a thread
// of its own with its own transport from the platform checks the list at start and then every
// VehicleListSeconds, with the last ETag as If-None-Match. While the key is set the list in use is
// the server's: the first 200 replaces whatever list the station had (bin\Vehicles.csv before it
// kept as Vehicles.bak), each later 200 with a new list replaces it again, and the file is only
// the copy for a start without the server. The file's watch does not run then; a hand edit of the
// file is not read, and is put back to the server's version at the next check (one debug line).
// A failure keeps the list in use; failing is one error line when it starts, one debug line when
// it ends, and after an hour one alarm (then at most once a day), which the window thread shows
// as a balloon on StationMessage::ListAlarm. The thread never calls the camera library, never
// touches the window and writes through the logs.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/BackgroundWorker.h"
#include "common/Bytes.h"
#include "common/GbkText.h"
#include "records/StationSettings.h"
#include "station/ListInUse.h"
#include "station/StationPlatform.h"
#include "upload/HttpTransport.h"
#include "upload/UploadSender.h"
#include "upload/VehicleListFetch.h"

namespace tavo {

class ListFetch final : public UploadReports {
public:
    ListFetch() = default;
    ~ListFetch() override;
    ListFetch(const ListFetch&) = delete;
    ListFetch& operator=(const ListFetch&) = delete;

    // Window thread, before the vehicle list starts: true when the list will come from the server
    // (VehicleListUrl set and usable, and VehicleList=1). An URL or token that cannot be used, or
    // the URL without VehicleList=1, is one error line, and false.
    bool Configure(const StationSettings& settings);
    // Window thread: after a Configure that said true, starts the thread, whose first check comes
    // at once. A long failure posts StationMessage::ListAlarm through `platform`, which gives the
    // transport too.
    void Start(ListInUse& vehicles, StationPlatform& platform);
    bool On() const { return fetch_ != nullptr; }
    // Window thread: ends the thread, a check under way cancelled. A second call does nothing.
    void Stop();

    // Any thread: the ETag of the list in use from the server; empty before one, or when the
    // server gives none.
    std::string ETag() const;
    // Any thread: when a check last found the list in use to be the server's (a new list taken,
    // or the same one confirmed), as "yyyy-mm-dd hh:nn:ss"; empty before the first.
    GbkBytes LastUpdate() const;
    // The text of the last alarm (GBK), for the balloon.
    GbkBytes AlarmText() const;

    void UploadError(const GbkBytes& gbkLine) override;
    void UploadDebug(const GbkBytes& gbkLine) override;
    void UploadAlarm(const GbkBytes& gbkText) override;

private:
    void Run();
    // The body of a 200: parsed as the file is, put in use and written (fetch's thread).
    bool Take(const std::string& body, GbkBytes& why);
    // The file is put back to the server's list when it was changed by hand (fetch's thread).
    void PutBackFile();

    bool configured_ = false;
    VehicleListFetchSettings settings_;
    std::chrono::seconds interval_{300};
    ListInUse* vehicles_ = nullptr;
    StationPlatform* platform_ = nullptr;
    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<VehicleListFetch> fetch_;
    // The fetch's thread only: the last body taken, and the file's text written for it.
    std::string lastBody_;
    Bytes written_;
    mutable std::mutex mutex_; // guards what follows
    std::string etag_;
    GbkBytes lastUpdate_;
    GbkBytes alarmText_;
    BackgroundWorker worker_{Utf8ToGbk("车辆名单获取线程")};
};

// The time bin\Vehicles.csv was last written, local time "yyyy-mm-ddThh:nn:ss"; empty when it
// cannot be told. The heartbeat's list version when no ETag is known.
std::string VehicleFileTimeText();

} // namespace tavo
