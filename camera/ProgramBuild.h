// Which processor a Windows program or DLL is built for, read from its PE header. A 64-bit
// station cannot load a 32-bit ice_ipcsdk.dll, nor a 32-bit one a 64-bit library; Windows then
// only says "bad exe format", so the station reads the library's header itself to say which
// build each of the two is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/Bytes.h"

namespace tavo {

// The COFF machine numbers of the two Windows builds.
constexpr std::uint16_t kMachineI386 = 0x014C;  // win32
constexpr std::uint16_t kMachineAmd64 = 0x8664; // win64

// The machine of this program's own build (as a Windows program: the native build reports the
// Windows build of the same pointer size).
constexpr std::uint16_t kStationMachine = sizeof(void*) == 8 ? kMachineAmd64 : kMachineI386;

// The machine field of a PE file whose first bytes are `fileStart`: the "MZ" header's offset at
// 0x3C leads to "PE\0\0", followed by the 16-bit little-endian machine. Empty when the bytes are
// not such a file, or stop before the field.
std::optional<std::uint16_t> PeMachine(std::string_view fileStart);

// The same, read from the file: only the bytes up to the machine field are read. Empty when the
// file cannot be read or is no PE file.
std::optional<std::uint16_t> ReadPeMachine(const std::filesystem::path& file);

// "32 位" or "64 位" for the two builds' machines, otherwise "机器类型 0xAA64" (the hexadecimal
// number), as GBK text.
GbkBytes BuildName(std::uint16_t machine);

// The error-log line for a library at `libraryPath` that is built for `libraryMachine` while the
// station is built for `stationMachine`: names both builds.
GbkBytes WrongLibraryBuildLine(GbkView libraryPath, std::uint16_t libraryMachine,
                               std::uint16_t stationMachine);

} // namespace tavo
