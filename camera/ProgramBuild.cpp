// The PE header's machine field, and the texts that name a build.
#include "camera/ProgramBuild.h"

#include <cstdio>

#include "common/GbkText.h"
#include "common/HostFile.h"

namespace tavo {

namespace {

constexpr std::size_t kHeaderOffsetAt = 0x3C; // in the "MZ" header: where "PE\0\0" starts
constexpr std::size_t kMzHeaderSize = 0x40;
constexpr std::string_view kPeSignature{"PE\0\0", 4};
constexpr std::size_t kMachineSize = 2; // right after the signature

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Where "PE\0\0" starts, when the bytes begin with a whole "MZ" header.
std::optional<std::size_t> PeHeaderOffset(std::string_view mzHeader) {
    if (mzHeader.size() < kMzHeaderSize || mzHeader.substr(0, 2) != "MZ")
        return std::nullopt;
    return LittleEndian(mzHeader, kHeaderOffsetAt, 4);
}

// The machine from the bytes at the PE header's start.
std::optional<std::uint16_t> MachineAfterSignature(std::string_view peHeader) {
    if (peHeader.size() < kPeSignature.size() + kMachineSize ||
        peHeader.substr(0, kPeSignature.size()) != kPeSignature)
        return std::nullopt;
    return static_cast<std::uint16_t>(LittleEndian(peHeader, kPeSignature.size(), kMachineSize));
}

} // namespace

std::optional<std::uint16_t> PeMachine(std::string_view fileStart) {
    const auto offset = PeHeaderOffset(fileStart);
    if (!offset || *offset > fileStart.size())
        return std::nullopt;
    return MachineAfterSignature(fileStart.substr(*offset));
}

std::optional<std::uint16_t> ReadPeMachine(const std::filesystem::path& file) {
    HostFile in = OpenHostFile(file, "rb");
    if (!in)
        return std::nullopt;
    char mzHeader[kMzHeaderSize];
    if (std::fread(mzHeader, 1, sizeof mzHeader, in.Get()) != sizeof mzHeader)
        return std::nullopt;
    const auto offset = PeHeaderOffset(std::string_view(mzHeader, sizeof mzHeader));
    // fseek takes a long, which is 32 bits on Windows: an offset past that is no real header.
    if (!offset || *offset > 0x7FFFFFFF ||
        std::fseek(in.Get(), static_cast<long>(*offset), SEEK_SET) != 0)
        return std::nullopt;
    char peHeader[kPeSignature.size() + kMachineSize];
    if (std::fread(peHeader, 1, sizeof peHeader, in.Get()) != sizeof peHeader)
        return std::nullopt;
    return MachineAfterSignature(std::string_view(peHeader, sizeof peHeader));
}

GbkBytes BuildName(std::uint16_t machine) {
    if (machine == kMachineI386)
        return Utf8ToGbk("32 位");
    if (machine == kMachineAmd64)
        return Utf8ToGbk("64 位");
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(machine));
    return Utf8ToGbk("机器类型 ") + AsGbk(std::string_view(hex));
}

GbkBytes WrongLibraryBuildLine(GbkView libraryPath, std::uint16_t libraryMachine,
                               std::uint16_t stationMachine) {
    return Utf8ToGbk("摄像头库无法加载：") + libraryPath + Utf8ToGbk(" 是 ") +
           BuildName(libraryMachine) + Utf8ToGbk("的库，本程序是 ") + BuildName(stationMachine) +
           Utf8ToGbk("的，两者必须相同");
}

} // namespace tavo
