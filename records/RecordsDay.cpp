// The recognitions of one day for the records window: read from the daily index or from the
// archive's picture names, and filtered by plate part, side and state.
#include "records/RecordsDay.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "records/ArchiveSweep.h"
#include "records/RecognitionIndex.h"

namespace tavo {

namespace fs = std::filesystem;

namespace {

// The columns of the index that the window uses; the index has twelve, and may have more.
enum IndexColumn : std::size_t {
    kReceivedColumn = 0,
    kSideColumn = 1,
    kAddressColumn = 2,
    kPlateColumn = 3,
    kFullPictureColumn = 5,
    kCloseUpColumn = 6,
    kStateColumn = 11,
    kIndexColumns = 12,
    // With the vehicle list: 类别, 姓名, 名单车牌, 判定 after the thirteenth.
    kCategoryColumn = 13,
    kDecisionColumn = 16,
    kVehicleIndexColumns = 17,
};

constexpr std::size_t kStampDigits = 14; // yyyymmddhhnnss
constexpr GbkView kPictureExtension = ".jpg";
constexpr GbkView kCloseUpEnding = "_plate";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(GbkView text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// "yyyy-mm-dd hh:nn:ss", optionally followed by more (the milliseconds).
bool IsReceivedTime(GbkView text) {
    constexpr GbkView kPattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() < kPattern.size())
        return false;
    for (std::size_t i = 0; i < kPattern.size(); ++i)
        if (kPattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != kPattern[i])
            return false;
    return true;
}

// The complete records of a CSV text, each as its fields. Quotes count only at the start of a
// field; a record ends at CR LF or LF outside quotes; a last record without its line end is left
// out.
std::vector<std::vector<GbkBytes>> CsvRecords(GbkView csv) {
    std::vector<std::vector<GbkBytes>> records;
    std::vector<GbkBytes> fields;
    GbkBytes field;
    bool quoted = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < csv.size() && csv[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            fieldStart = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            fields.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(fields));
            fields.clear();
            fieldStart = true;
        } else {
            field += c;
            fieldStart = false;
        }
    }
    return records;
}

// Newest first; rows of the same time keep the later one first (the caller hands them in the
// order they were written).
void SortNewestFirst(std::vector<DayRecord>& rows) {
    std::reverse(rows.begin(), rows.end());
    std::stable_sort(rows.begin(), rows.end(), [](const DayRecord& a, const DayRecord& b) {
        return a.ReceivedAt > b.ReceivedAt;
    });
}

// One archive picture name, taken apart.
struct PictureName {
    GbkBytes Name;
    GbkBytes Stamp;   // yyyymmddhhnnss
    GbkBytes Plate;   // as the name holds it
    GbkBytes Variant; // "_<tag>_<counter>" of a second-choice name; empty for the first choice
    bool CloseUp = false;
    std::int64_t Second = 0; // seconds since 1970-01-01 of the stamp, for pairing
};

// "_<tag>_<counter>" at the end of the text: the counter digits, and the tag of digits (a
// minus first, or none at all). Its length, or 0 when the text does not end so. Only a '_' that
// is a character of its own counts: the second byte of a GBK character may be 0x5F too.
std::size_t VariantLength(GbkView rest) {
    std::size_t tagBar = GbkView::npos;
    std::size_t counterBar = GbkView::npos;
    for (std::size_t at = 0; at < rest.size(); at += GbkCharacterLength(rest, at)) {
        if (rest[at] == '_') {
            tagBar = counterBar;
            counterBar = at;
        }
    }
    if (tagBar == GbkView::npos || counterBar + 1 == rest.size() ||
        !AllDigits(rest.substr(counterBar + 1)))
        return 0;
    GbkView tag = rest.substr(tagBar + 1, counterBar - tagBar - 1);
    if (tag.starts_with('-'))
        tag.remove_prefix(1);
    return AllDigits(tag) ? rest.size() - tagBar : 0;
}

bool ParsePictureName(GbkView name, PictureName& picture) {
    if (name.size() < kStampDigits + 1 + kPictureExtension.size() ||
        !AllDigits(name.substr(0, kStampDigits)) || name[kStampDigits] != '_')
        return false;
    // The extension in any case: Windows names do not tell case apart.
    GbkBytes extension(name.substr(name.size() - kPictureExtension.size()));
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (extension != kPictureExtension)
        return false;
    const GbkView stamp = name.substr(0, kStampDigits);
    LocalTime time;
    if (!DateOfNames(stamp.substr(0, 4), stamp.substr(4, 2), stamp.substr(6, 2), time))
        return false;
    auto number = [&](std::size_t at) { return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0'); };
    picture.Second = DayNumber(time) * 86400 + number(8) * 3600 + number(10) * 60 + number(12);
    GbkView rest =
        name.substr(kStampDigits + 1, name.size() - kStampDigits - 1 - kPictureExtension.size());
    picture.CloseUp = rest.ends_with(kCloseUpEnding);
    if (picture.CloseUp)
        rest.remove_suffix(kCloseUpEnding.size());
    const std::size_t variant = VariantLength(rest);
    picture.Variant = GbkBytes(rest.substr(rest.size() - variant));
    picture.Plate = GbkBytes(rest.substr(0, rest.size() - variant));
    picture.Stamp = GbkBytes(stamp);
    picture.Name = GbkBytes(name);
    return true;
}

// "yyyy-mm-dd hh:nn:ss" of a stamp.
GbkBytes StampTime(GbkView stamp) {
    GbkBytes text;
    text.reserve(19);
    text.append(stamp.substr(0, 4)).append("-").append(stamp.substr(4, 2)).append("-");
    text.append(stamp.substr(6, 2)).append(" ").append(stamp.substr(8, 2)).append(":");
    text.append(stamp.substr(10, 2)).append(":").append(stamp.substr(12, 2));
    return text;
}

char FoldLatin(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// True when `part` stands in `plate` from the character at `at`.
bool MatchesAt(GbkView plate, std::size_t at, GbkView part) {
    for (std::size_t j = 0; j < part.size();) {
        if (at >= plate.size())
            return false;
        const std::size_t wanted = GbkCharacterLength(part, j);
        const std::size_t found = GbkCharacterLength(plate, at);
        if (wanted != found)
            return false;
        if (wanted == 1 ? FoldLatin(plate[at]) != FoldLatin(part[j])
                        : plate.substr(at, 2) != part.substr(j, 2))
            return false;
        at += found;
        j += wanted;
    }
    return true;
}

GbkBytes NameOf(const fs::path& path) {
    return Utf16ToGbk(path.filename().u16string());
}

// The names in a folder, links and all (only names are looked at).
std::vector<GbkBytes> NamesIn(const fs::path& folder, const StopAsked& stopAsked) {
    std::vector<GbkBytes> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (stopAsked && stopAsked())
            break;
        names.push_back(NameOf(it->path()));
    }
    return names;
}

} // namespace

GbkView DayRecord::ClockTime() const {
    constexpr std::size_t kClockAt = 11, kClockLength = 8;
    if (ReceivedAt.size() < kClockAt + kClockLength)
        return {};
    return GbkView(ReceivedAt).substr(kClockAt, kClockLength);
}

std::vector<DayRecord> RecordsFromIndex(GbkView csv, bool* vehicleColumns) {
    std::vector<DayRecord> rows;
    for (std::vector<GbkBytes>& fields : CsvRecords(csv)) {
        if (fields.size() < kIndexColumns || !IsReceivedTime(fields[kReceivedColumn]))
            continue;
        DayRecord row;
        row.ReceivedAt = std::move(fields[kReceivedColumn]);
        row.Side = std::move(fields[kSideColumn]);
        row.Address = std::move(fields[kAddressColumn]);
        row.Plate = std::move(fields[kPlateColumn]);
        row.FullPicturePath = std::move(fields[kFullPictureColumn]);
        row.CloseUpPicturePath = std::move(fields[kCloseUpColumn]);
        row.State = std::move(fields[kStateColumn]);
        if (fields.size() >= kVehicleIndexColumns) {
            row.Category = std::move(fields[kCategoryColumn]);
            row.Decision = std::move(fields[kDecisionColumn]);
            if (vehicleColumns)
                *vehicleColumns = true;
        }
        rows.push_back(std::move(row));
    }
    SortNewestFirst(rows);
    return rows;
}

std::vector<DayRecord> RecordsFromArchiveNames(GbkView address, GbkView side, GbkView folder,
                                               const std::vector<GbkBytes>& names) {
    std::vector<PictureName> fulls;
    std::vector<PictureName> closeUps;
    for (const GbkBytes& name : names) {
        PictureName picture;
        if (ParsePictureName(name, picture))
            (picture.CloseUp ? closeUps : fulls).push_back(std::move(picture));
    }
    // Full pictures by plate and second, in name order, for the close-ups to find.
    std::sort(fulls.begin(), fulls.end(),
              [](const PictureName& a, const PictureName& b) { return a.Name < b.Name; });
    std::map<std::pair<GbkBytes, std::int64_t>, std::vector<std::size_t>> fullsAt;
    for (std::size_t i = 0; i < fulls.size(); ++i)
        fullsAt[{fulls[i].Plate, fulls[i].Second}].push_back(i);
    std::vector<bool> taken(fulls.size(), false);
    std::vector<std::size_t> closeUpOf(fulls.size(), closeUps.size());

    // A close-up's full picture: the same plate, saved in the same second or the next one, the
    // same second-choice ending preferred.
    auto findFull = [&](const PictureName& closeUp) -> std::optional<std::size_t> {
        for (const std::int64_t second : {closeUp.Second, closeUp.Second + 1}) {
            const auto found = fullsAt.find({closeUp.Plate, second});
            if (found == fullsAt.end())
                continue;
            std::optional<std::size_t> any;
            for (const std::size_t i : found->second) {
                if (taken[i])
                    continue;
                if (fulls[i].Variant == closeUp.Variant)
                    return i;
                if (!any)
                    any = i;
            }
            if (any)
                return any;
        }
        return std::nullopt;
    };

    const GbkBytes prefix = GbkBytes(folder) + "\\";
    std::vector<std::pair<GbkBytes, DayRecord>> keyed; // sort key: stamp, then name
    std::sort(closeUps.begin(), closeUps.end(),
              [](const PictureName& a, const PictureName& b) { return a.Name < b.Name; });
    auto addRow = [&](const PictureName* full, const PictureName* closeUp) {
        const PictureName& first = closeUp ? *closeUp : *full;
        DayRecord row;
        row.ReceivedAt = StampTime(first.Stamp);
        row.Side = GbkBytes(side);
        row.Address = GbkBytes(address);
        row.Plate = first.Plate;
        if (full)
            row.FullPicturePath = prefix + full->Name;
        if (closeUp)
            row.CloseUpPicturePath = prefix + closeUp->Name;
        keyed.emplace_back(first.Stamp + (full ? full->Name : closeUp->Name), std::move(row));
    };
    for (std::size_t c = 0; c < closeUps.size(); ++c) {
        if (const std::optional<std::size_t> full = findFull(closeUps[c])) {
            taken[*full] = true;
            closeUpOf[*full] = c;
        } else {
            addRow(nullptr, &closeUps[c]);
        }
    }
    for (std::size_t i = 0; i < fulls.size(); ++i)
        addRow(&fulls[i], closeUpOf[i] < closeUps.size() ? &closeUps[closeUpOf[i]] : nullptr);

    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<DayRecord> rows;
    rows.reserve(keyed.size());
    for (auto& [key, row] : keyed)
        rows.push_back(std::move(row));
    return rows;
}

RecordsDay ReadRecordsDay(const LocalTime& day, const CameraAddresses& addresses,
                          const StopAsked& stopAsked) {
    RecordsDay result;
    const fs::path index = ProgramPath(IndexFilePath(day));
    std::error_code error;
    GbkBytes csv;
    if (fs::is_regular_file(index, error) &&
        ReadWholeHostFile(index, csv.bytesToFill(), WhileReading::WritersAllowed)) {
        result.Source = DaySource::Index;
        result.Rows = RecordsFromIndex(csv, &result.VehicleColumns);
        for (auto row = result.Rows.rbegin(); row != result.Rows.rend(); ++row) {
            if (!row->State.empty() && std::find(result.States.begin(), result.States.end(),
                                                 row->State) == result.States.end())
                result.States.push_back(row->State);
            if (!row->Decision.empty() &&
                std::find(result.Decisions.begin(), result.Decisions.end(), row->Decision) ==
                    result.Decisions.end())
                result.Decisions.push_back(row->Decision);
        }
        return result;
    }

    const GbkBytes left = TrimText(addresses.Left);
    const GbkBytes right = TrimText(addresses.Right);
    for (const GbkBytes& address : NamesIn(ProgramPath("Log"), stopAsked)) {
        const GbkBytes folder = "Log\\" + address + "\\" + DateFolders(day);
        const fs::path host = ProgramPath(folder);
        if (IsHostLink(ProgramPath("Log\\" + address)) || !fs::is_directory(host, error))
            continue;
        const GbkBytes side = address == left    ? Utf8ToGbk("左")
                              : address == right ? Utf8ToGbk("右")
                                                 : GbkBytes();
        std::vector<DayRecord> rows =
            RecordsFromArchiveNames(address, side, folder, NamesIn(host, stopAsked));
        result.Source = DaySource::ArchiveNames;
        result.Rows.insert(result.Rows.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    }
    std::stable_sort(
        result.Rows.begin(), result.Rows.end(),
        [](const DayRecord& a, const DayRecord& b) { return a.ReceivedAt > b.ReceivedAt; });
    return result;
}

bool PlateContains(GbkView plate, GbkView part) {
    if (part.empty())
        return true;
    for (std::size_t at = 0; at < plate.size(); at += GbkCharacterLength(plate, at))
        if (MatchesAt(plate, at, part))
            return true;
    return false;
}

std::vector<std::uint32_t> FilterRecords(const std::vector<DayRecord>& rows,
                                         const RecordsFilter& filter) {
    GbkBytes side;
    if (filter.Side != SideFilter::All)
        side = Utf8ToGbk(filter.Side == SideFilter::Left ? "左" : "右");
    std::vector<std::uint32_t> shown;
    shown.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DayRecord& row = rows[i];
        if ((side.empty() || row.Side == side) &&
            (filter.State.empty() || row.State == filter.State) &&
            (filter.Decision.empty() || row.Decision == filter.Decision) &&
            PlateContains(row.Plate, filter.PlatePart))
            shown.push_back(static_cast<std::uint32_t>(i));
    }
    return shown;
}

} // namespace tavo
