// The cameras the recognition callback may be called for. The library calls back with the param a
// camera was opened with; the callback looks that param up here, so that a param that is no
// camera of the set (or one of a set that is gone) is ignored. The camera set registers its two
// cameras when it is made and withdraws each before it is destroyed.
#pragma once

namespace tavo {

class TVerizCamera;

// Window thread: the camera may be found from now on. False when the registry is full (it holds
// two sets' cameras); the camera is then not found.
bool RegisterCamera(TVerizCamera& camera);
// Window thread: the camera is no longer found; a callback that found it before still runs, and
// the camera's close waits for it.
void UnregisterCamera(const TVerizCamera& camera);
// The registered camera whose object is param, or null; safe on the library thread while the
// window thread registers or withdraws cameras. Allocates nothing.
TVerizCamera* FindCameraByObject(const void* param);
// The number of cameras registered now.
int RegisteredCameraCount();

} // namespace tavo
