// The texts of a read at the car park's gates.
#include "records/ParkingText.h"

#include "common/NumberText.h"

namespace tavo {

std::array<GbkBytes, 4> ParkingIndexFields(const std::optional<RecordParking>& parking) {
    if (!parking)
        return {};
    // The outcome word and the entry id are always filled; minutes and due stay empty unless the
    // stay closed.
    std::array<GbkBytes, 4> fields{GbkBytes(AsGbk(ParkingWord(parking->Outcome))), parking->EntryId,
                                   GbkBytes(), GbkBytes()};
    if (parking->Closed) {
        fields[2] = DecimalText(static_cast<long long>(parking->Minutes));
        fields[3] = YuanText(parking->DueFen);
    }
    return fields;
}

GbkBytes ParkingEditText(const RecordParking& parking) {
    // The index's own fields are reused, so the edit text and the index line always agree.
    const std::array<GbkBytes, 4> fields = ParkingIndexFields(parking);
    return fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3];
}

} // namespace tavo
