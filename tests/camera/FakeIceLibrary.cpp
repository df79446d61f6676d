// The recording stand-in for the vendor library.
#include "FakeIceLibrary.h"

#include <algorithm>

#include <stdexcept>

#include "camera/CameraRegistry.h"
#include "camera/UnitVerizCamera.h"

namespace tavo::test {

// Every fake function takes this lock, since opens, status checks and sends can come from the
// window, library and test threads alike.
std::mutex fakeLock;
FakeIceState fakeState;

namespace {

// Builds call entries such as "Open 7" or "Status 8".
std::string WithHandle(const char* name, ICE_HANDLE handle) {
    return std::string(name) + " " + std::to_string(handle);
}

int32_t ICE_CALL FakeInit() {
    std::lock_guard guard(fakeLock);
    fakeState.Calls.push_back("Init");
    // Records whether a camera already existed when Init ran, so tests can check the order of
    // library start and camera creation.
    fakeState.CameraExistedAtInit = RegisteredCameraCount() > 0;
    return 1;
}

int32_t ICE_CALL FakeFini() {
    std::lock_guard guard(fakeLock);
    fakeState.Calls.push_back("Fini");
    fakeState.CameraExistedAtFini = RegisteredCameraCount() > 0;
    return 1;
}

ICE_HANDLE ICE_CALL FakeOpenPreview(const char* address, int32_t fixedOne, int32_t fixedAlsoOne,
                                    uintptr_t videoWindow, ICE_IPCSDK_OnPlate onPlate,
                                    void* param) {
    // All open arguments are kept, including the callback and its param. NextHandle is returned
    // unchanged, so repeated opens share a handle unless the test sets a new one.
    std::lock_guard guard(fakeLock);
    fakeState.Opens.push_back(
        {AsGbk(address), fixedOne, fixedAlsoOne, videoWindow, onPlate, param});
    fakeState.Calls.push_back(WithHandle("Open", fakeState.NextHandle));
    return fakeState.NextHandle;
}

int32_t ICE_CALL FakeClose(ICE_HANDLE handle) {
    std::lock_guard guard(fakeLock);
    fakeState.Calls.push_back(WithHandle("Close", handle));
    return 1;
}

int32_t ICE_CALL FakeGetStatus(ICE_HANDLE handle) {
    std::lock_guard guard(fakeLock);
    fakeState.Calls.push_back(WithHandle("Status", handle));
    const auto& offline = fakeState.OfflineHandles;
    // A listed handle answers 0 whatever Status holds; for example, with OfflineHandles {7} and
    // Status 1, handle 7 gets 0 and handle 8 gets 1.
    if (std::find(offline.begin(), offline.end(), handle) != offline.end())
        return 0;
    return fakeState.Status;
}

int32_t ICE_CALL FakeTransSerialPort(ICE_HANDLE handle, const char* bytes, int32_t count) {
    std::lock_guard guard(fakeLock);
    // The error is raised before anything is recorded, so a failed send never appears in Serial.
    if (!fakeState.SerialError.empty())
        throw std::runtime_error(fakeState.SerialError);
    fakeState.Serial.push_back({handle, Bytes(bytes, static_cast<std::size_t>(count))});
    return fakeState.SerialResult;
}

int32_t ICE_CALL FakeBroadcastGroup(ICE_HANDLE handle, const char* phrases) {
    std::lock_guard guard(fakeLock);
    fakeState.Broadcasts.push_back({handle, phrases});
    return fakeState.BroadcastResult;
}

} // namespace

void InstallFakeIceLibrary() {
    {
        std::lock_guard guard(fakeLock);
        // The state is reset under the lock before the table is installed, so no call can see an
        // earlier test's answers.
        fakeState = FakeIceState{};
    }
    SetIceLibrary({FakeInit, FakeFini, FakeOpenPreview, FakeClose, FakeGetStatus,
                   FakeTransSerialPort, FakeBroadcastGroup});
}

} // namespace tavo::test
