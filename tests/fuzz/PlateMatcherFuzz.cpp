// The plate matcher on any list and any read: an exact match is equal after normalising; a
// tolerant match is never a 黑名单 vehicle, and both plates have six characters or more; a
// 黑名单 vehicle that fits the read in the look-alike step always makes it suspect.
// Input: a count byte, then per vehicle a category byte and a plate piece; then the read's piece.
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "vehicles/VehicleList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavo;
    fuzz::FuzzInput input(data, size);
    const std::size_t count = input.Byte() % 16;
    std::vector<Vehicle> vehicles(count);
    for (Vehicle& vehicle : vehicles) {
        vehicle.Category = static_cast<VehicleCategory>(input.Byte() % 4);
        vehicle.Plate = AsGbkBytes(std::string(input.Piece()));
    }
    const GbkBytes read = AsGbkBytes(std::string(input.Piece()));
    const VehicleList list(vehicles);
    PlateKey readKey;
    const bool readable = NormalisePlate(read, readKey) && readKey.Size > 0;
    for (const bool tolerant : {false, true}) {
        const VehicleMatch match = list.Find(read, tolerant);
        if (!readable) {
            FUZZ_CHECK(match.Found == nullptr);
            continue;
        }
        bool exactListed = false;
        bool blacklistLookAlike = false;
        PlateKey readLookAlike = readKey;
        MapLookAlikes(readLookAlike);
        for (const Vehicle& vehicle : list.Vehicles()) {
            PlateKey key;
            FUZZ_CHECK(NormalisePlate(vehicle.Plate, key));
            exactListed = exactListed || key.View() == readKey.View();
            MapLookAlikes(key);
            blacklistLookAlike =
                blacklistLookAlike || (vehicle.Category == VehicleCategory::Blacklist &&
                                       key.View() == readLookAlike.View() &&
                                       PlateCharacters(key) >= kLeastTolerantCharacters &&
                                       PlateCharacters(readKey) >= kLeastTolerantCharacters);
        }
        if (match.Kind == MatchKind::Exact) {
            PlateKey key;
            FUZZ_CHECK(NormalisePlate(match.Found->Plate, key) && key.View() == readKey.View());
            FUZZ_CHECK(!match.Suspect);
            continue;
        }
        FUZZ_CHECK(!exactListed);
        if (!tolerant) {
            FUZZ_CHECK(match.Found == nullptr);
            continue;
        }
        if (match.Found != nullptr) {
            PlateKey key;
            FUZZ_CHECK(NormalisePlate(match.Found->Plate, key));
            FUZZ_CHECK(PlateCharacters(key) >= kLeastTolerantCharacters);
            FUZZ_CHECK(PlateCharacters(readKey) >= kLeastTolerantCharacters);
            FUZZ_CHECK(match.Suspect == (match.Found->Category == VehicleCategory::Blacklist));
        }
        if (blacklistLookAlike)
            FUZZ_CHECK(match.Suspect && match.Kind == MatchKind::LookAlike);
    }
    return 0;
}
