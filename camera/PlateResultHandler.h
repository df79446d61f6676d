// The handling of WM_PLATE_RESULT on the window thread: takes the camera's result, archives its
// two pictures and sends the plate to the display in two frames, and hands back to its caller
// (the station) what is left to do: the records to keep, the plate and path for the window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/Bytes.h"
#include "parking/ParkingRules.h"
#include "records/ResultRecord.h"

namespace tavo {

class CameraSet;

// What the window's two hidden edits show for a handled result.
struct PlateShown {
    GbkBytes Plate;     // edt_inputPlate: the trimmed plate (GBK)
    GbkBytes ImagePath; // Edt_inputPlateImage: the full picture's path relative to the program
                        // folder (GBK), empty when it was not saved
    // The vehicle list's decision for the plate, when the list is on.
    std::optional<RecordDecision> Decision;
};

// What one handled message leaves to the caller, who does it in this order: each record goes to
// the event outbox and then to the daily index; then the window shows Shown; then, when a
// picture could not be written, the archive sweep runs at once.
struct PlateResultWork {
    // Every result known by now to be lost while waiting, as a dropped record, oldest first;
    // then the taken result's record (state again, with the result's id, when it was handled
    // before).
    std::vector<TResultRecord> Records;
    // What the callback decided at the car park's gate for each record, Gates[i] for Records[i]
    // (none with the car park off), with the cars inside it was decided with.
    std::vector<std::optional<GateDecision>> Gates;
    // Empty when nothing is shown: no result taken, an offline camera, a blank plate.
    std::optional<PlateShown> Shown;
    // A picture of the result could not be written to the archive (a full drive, say).
    bool ArchiveWriteFailed = false;
    // A waiting result was taken (the exit's takes go on until none is left).
    bool ResultTaken = false;
};

// Handles one WM_PLATE_RESULT whose wParam is cameraId and lParam is the ticket of the result it
// names (0 from another program): takes that camera's result as TakeResultForMessage gives it
// and, if the camera is online, archives it and sends it to the display. Results lost while
// waiting and pictures too long for their areas are written to the error log. An error on the
// way ends the handling and goes to the error log as well; what was made until then is handed
// back. A number of no camera of the set does nothing. Nothing is raised.
PlateResultWork HandlePlateResult(const CameraSet& cameras, std::uintptr_t cameraId,
                                  std::intptr_t lParam);

// The exit, before the cameras close: takes the camera's oldest waiting result, whatever message
// may still be queued for it, and handles it as HandlePlateResult does. ResultTaken is false
// when none waited (lost results are recorded all the same). Nothing is raised.
PlateResultWork HandleWaitingResult(const CameraSet& cameras, std::uintptr_t cameraId);

// The exit, after the cameras closed: takes the camera's oldest waiting result and records it as
// dropped, with its pictures archived when the archive takes them and nothing sent (its camera
// is closed). ResultTaken is false when none waited (lost results are recorded all the same).
// Nothing is raised.
PlateResultWork DropWaitingResult(const CameraSet& cameras, std::uintptr_t cameraId);

} // namespace tavo
