// The records window's readers on any bytes. An index line the station writes is read back
// field for field, whatever its plate, address, side, state and paths hold (quotes, commas, line
// ends, GBK with any second byte); any other bytes read as an index give only rows with a time;
// any picture names give rows whose paths name those pictures; and a plate part found in a plate
// is found in it whatever the case of its Latin letters.
#include <algorithm>
#include <vector>

#include "records/RecognitionIndex.h"
#include "records/RecordsDay.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using tavo::AsGbk;
using tavo::GbkBytes;
using tavo::GbkView;

GbkBytes Lower(GbkView text) {
    GbkBytes lower(text);
    // Only single-byte letters: the second byte of a GBK character stays as it is.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto c = static_cast<unsigned char>(lower[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < lower.size()) {
            const auto next = static_cast<unsigned char>(lower[i + 1]);
            if ((next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFE)) {
                ++i;
                continue;
            }
        }
        if (c >= 'A' && c <= 'Z')
            lower[i] = static_cast<char>(c + 32);
    }
    return lower;
}

void WrittenLineReadsBack(tavo::fuzz::FuzzInput& input) {
    tavo::TResultRecord row;
    row.ReceivedAt = tavo::LocalTime{2024, 3, 5, 14, 7, 9, input.Byte() * 3};
    // Any bytes, taken as GBK.
    const GbkBytes side(AsGbk(input.Piece()));
    row.Address = AsGbk(input.Piece());
    row.Plate = AsGbk(input.Piece());
    row.FullPicturePath = AsGbk(input.Piece());
    row.CloseUpPicturePath = AsGbk(input.Piece());
    row.State = static_cast<tavo::ResultState>(input.Byte() % 4);
    const tavo::DayRows rows =
        tavo::RecordsFromIndex(tavo::IndexHeaderLine() + tavo::IndexLine(row, side));
    FUZZ_CHECK(rows.size() == 1);
    FUZZ_CHECK(rows[0].Side() == side && rows[0].Address() == row.Address &&
               rows[0].Plate() == row.Plate &&
               rows[0].State() == tavo::ResultStateName(row.State) &&
               rows[0].FullPicturePath() == row.FullPicturePath &&
               rows[0].CloseUpPicturePath() == row.CloseUpPicturePath);
}

void AnyBytesGiveRowsWithATime(tavo::fuzz::FuzzInput& input) {
    for (const tavo::DayRecord& row : tavo::RecordsFromIndex(AsGbk(input.Rest())))
        FUZZ_CHECK(row.ClockTime().size() == 8);
}

void NamesGiveTheirPictures(tavo::fuzz::FuzzInput& input) {
    std::vector<GbkBytes> names;
    while (names.size() < 16) {
        const GbkView name = AsGbk(input.Piece());
        if (name.empty())
            break;
        names.emplace_back(name);
    }
    const GbkBytes folder = GbkView("Log\\a\\2024\\03\\05");
    const tavo::DayRows rows = tavo::RecordsFromArchiveNames("a", "", folder, names);
    std::size_t pictures = 0;
    for (const tavo::DayRecord& row : rows) {
        FUZZ_CHECK(!row.FullPicturePath().empty() || !row.CloseUpPicturePath().empty());
        for (const GbkView path : {row.FullPicturePath(), row.CloseUpPicturePath()}) {
            if (path.empty())
                continue;
            ++pictures;
            FUZZ_CHECK(path.starts_with(folder + "\\"));
            const GbkBytes name(path.substr(folder.size() + 1));
            FUZZ_CHECK(std::find(names.begin(), names.end(), name) != names.end());
        }
    }
    FUZZ_CHECK(pictures <= names.size());
}

void PartsMatchWithoutCase(tavo::fuzz::FuzzInput& input) {
    const GbkView plate = AsGbk(input.Piece());
    const GbkView part = AsGbk(input.Piece());
    FUZZ_CHECK(tavo::PlateContains(plate, part) == tavo::PlateContains(Lower(plate), Lower(part)));
    // A plate holds itself.
    FUZZ_CHECK(tavo::PlateContains(plate, plate));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavo::fuzz::FuzzInput input(data, size);
    switch (input.Byte() % 4) {
    case 0:
        WrittenLineReadsBack(input);
        break;
    case 1:
        AnyBytesGiveRowsWithATime(input);
        break;
    case 2:
        NamesGiveTheirPictures(input);
        break;
    default:
        PartsMatchWithoutCase(input);
        break;
    }
    return 0;
}
