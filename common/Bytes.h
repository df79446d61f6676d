// Byte strings: what goes to a device or into a file, and what comes back, is counted by its
// length, never by a terminating zero. Texts among them are GBK and have a type of their own
// (common/GbkBytes.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/GbkBytes.h"

namespace tavo {

// Bytes without a meaning of their own here: a device frame, a file's contents. May hold 0x00.
using Bytes = std::string;

// The bytes in a fixed area up to its first 0x00 byte, but never more than `size` bytes.
// A null pointer gives the empty text.
std::string_view TextUpToNul(const char* area, std::size_t size);

} // namespace tavo
