// The registry of the cameras the recognition callback may be called for.
#include "camera/CameraRegistry.h"

#include <array>
#include <mutex>

namespace tavo {

namespace {

// Room for the set's two cameras and a second set that a test makes beside the station's.
constexpr int kMostCameras = 4;

struct Registry {
    std::mutex Lock;
    std::array<TVerizCamera*, kMostCameras> Cameras{};
};

// Never destroyed: a callback may still look its camera up while the process ends.
Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

} // namespace

bool RegisterCamera(TVerizCamera& camera) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    for (TVerizCamera*& entry : registry.Cameras)
        if (entry == nullptr) {
            entry = &camera;
            return true;
        }
    return false;
}

void UnregisterCamera(const TVerizCamera& camera) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    for (TVerizCamera*& entry : registry.Cameras)
        if (entry == &camera)
            entry = nullptr;
}

TVerizCamera* FindCameraByObject(const void* param) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    for (TVerizCamera* entry : registry.Cameras)
        if (entry != nullptr && entry == param)
            return entry;
    return nullptr;
}

int RegisteredCameraCount() {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.Lock);
    int count = 0;
    for (const TVerizCamera* entry : registry.Cameras)
        count += entry != nullptr ? 1 : 0;
    return count;
}

} // namespace tavo
