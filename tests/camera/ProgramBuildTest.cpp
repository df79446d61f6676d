// The PE header's machine field, read from bytes and from files, and the error-log line that
// names the station's build and the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "camera/ProgramBuild.h"
#include "common/GbkText.h"

namespace tavo::test {
namespace {

// Grows the string with NUL bytes when the write would pass its end, then stores count bytes
// lowest first; for example, value 0x80 with count 4 at 0x3C gives 80 00 00 00 at 0x3C..0x3F.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    if (bytes.size() < at + count)
        bytes.resize(at + count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// The start of a PE file: "MZ", at 0x3C the PE header's offset, there "PE\0\0" and the machine.
std::string PeStart(std::uint32_t peOffset, std::uint16_t machine) {
    // 0x40 bytes hold the MZ header up to and including its four-byte offset field at 0x3C..0x3F.
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    PutLittleEndian(bytes, 0x3C, peOffset, 4);
    // Pads with NULs up to the PE header; with peOffset 0x40 nothing is added, so the header
    // follows the MZ header directly.
    bytes.resize(peOffset, '\0');
    bytes += std::string("PE\0\0", 4);
    // The signature has just made the string peOffset + 4 long, so this call grows it by the two
    // machine bytes.
    PutLittleEndian(bytes, peOffset + 4, machine, 2);
    bytes += std::string(18, '\0'); // the rest of the file header
    return bytes;
}

// machine is nullopt for bytes that must yield no machine.
struct MachineCase {
    const char* name;
    std::string bytes;
    std::optional<std::uint16_t> machine;
};

std::vector<MachineCase> MachineCases() {
    std::string noMz = PeStart(0x80, kMachineI386);
    noMz[0] = 'Z';
    std::string neHeader = PeStart(0x80, kMachineI386);
    // Byte 0x81 is the signature's second byte, so the header reads "PN" instead of "PE".
    neHeader[0x81] = 'N'; // "PN": a 16-bit program's header starts "NE"
    std::string badSignature = PeStart(0x80, kMachineI386);
    badSignature[0x83] = '\1'; // "PE\0\1"
    // Cut points for a header at 0x80: 0x3E leaves the offset field two bytes short, 0x80 ends the
    // bytes where the signature would begin, and 0x85 keeps the whole signature but only the first
    // machine byte. 0x1200 is 4608, past 4096.
    return {
        {"32-bit", PeStart(0x80, kMachineI386), kMachineI386},
        {"64-bit", PeStart(0x80, kMachineAmd64), kMachineAmd64},
        {"arm64", PeStart(0x80, 0xAA64), 0xAA64},
        {"header right after the MZ header", PeStart(0x40, kMachineAmd64), kMachineAmd64},
        {"header past the first 4 KiB", PeStart(0x1200, kMachineI386), kMachineI386},
        {"empty", "", std::nullopt},
        {"no MZ", noMz, std::nullopt},
        {"MZ header cut short", PeStart(0x80, kMachineI386).substr(0, 0x3E), std::nullopt},
        {"offset past the end", PeStart(0x80, kMachineI386).substr(0, 0x80), std::nullopt},
        {"offset 0xFFFFFFFF", PeStart(0x40, kMachineI386).replace(0x3C, 4, "\xFF\xFF\xFF\xFF"),
         std::nullopt},
        {"not PE", neHeader, std::nullopt},
        {"PE signature wrong", badSignature, std::nullopt},
        {"cut inside the machine", PeStart(0x80, kMachineAmd64).substr(0, 0x85), std::nullopt},
    };
}

TEST(PeMachineTest, ReadsTheMachineOnlyFromAWholePeHeader) {
    for (const MachineCase& c : MachineCases()) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE labels each failure with the case's name.
        EXPECT_EQ(PeMachine(c.bytes), c.machine);
    }
}

TEST(PeMachineTest, FileGivesTheSameAnswerAsItsBytes) {
    const auto folder = std::filesystem::temp_directory_path() / "tavo-program-build-test";
    // Clearing the folder first means files left by an earlier run cannot change the answers.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "ice_ipcsdk.dll";
    for (const MachineCase& c : MachineCases()) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, so it is flushed and closed before the read below; trunc
        // keeps a short case from inheriting the longer previous case's tail.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(ReadPeMachine(file), c.machine);
    }
    // A missing file and a folder both give no machine instead of failing.
    EXPECT_EQ(ReadPeMachine(folder / "missing.dll"), std::nullopt);
    EXPECT_EQ(ReadPeMachine(folder), std::nullopt) << "a folder";
    std::filesystem::remove_all(folder);
}

// A known machine is named by its bit width; any other machine appears as its hex value.
TEST(ProgramBuildTest, LineNamesTheLibraryAndBothBuilds) {
    const GbkBytes path = Utf8ToGbk("C:\\闸口\\ice_ipcsdk.dll");
    struct {
        std::uint16_t library, station;
        const char* expected;
    } cases[] = {
        {kMachineI386, kMachineAmd64,
         "摄像头库无法加载：C:\\闸口\\ice_ipcsdk.dll 是 32 位的库，本程序是 64 位的，两者必须相同"},
        {kMachineAmd64, kMachineI386,
         "摄像头库无法加载：C:\\闸口\\ice_ipcsdk.dll 是 64 位的库，本程序是 32 位的，两者必须相同"},
        {0xAA64, kMachineAmd64,
         "摄像头库无法加载：C:\\闸口\\ice_ipcsdk.dll 是 机器类型 0xAA64的库，本程序是 64 位的，"
         "两者必须相同"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrongLibraryBuildLine(path, c.library, c.station), Utf8ToGbk(c.expected));
}

} // namespace
} // namespace tavo::test
