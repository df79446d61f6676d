// The camera set: the two camera positions Camera3 (left panel) and Camera13 (right panel) inside
// the vendor library's lifetime. Its owner makes it and ends it; the window and the camera watch
// are handed its cameras, and the recognition callback finds its camera through the registry.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "camera/UnitVerizCamera.h"

namespace tavo {

class CameraSet {
public:
    // Initialises the library, then creates Camera3 and Camera13, numbered 3 and 13, tagged with
    // TimeStampText 2 ms apart and registered for the recognition callback. Window thread. Throws
    // when the set cannot be made; the library is then finalised again.
    CameraSet();
    // Withdraws and destroys Camera3, then Camera13 (each closes first, waiting for a callback
    // that is running), then finalises the library. Nothing is raised.
    ~CameraSet();
    CameraSet(const CameraSet&) = delete;
    CameraSet& operator=(const CameraSet&) = delete;

    // The camera whose CameraId is the number, or null. Window thread.
    TVerizCamera* FindById(std::uintptr_t cameraId) const;

private:
    using Owned = std::array<std::unique_ptr<TVerizCamera>, 2>;
    explicit CameraSet(Owned cameras);
    // The library started and the two camera objects made, Camera3's first.
    static Owned StartLibraryAndMakeCameras();

    Owned owned_;

public:
    // The set's two cameras, in search order; never null while the set exists.
    TVerizCamera* const Camera3;
    TVerizCamera* const Camera13;
};

} // namespace tavo
