// Byte string helpers shared by every subsystem.
#include "common/Bytes.h"

#include <cstring>

namespace tavo {

std::string_view TextUpToNul(const char* area, std::size_t size) {
    if (area == nullptr)
        return {};
    const void* nul = std::memchr(area, 0, size);
    std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - area) : size;
    return std::string_view(area, length);
}

} // namespace tavo
