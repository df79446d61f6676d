// The handling of WM_PLATE_RESULT on the window thread: archive the two pictures, show the plate
// and its picture path in the window, and send the plate to the display in two frames.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/ResultRecord.h"

namespace tavo {

// What the handler needs of the main window: its two hidden edits.
class PlateResultTarget {
public:
    virtual ~PlateResultTarget() = default;
    // edt_inputPlate: the trimmed plate (GBK).
    virtual void SetPlateText(GbkView gbk) = 0;
    // Edt_inputPlateImage: the full picture's path relative to the program folder (GBK), empty
    // when it was not saved.
    virtual void SetImagePath(GbkView gbk) = 0;
    // Every result, once it is handled or known to be lost, with what became of it. Nothing is
    // raised from here into the handling.
    virtual void ResultRecorded(const TResultRecord& /*record*/) {}
    // A picture of the result could not be written to the archive (a full drive, say), once per
    // result, before its record. Nothing is raised from here into the handling.
    virtual void ArchiveWriteFailed() {}
};

// Handles one WM_PLATE_RESULT whose wParam is cameraId and lParam is the ticket of the result it
// names (0 from another program): takes that camera's result as TakeResultForMessage gives it
// and, if the camera is online, archives it, shows it in the window and sends it to the display;
// then the window is given its record (state again, with the result's id, when it was handled
// before). Results lost while waiting and pictures too long for their areas are written to the
// error log, and the lost results are given to the window as dropped records first, oldest
// first. An error on the way ends the handling and goes to the error log as well. Nothing is
// raised.
void HandlePlateResult(std::uintptr_t cameraId, std::intptr_t lParam, PlateResultTarget& window);

} // namespace tavo
