// The vehicle list's reading of any bytes, as a file and as a server's body: a refused reading
// holds no vehicle, leaves the file byte for byte and lets no save write over it; a taken one
// holds only vehicles that are valid, and what the station would write of it reads back the same.
#include <filesystem>
#include <string>

#include "common/HostFile.h"
#include "tests/fuzz/FuzzInput.h"
#include "vehicles/VehicleListStore.h"

namespace {

bool ValidVehicle(const tavo::Vehicle& vehicle) {
    tavo::PlateKey key;
    return tavo::NormalisePlate(vehicle.Plate, key) && key.Size > 0 &&
           (!vehicle.ValidFrom || tavo::IsValidDate(*vehicle.ValidFrom)) &&
           (!vehicle.ValidTo || tavo::IsValidDate(*vehicle.ValidTo)) &&
           (!vehicle.ValidFrom || !vehicle.ValidTo || *vehicle.ValidFrom <= *vehicle.ValidTo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // The server's body.
    const VehicleListReading reading = ParseVehicleList(body);
    FUZZ_CHECK(reading.Skipped.size() <= kMostSkippedKept);
    FUZZ_CHECK(reading.Skipped.size() <= reading.SkippedCount);
    if (!reading.Usable) {
        FUZZ_CHECK(!reading.Failure.empty());
        FUZZ_CHECK(reading.List.Vehicles().empty());
    } else {
        for (const Vehicle& vehicle : reading.List.Vehicles())
            FUZZ_CHECK(ValidVehicle(vehicle));
        const VehicleListReading again =
            ParseVehicleList(VehicleListFileText(reading.List.Vehicles()));
        FUZZ_CHECK(again.Usable);
        FUZZ_CHECK(again.List.Vehicles() == reading.List.Vehicles());
    }
    // The same bytes as the list's file.
    const std::filesystem::path folder = fuzz::ScratchProgramFolder();
    const std::filesystem::path file = folder / "Vehicles.csv";
    FUZZ_CHECK(ReplaceHostFile(file, body));
    VehicleListStore store(file, folder / "VehicleBackups");
    const VehicleListReading read = store.Read();
    FUZZ_CHECK(read.Usable == reading.Usable);
    FUZZ_CHECK(read.List.Vehicles() == reading.List.Vehicles());
    if (!read.Usable) {
        FUZZ_CHECK(store.Problem() == read.Failure);
        Vehicle added;
        added.Plate = AsGbkBytes("A123456");
        const ListSaveResult saved = store.Save({}, {added}, {}, true, LocalTime{2027, 1, 2});
        FUZZ_CHECK(saved.Outcome == ListSave::Unusable);
        Bytes after;
        FUZZ_CHECK(ReadWholeHostFile(file, after));
        FUZZ_CHECK(after == body);
    }
    return 0;
}
