// The recognitions of one day for the records window: read from the daily index or from the
// archive's picture names, and filtered by plate part, side and state.
#include "records/RecordsDay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "common/tavoLogUnit.h"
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

// The CSV bounds of an index line.
constexpr CsvLimits kIndexCsvLimits{kMostIndexFields, kMostIndexFieldBytes};

// A stop asked before each record and before each piece of an index: once it says yes, the
// reading stops, and it is not asked again.
class Stopping {
public:
    explicit Stopping(const StopAsked& asked) : asked_(asked) {}
    bool operator()() {
        if (!stopped_ && asked_ && asked_())
            stopped_ = true;
        return stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    const StopAsked& asked_;
    bool stopped_ = false;
};

// The recognitions of an index's records, in the order written, added to `rows`: every record
// with its line end, until a stop is asked. A last record without its line end is being written
// at this moment, and is left out.
void AddIndexRows(CsvRecordReader& reader, Stopping& stopping, DayRows& rows) {
    std::vector<std::string> fields;
    while (!stopping() && reader.Next(fields) == CsvRecordReader::Outcome::Record) {
        if (fields.size() < kIndexColumns || !IsReceivedTime(AsGbk(fields[kReceivedColumn])))
            continue;
        const bool vehicle = fields.size() >= kVehicleIndexColumns;
        const auto field = [&](std::size_t column) { return AsGbk(fields[column]); };
        rows.emplace_back(field(kReceivedColumn), field(kSideColumn), field(kAddressColumn),
                          field(kPlateColumn), field(kStateColumn), field(kFullPictureColumn),
                          field(kCloseUpColumn), vehicle ? field(kCategoryColumn) : GbkView(),
                          vehicle ? field(kDecisionColumn) : GbkView());
    }
}

// Newest first; rows of the same time keep the later one first (the caller hands them in the
// order they were written).
void SortNewestFirst(DayRows& rows) {
    std::reverse(rows.begin(), rows.end());
    const auto newer = [](const DayRecord& a, const DayRecord& b) {
        return a.ReceivedAt() > b.ReceivedAt();
    };
    // An index is written in time order: the sort (and its buffer) only for one that is not.
    if (!std::is_sorted(rows.begin(), rows.end(), newer))
        std::stable_sort(rows.begin(), rows.end(), newer);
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

// One of a day's index files, relative to the program folder.
struct IndexFile {
    GbkBytes Path;
    bool KeptAtExit = false; // index_YYYYMMDD-N.csv
};

// The day's index files that exist: its own, then those kept at exit by their number.
std::vector<IndexFile> IndexFilesOf(const LocalTime& day, const StopAsked& stopAsked) {
    const GbkBytes own = IndexFilePath(day);
    const std::size_t bar = own.rfind('\\');
    const GbkBytes folder = own.substr(0, bar);
    const GbkView name = GbkView(own).substr(bar + 1);
    const GbkView stem = name.substr(0, name.rfind('.'));
    const GbkView extension = name.substr(stem.size());

    std::vector<IndexFile> files;
    std::error_code error;
    if (fs::is_regular_file(ProgramPath(own), error))
        files.push_back({own, false});
    std::vector<std::pair<std::uint64_t, GbkBytes>> kept;
    for (const GbkBytes& found : NamesIn(ProgramPath(folder), stopAsked)) {
        const GbkView text = found;
        if (text.size() <= stem.size() + 1 + extension.size() || !text.starts_with(stem) ||
            text[stem.size()] != '-' || !text.ends_with(extension))
            continue;
        const GbkView number =
            text.substr(stem.size() + 1, text.size() - stem.size() - 1 - extension.size());
        if (number.size() > 9 || !AllDigits(number))
            continue;
        const GbkBytes path = folder + "\\" + found;
        if (!fs::is_regular_file(ProgramPath(path), error))
            continue;
        std::uint64_t value = 0;
        for (const char digit : number)
            value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        kept.emplace_back(value, path);
    }
    std::sort(kept.begin(), kept.end());
    for (auto& [number, path] : kept)
        files.push_back({std::move(path), true});
    return files;
}

// Adds the recognitions of one index file to `rows`, in the order written, reading at most
// `budget` bytes (less what was read); `cut` is set when the file held more. False when a stop
// was asked.
bool AddIndexFile(const fs::path& file, std::uint64_t& budget, bool& cut, DayRows& rows,
                  const StopAsked& stopAsked) {
    Stopping stopping(stopAsked);
    HostFile host = detail::OpenHostFileForReading(file, WhileReading::WritersAllowed);
    if (!host)
        return true; // gone meanwhile, or not readable: the others still count
    constexpr std::size_t kPieceBytes = 64 * 1024;
    std::vector<char> buffer(kPieceBytes);
    const auto next = [&]() -> std::string_view {
        if (stopping())
            return {};
        if (budget == 0) {
            char more = 0;
            if (std::fread(&more, 1, 1, host.Get()) == 1)
                cut = true;
            return {};
        }
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(budget, buffer.size()));
        const std::size_t got = std::fread(buffer.data(), 1, wanted, host.Get());
        budget -= got;
        return std::string_view(buffer.data(), got);
    };
    CsvRecordReader reader(next, kIndexCsvLimits);
    AddIndexRows(reader, stopping, rows);
    return !stopping.Stopped();
}

// The values of one field of the rows (but the empty one), in the order they first occur,
// oldest row first.
std::vector<GbkBytes> ValuesOf(const DayRows& rows, GbkView (DayRecord::*field)() const) {
    std::vector<GbkBytes> values;
    std::set<GbkView> seen;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const GbkView value = ((*row).*field)();
        if (!value.empty() && seen.insert(value).second)
            values.push_back(GbkBytes(value));
    }
    return values;
}

} // namespace

DayRecord::DayRecord(GbkView receivedAt, GbkView side, GbkView address, GbkView plate,
                     GbkView state, GbkView fullPicturePath, GbkView closeUpPicturePath,
                     GbkView category, GbkView decision) {
    const GbkView fields[kFields] = {
        receivedAt,         side,     address, plate, state, fullPicturePath,
        closeUpPicturePath, category, decision};
    std::size_t length = 0;
    for (const GbkView field : fields)
        length += std::min(field.size(), kMostIndexFieldBytes);
    text_.reserve(length);
    for (std::size_t i = 0; i < kFields; ++i) {
        text_ += fields[i].substr(0, kMostIndexFieldBytes);
        ends_[i] = static_cast<std::uint16_t>(text_.size());
    }
}

GbkView DayRecord::Field(std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return GbkView(text_).substr(start, ends_[index] - start);
}

GbkView DayRecord::ClockTime() const {
    constexpr std::size_t kClockAt = 11, kClockLength = 8;
    const GbkView receivedAt = ReceivedAt();
    if (receivedAt.size() < kClockAt + kClockLength)
        return {};
    return receivedAt.substr(kClockAt, kClockLength);
}

DayRows RecordsFromIndex(GbkView csv, const StopAsked& stopAsked) {
    DayRows rows;
    Stopping stopping(stopAsked);
    CsvRecordReader reader(
        [&] { return stopping() ? std::string_view() : std::exchange(csv, GbkView()).bytes(); },
        kIndexCsvLimits);
    AddIndexRows(reader, stopping, rows);
    SortNewestFirst(rows);
    return rows;
}

DayRows RecordsFromArchiveNames(GbkView address, GbkView side, GbkView folder,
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
        DayRecord row(StampTime(first.Stamp), side, address, first.Plate, GbkView(),
                      full ? GbkView(prefix + full->Name) : GbkView(),
                      closeUp ? GbkView(prefix + closeUp->Name) : GbkView());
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
    DayRows rows;
    for (auto& [key, row] : keyed)
        rows.push_back(std::move(row));
    return rows;
}

RecordsDay ReadRecordsDay(const LocalTime& day, const CameraAddresses& addresses,
                          const StopAsked& asked) {
    // Once a stop is asked, it is not asked again.
    bool stopping = false;
    const StopAsked stopAsked = [&] { return stopping || (stopping = asked && asked()); };
    RecordsDay result;
    const std::vector<IndexFile> files = IndexFilesOf(day, stopAsked);
    if (stopping)
        return result;
    if (!files.empty()) {
        result.Source = DaySource::Index;
        std::uint64_t budget = kMostIndexBytes;
        for (const IndexFile& file : files) {
            const std::size_t before = result.Rows.size();
            if (!AddIndexFile(ProgramPath(file.Path), budget, result.RestLeftOut, result.Rows,
                              stopAsked))
                break;
            if (file.KeptAtExit)
                DebugLog(Utf8ToGbk("记录查询：并入退出时另存的 ") + file.Path + Utf8ToGbk(" 的 ") +
                         DecimalText(static_cast<long long>(result.Rows.size() - before)) +
                         Utf8ToGbk(" 条记录"));
        }
        SortNewestFirst(result.Rows);
        result.States = ValuesOf(result.Rows, &DayRecord::State);
        result.Decisions = ValuesOf(result.Rows, &DayRecord::Decision);
        result.VehicleColumns = !result.Decisions.empty();
        return result;
    }

    std::error_code error;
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
        DayRows rows = RecordsFromArchiveNames(address, side, folder, NamesIn(host, stopAsked));
        result.Source = DaySource::ArchiveNames;
        result.Rows.insert(result.Rows.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
    }
    std::stable_sort(
        result.Rows.begin(), result.Rows.end(),
        [](const DayRecord& a, const DayRecord& b) { return a.ReceivedAt() > b.ReceivedAt(); });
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

std::vector<std::uint32_t> FilterRecords(const DayRows& rows, const RecordsFilter& filter) {
    GbkBytes side;
    if (filter.Side != SideFilter::All)
        side = Utf8ToGbk(filter.Side == SideFilter::Left ? "左" : "右");
    std::vector<std::uint32_t> shown;
    shown.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DayRecord& row = rows[i];
        if ((side.empty() || row.Side() == side) &&
            (filter.State.empty() || row.State() == filter.State) &&
            (filter.Decision.empty() || row.Decision() == filter.Decision) &&
            PlateContains(row.Plate(), filter.PlatePart))
            shown.push_back(static_cast<std::uint32_t>(i));
    }
    return shown;
}

} // namespace tavo
