# Cross toolchain for the 32-bit Windows build, the one deployed beside the
# camera vendor's 32-bit library.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAVO_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# This machine runs no 32-bit code itself: the chosen test programs run under 32-bit Wine in an
# i386 chroot, emulated by qemu-i386 (scripts/win32-env makes it on first use).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/win32-env)
