// The car park on the window thread (with [STATION] Parking=1): it owns the cars inside that the
// cameras' callbacks read, the store of the stays, and the index lines that wait for their stays.
//
// The callback decides each read at a gate with the cars inside it takes from the holder and
// speaks it; its result carries the decision (GateDecision) here, and Apply records exactly that:
// the stay the read opened or closed, the next cars inside (built whole, replaced in the holder),
// the store's write queued, and the record's car park columns. A repeat and a result handled again
// change nothing. Every read that was decided counts, also a result dropped or handled while its
// camera was offline: the camera has spoken already.
//
// It owns too what the booth gives the callbacks: the 储值车's balances an exit's fee is paid from
// (PublishBalances) and the exits the guard has settled (MarkSettled), each an immutable value
// replaced whole, as the cars inside are; the amounts an exit paid from a balance are the
// record's, as the callback decided and spoke them.
//
// A recognition's index line waits here, in order, until the store has committed its stay
// (ParkingStore's tickets), so an index line always has its stay; at most as many as the index
// keeps waiting (past that the oldest goes to the index at once, with an error-log line).
//
// Start opens the store and reads the open stays back, before the cameras open; Stop, after the
// cameras are closed and their results recorded, drains the store and hands the lines still
// waiting to the index, before the index stops. A database that cannot be opened is one
// error-log line (the store's) and a balloon: the car park runs without a store for the run (the
// stays in memory; the index and the events lose nothing), and the file is never written.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "camera/CameraSet.h"
#include "common/Bytes.h"
#include "parking/CarsInside.h"
#include "parking/ParkingRules.h"
#include "parking/ParkingSettings.h"
#include "parking/ParkingStore.h"
#include "parking/SettledStays.h"
#include "parking/StoredBalances.h"
#include "records/RecognitionIndex.h"
#include "records/ResultRecord.h"
#include "records/StationSettings.h"

namespace tavo {

class ParkingAtGate {
public:
    // How long the stop waits for the store's last commits.
    static constexpr std::chrono::milliseconds kDrainTime{5000};

    ParkingAtGate() = default;
    ParkingAtGate(const ParkingAtGate&) = delete;
    ParkingAtGate& operator=(const ParkingAtGate&) = delete;

    // Window thread, in Prepare before the cameras open: reads the car park's keys (Parking=1 and
    // the lanes, else off, with CheckParkingLanes's error-log line), opens the store and reads the
    // open stays back into the cars inside, starts the store's thread and gives both cameras
    // their rules. Returns the text of a balloon when the store could not be opened (empty
    // otherwise). Throws what the settings store or the memory throws.
    GbkBytes Start(const StationSettings& station, CameraSet& cameras);
    bool On() const { return settings_.Parking; }
    const ParkingSettings& Settings() const { return settings_; }

    // Window thread, for each record a result leaves (gate: what its callback decided): fills
    // in the record's car park columns (and its decision as a 临时车 without the list), opens
    // or closes the stay and queues its store write. Returns the write's ticket the record's
    // index line waits for (0: none). Nothing when off.
    std::uint64_t Apply(TResultRecord& record, const std::optional<GateDecision>& gate);

    // Window thread: the record's index line, written once its stay is committed (ticket 0: at
    // its turn). Nothing is raised.
    void Index(IndexWriter& index, const TResultRecord& record, std::uint64_t ticket);
    // Window thread: the waiting lines whose stays are committed by now go to the index; the
    // replaced cars inside that no result holds any more are let go.
    void WriteCommitted(IndexWriter* index);
    std::size_t WaitingLines() const { return waiting_.size(); }

    // Window thread, after the cameras are closed and their results recorded: the store drains
    // (at most kDrainTime), then the lines still waiting go to the index. A second call does
    // nothing.
    void Stop(IndexWriter* index);

    // The open stays now, and the spaces left when they are counted.
    std::size_t CarsInsideCount() const;
    std::optional<std::int32_t> SpacesLeft() const;

    // Window thread, for the booth: the 储值车's balances (their listed plates, whole fen) the
    // callbacks pay exit fees from, replacing those before (StoredBalances says how plates and
    // amounts are taken). Until the first call no 储值车 pays from a balance. Throws what the
    // memory throws.
    void PublishBalances(const std::vector<std::pair<GbkBytes, std::int64_t>>& balances);
    // Window thread, for the booth: the guard has decided the exit of this stay, so a repeat of
    // its read on the `out` lane wishes a good journey instead of asking the fee again. A
    // noentry exit has no stay the callback knows: name its exit read's id (ExitCase::ExitId)
    // too. Naming neither does nothing. Throws what the memory throws.
    void MarkSettled(std::uint64_t stayId);
    void MarkSettled(std::uint64_t stayId, GbkView exitId);

    // The holder the callbacks read (tests look at it).
    CarsInsideHolder& Inside() { return inside_; }
    // The balances and the settled exits the callbacks read (tests look at them).
    StoredBalancesHolder& Balances() { return balances_; }
    SettledStaysHolder& Settled() { return settled_; }

    // Window thread, for the booth: the store (its booth writes and what it read back), and the
    // guard's changes to the stays, each the cars inside changed and the store's write queued.
    ParkingStore& Store() { return store_; }
    // The id the next stay takes (a manual entry's).
    std::uint64_t TakeStayId() { return nextStayId_++; }
    // 取消: the stay the exit closed is open again. False (nothing done) when the car is inside
    // with another stay by now.
    bool Reopen(const InsideCar& car);
    // A stay picked for an exit (the guard's choice for a noentry exit, a corrected plate): closed
    // as out with its minutes and fee. False when it is not inside.
    bool CloseForExit(std::uint64_t stayId, const GateEnd& exit, std::int64_t minutes,
                      std::int64_t dueFen);
    // 删除: the stay closed as removed. False when it is not inside.
    bool Remove(const StayChange& change);
    // 补录入场: the stay added (its id from TakeStayId).
    void AddManual(const StayChange& change, const StayRecord& stay);
    // 修正车牌: the stay's plate corrected. False when it is not inside.
    bool CorrectPlate(const StayChange& change);

private:
    struct WaitingLine {
        std::uint64_t Ticket = 0;
        LocalTime ReceivedAt;
        GbkBytes Line;
    };

    void Replace(std::optional<std::uint64_t> closed, const InsideCar* opened);
    bool IsInside(std::uint64_t stayId) const;

    ParkingSettings settings_;
    IndexColumns columns_ = IndexColumns::Parking;
    // Kept before the store and the cameras' use: the callbacks read it until the cameras have
    // gone, so it outlives them (the station declares the car park before the cameras).
    CarsInsideHolder inside_;
    // Read by the callbacks too, so kept as long as the cars inside.
    StoredBalancesHolder balances_;
    SettledStaysHolder settled_;
    ParkingStore store_;
    bool storeRuns_ = false; // its thread runs: lines wait for its commits
    std::uint64_t nextStayId_ = 1;
    std::deque<WaitingLine> waiting_;
    bool stopped_ = false;
};

} // namespace tavo
