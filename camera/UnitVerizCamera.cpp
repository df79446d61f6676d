// Camera objects: connection and sends.
#include "camera/UnitVerizCamera.h"

#include <limits>

#include "camera/IceLibrary.h"
#include "protocol/DisplayFrames.h"
#include "protocol/ICESDK.h"

namespace tavo {

TVerizCamera::TVerizCamera(ICE_IPCSDK_OnPlate onPlate) : onPlate_(onPlate) {}

// The destructor closes the camera, so the library is done with this object as its callback
// context before the object goes away.
TVerizCamera::~TVerizCamera() {
    CloseCamera();
}

bool TVerizCamera::OpenCamera(GbkView address, std::uintptr_t videoWindow) {
    // Reopening first closes the old handle, so one object never holds two library handles at
    // once.
    if (sdkHandle_ != 0)
        CloseCamera();
    if (CameraId == 0)
        return false;
    // Not under the lock: the library may deliver a result before OpenPreview returns.
    const GbkBytes text(address);
    const ICE_HANDLE handle = IceOpenPreview(text.c_str(), videoWindow, onPlate_, this);
    std::lock_guard guard(lock_);
    sdkHandle_ = handle;
    // A failed open leaves the handle at 0, which makes every send below return false.
    return handle != 0;
}

void TVerizCamera::CloseCamera() {
    if (sdkHandle_ == 0)
        return;
    // Not under the lock: Close waits for a running callback, which takes the lock.
    IceClose(sdkHandle_);
    std::lock_guard guard(lock_);
    sdkHandle_ = 0;
    // The flag is cleared so IsOnline reports offline until the next QueryOnline after a reopen.
    online_ = false;
}

bool TVerizCamera::QueryOnline() {
    // The window thread is the only writer, so it reads the handle without the lock.
    const bool online = sdkHandle_ != 0 && IceGetStatus(sdkHandle_);
    std::lock_guard guard(lock_);
    online_ = online;
    return online;
}

// Reads only the flag cached by QueryOnline, so any thread can ask without calling the library.
bool TVerizCamera::IsOnline() const {
    std::lock_guard guard(lock_);
    return online_;
}

ICE_HANDLE TVerizCamera::CurrentHandle() const {
    std::lock_guard guard(lock_);
    return sdkHandle_;
}

bool TVerizCamera::SendSerial(GbkView text) {
    return SendSerialBytes(text.bytes());
}

bool TVerizCamera::SendSerialBytes(std::string_view bytes) {
    const ICE_HANDLE handle = CurrentHandle();
    // The library takes an int32 count, so a longer frame is refused rather than cut short.
    if (handle == 0 ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    return IceTransSerialPort(handle, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

bool TVerizCamera::ShowPlateText(GbkView text) {
    return SendDisplayCommand(text, kDisplayCommand48, 1);
}

bool TVerizCamera::SendDisplayCommand(GbkView text, std::int32_t command, std::int32_t mode) {
    // Checking first skips building a frame for a closed camera; an unknown command also sends
    // nothing.
    if (CurrentHandle() == 0)
        return false;
    switch (command) {
    case kDisplayCommand48:
        return SendSerialBytes(BuildCommand48Frame(text, mode));
    case kDisplayCommand98:
        return SendSerialBytes(BuildCommand98Frame(text, mode));
    default:
        return false;
    }
}

GbkBytes TVerizCamera::TextToPhraseList(GbkView text) const {
    return ConvertTextToPhrases(text);
}

bool TVerizCamera::PlayPhrases(const GbkBytes& phrases) {
    const ICE_HANDLE handle = CurrentHandle();
    if (handle == 0)
        return false;
    return IceBroadcastGroup(handle, phrases.c_str());
}

// Like PlayPhrases, but for a fixed NUL-terminated area.
bool TVerizCamera::PlayPhraseArea(const char* phrases) {
    const ICE_HANDLE handle = CurrentHandle();
    if (handle == 0)
        return false;
    return IceBroadcastGroup(handle, phrases);
}

} // namespace tavo
