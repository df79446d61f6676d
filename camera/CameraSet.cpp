// The camera set.
#include "camera/CameraSet.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "camera/CameraRegistry.h"
#include "camera/IceLibrary.h"
#include "camera/PlateCallback.h"
#include "camera/tavoToolUnit.h"
#include "records/CameraSide.h"

namespace tavo {

CameraSet::Owned CameraSet::StartLibraryAndMakeCameras() {
    // Made here, so that the callback's first id allocates nothing.
    StationResultIds();
    IceInit();
    try {
        return Owned{std::make_unique<TVerizCamera>(OnPlateResult),
                     std::make_unique<TVerizCamera>(OnPlateResult)};
    } catch (...) {
        IceFini();
        throw;
    }
}

CameraSet::CameraSet() : CameraSet(StartLibraryAndMakeCameras()) {}

CameraSet::CameraSet(Owned cameras)
    : owned_(std::move(cameras)), Camera3(owned_[0].get()), Camera13(owned_[1].get()) {
    if (!RegisterCamera(*Camera3) || !RegisterCamera(*Camera13)) {
        UnregisterCamera(*Camera3);
        owned_ = Owned{};
        IceFini();
        throw std::runtime_error("the camera registry is full");
    }
    Camera3->CameraId = kLeftCameraId;
    Camera3->InstanceTag = TimeStampText();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Camera13->CameraId = kRightCameraId;
    Camera13->InstanceTag = TimeStampText();
}

CameraSet::~CameraSet() {
    try {
        // Each camera is withdrawn before it goes, so that a callback arriving meanwhile finds
        // no camera; the destructor's close waits for one that is running.
        for (std::unique_ptr<TVerizCamera>& camera : owned_) {
            UnregisterCamera(*camera);
            camera.reset();
        }
        IceFini();
    } catch (...) {
        // The library's end is the last step of the set; nothing is left to undo.
    }
}

TVerizCamera* CameraSet::FindById(std::uintptr_t cameraId) const {
    TVerizCamera* found = nullptr;
    for (TVerizCamera* camera : {Camera3, Camera13})
        if (static_cast<std::uintptr_t>(camera->CameraId) == cameraId)
            found = camera;
    return found;
}

} // namespace tavo
