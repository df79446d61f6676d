// An imported file of any bytes: a refused one offers nothing to take; a taken one holds only
// valid vehicles, more of them than unusable lines, and a merge of it keeps every vehicle valid.
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "vehicles/VehicleImport.h"

namespace {

bool DatesInOrder(const tavo::Vehicle& vehicle) {
    return !vehicle.ValidFrom || !vehicle.ValidTo || *vehicle.ValidFrom <= *vehicle.ValidTo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const VehicleImport imported = ParseVehicleImport(bytes);
    if (!imported.Usable) {
        FUZZ_CHECK(!imported.Failure.empty());
        FUZZ_CHECK(imported.Vehicles.empty());
        return 0;
    }
    FUZZ_CHECK(imported.Vehicles.size() >= imported.SkippedCount);
    for (const ImportedVehicle& vehicle : imported.Vehicles) {
        PlateKey key;
        FUZZ_CHECK(NormalisePlate(vehicle.Value.Plate, key) && key.Size > 0);
        FUZZ_CHECK(DatesInOrder(vehicle.Value));
    }
    // Listed vehicles with both dates, so that a file's single date can fall outside them.
    std::vector<Vehicle> listed(2);
    listed[0].Plate =
        imported.Vehicles.empty() ? AsGbkBytes("A1") : imported.Vehicles.front().Value.Plate;
    listed[0].ValidFrom = CalendarDate{2026, 1, 1};
    listed[0].ValidTo = CalendarDate{2026, 12, 31};
    listed[1].Plate = AsGbkBytes("Z999999");
    listed[1].ValidTo = CalendarDate{2027, 6, 30};
    const std::vector<Vehicle> merged = MergeImport(listed, imported);
    const ImportPreview preview = PreviewImport(listed, imported);
    FUZZ_CHECK(merged.size() == listed.size() + preview.New);
    for (const Vehicle& vehicle : merged)
        FUZZ_CHECK(DatesInOrder(vehicle));
    return 0;
}
