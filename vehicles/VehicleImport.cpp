// An imported CSV: header mapping, its lines read as the list's file reads them, and the merge.
#include "vehicles/VehicleImport.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "common/GbkText.h"

namespace tavo {

namespace {

// Reasons are written in UTF-8 and kept in GBK, like the list's other texts.
GbkBytes Reason(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

// English header names, accepted beside the Chinese ones at the same column positions.
constexpr std::array<std::string_view, kVehicleColumnCount> kEnglishNames = {
    "plate", "category", "name", "phone", "unit", "from", "to", "note"};

// A header field as trimmed UTF-8 with ASCII letters in lower case.
std::string HeaderName(const std::string& field, bool utf8) {
    // With utf8 false, the field is read as GBK and turned into UTF-8 so it can be compared with
    // the UTF-8 column names. Bytes 0x20 and below are trimmed from both ends, and only ASCII is
    // lower-cased, so "  Plate " becomes "plate". UTF-8 multi-byte characters have no bytes from A
    // to Z, so Chinese names are left as they are.
    std::string text = utf8 ? field : GbkToUtf8(AsGbk(field));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= 0x20)
        ++start;
    text.erase(0, start);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The key's bytes as a std::string, for use as a hash-map key.
std::string KeyText(const PlateKey& key) {
    return std::string(key.View().bytes());
}

// The listed vehicle after the file's columns are taken.
Vehicle Updated(const Vehicle& listed, const Vehicle& imported, const ImportColumns& columns) {
    // Starts from the listed vehicle, so columns the file lacks keep their listed values. The
    // plate always takes the file's spelling, which shares its normalised key with the listed one.
    Vehicle result = listed;
    result.Plate = imported.Plate;
    if (columns.Has(kCategoryColumn))
        result.Category = imported.Category;
    if (columns.Has(kNameColumn))
        result.Name = imported.Name;
    if (columns.Has(kPhoneColumn))
        result.Phone = imported.Phone;
    if (columns.Has(kUnitColumn))
        result.Unit = imported.Unit;
    if (columns.Has(kFromColumn))
        result.ValidFrom = imported.ValidFrom;
    if (columns.Has(kToColumn))
        result.ValidTo = imported.ValidTo;
    if (columns.Has(kNoteColumn))
        result.Note = imported.Note;
    return result;
}

bool DatesInOrder(const Vehicle& vehicle) {
    // A missing date on either side leaves nothing to order.
    return !vehicle.ValidFrom || !vehicle.ValidTo || *vehicle.ValidFrom <= *vehicle.ValidTo;
}

// The listed vehicles by their normalised plates.
std::unordered_map<std::string, std::size_t> ListedByKey(const std::vector<Vehicle>& listed) {
    std::unordered_map<std::string, std::size_t> byKey;
    byKey.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        PlateKey key;
        // Listed plates that do not normalise are left out, and emplace keeps the first index of a
        // key.
        if (NormalisePlate(listed[i].Plate, key))
            byKey.emplace(KeyText(key), i);
    }
    return byKey;
}

const Vehicle* ListedVehicle(const std::unordered_map<std::string, std::size_t>& byKey,
                             const std::vector<Vehicle>& listed, const Vehicle& imported) {
    PlateKey key;
    if (!NormalisePlate(imported.Plate, key))
        return nullptr;
    const auto found = byKey.find(KeyText(key));
    return found == byKey.end() ? nullptr : &listed[found->second];
}

VehicleImport Unusable(std::string_view why) {
    VehicleImport reading;
    reading.Failure = Reason(why);
    return reading;
}

} // namespace

// A column is present when the header named it.
std::array<bool, kVehicleColumnCount> ImportColumns::Present() const {
    std::array<bool, kVehicleColumnCount> present{};
    for (std::size_t i = 0; i < kVehicleColumnCount; ++i)
        present[i] = At[i] != kAbsent;
    return present;
}

bool MapImportHeader(const std::vector<std::string>& header, bool utf8, ImportColumns& columns,
                     GbkBytes& failure) {
    // Reset first, so no position from an earlier header survives.
    columns = ImportColumns();
    for (std::size_t at = 0; at < header.size(); ++at) {
        const std::string name = HeaderName(header[at], utf8);
        // Each header field is checked against every column, and unknown fields are ignored. A
        // column named twice, such as by both 车牌 and plate, fails the whole header.
        for (std::size_t column = 0; column < kVehicleColumnCount; ++column) {
            if (name != kVehicleColumnNamesUtf8[column] && name != kEnglishNames[column])
                continue;
            if (columns.At[column] != ImportColumns::kAbsent) {
                failure = Reason("标题行中“") + Utf8ToGbk(kVehicleColumnNamesUtf8[column]) +
                          Reason("”列出现两次");
                return false;
            }
            // `at` is the field's position in each line; the lines are read through these
            // positions.
            columns.At[column] = at;
        }
    }
    // Only the plate column is required.
    if (!columns.Has(kPlateColumn)) {
        failure = Reason("标题行中没有“车牌”列");
        return false;
    }
    return true;
}

VehicleImport ParseVehicleImport(std::string_view bytes) {
    ListCsvOpening csv;
    std::vector<std::string> fields;
    GbkBytes failure;
    if (!csv.Open(bytes, fields, failure)) {
        VehicleImport refused;
        refused.Failure = std::move(failure);
        return refused;
    }
    const TextEncoding encoding = csv.Encoding();
    CsvReader& reader = csv.Records();
    std::int32_t line = 0;
    VehicleImport reading;
    reading.Encoding = encoding;
    if (!MapImportHeader(fields, false, reading.Columns, reading.Failure))
        return reading;
    const std::array<bool, kVehicleColumnCount> present = reading.Columns.Present();

    std::unordered_map<std::string, std::int32_t> lineOfKey;
    std::vector<std::string> ordered(kVehicleColumnCount);
    // Lines that cannot be used, against the usable ones (lines past a full list are neither).
    std::size_t unusable = 0;
    // A skipped line counts in both `unusable`, which can refuse the file, and SkippedCount. Only
    // the first kMostSkippedKept reasons are kept.
    auto skip = [&](std::int32_t at, GbkBytes reason) {
        ++unusable;
        ++reading.SkippedCount;
        if (reading.Skipped.size() < kMostSkippedKept)
            reading.Skipped.push_back({at, std::move(reason)});
    };
    for (;;) {
        const CsvReader::Outcome next = reader.Next(fields, line);
        if (next == CsvReader::Outcome::End)
            break;
        if (next == CsvReader::Outcome::OpenQuote) {
            // The rest of the file would be one field: nothing of it can be trusted.
            VehicleImport refused = Unusable("第 " + std::to_string(line) + " 行的引号未闭合");
            refused.Encoding = encoding;
            return refused;
        }
        // A line whose fields are all empty is neither usable nor skipped.
        if (AllFieldsEmpty(fields))
            continue;
        for (std::size_t column = 0; column < kVehicleColumnCount; ++column) {
            const std::size_t at = reading.Columns.At[column];
            // A field past the end of a short line reads as empty.
            ordered[column] = at < fields.size() ? fields[at] : std::string();
        }
        Vehicle vehicle;
        GbkBytes reason;
        if (!VehicleOfFields(ordered, present, vehicle, reason)) {
            skip(line, std::move(reason));
            continue;
        }
        PlateKey key;
        if (!NormalisePlate(vehicle.Plate, key) || key.Size == 0) {
            skip(line, Reason("车牌无效"));
            continue;
        }
        // A second line with the same normalised plate fails emplace, and `first` points to the
        // earlier line, whose number goes into the reason. The first line wins.
        const auto [first, added] = lineOfKey.emplace(KeyText(key), line);
        if (!added) {
            skip(line, Reason("车牌与第 ") + DecimalText(first->second) + Reason(" 行重复"));
            continue;
        }
        // The plate was recorded above, so a later duplicate of a line past the full list still
        // counts as a duplicate. Lines past kMostVehicles are skipped but not counted as unusable,
        // so a large file is not refused for being full.
        if (reading.Vehicles.size() >= kMostVehicles) {
            ++reading.SkippedCount;
            if (reading.Skipped.size() < kMostSkippedKept)
                reading.Skipped.push_back({line, Reason("名单已满 100000 辆")});
            continue;
        }
        reading.Vehicles.push_back({std::move(vehicle), line});
    }
    // Refused when unusable lines outnumber usable ones: 3 bad and 2 good lines refuse the file,
    // while 2 and 2 do not.
    if (unusable > reading.Vehicles.size()) {
        VehicleImport refused =
            Unusable("无法使用的行（" + std::to_string(unusable) + " 行）多于可用的行（" +
                     std::to_string(reading.Vehicles.size()) + " 行）");
        refused.Encoding = encoding;
        return refused;
    }
    reading.Usable = true;
    return reading;
}

ImportPreview PreviewImport(const std::vector<Vehicle>& listed, const VehicleImport& imported) {
    ImportPreview preview;
    const auto byKey = ListedByKey(listed);
    std::size_t named = 0;
    // The number of new vehicles the list can still take.
    std::size_t room = listed.size() < kMostVehicles ? kMostVehicles - listed.size() : 0;
    for (const ImportedVehicle& vehicle : imported.Vehicles) {
        const Vehicle* found = ListedVehicle(byKey, listed, vehicle.Value);
        if (!found) {
            // New vehicles beyond the room count as LeftOut, in the file's order, just as
            // MergeImport stops adding them.
            if (room > 0) {
                ++preview.New;
                --room;
            } else {
                ++preview.LeftOut;
            }
            continue;
        }
        ++named;
        const Vehicle merged = Updated(*found, vehicle.Value, imported.Columns);
        // A merge that would put the start after the end is reported, and the vehicle is kept as
        // listed, as MergeImport also does.
        if (!DatesInOrder(merged))
            preview.Unmergeable.push_back(
                {vehicle.Line, Reason("合并后起始日期晚于截止日期，此车不变")});
        else if (*found == merged)
            ++preview.Unchanged;
        else
            ++preview.Changed;
    }
    // Counts the listed vehicles the file does not name.
    preview.Removed = listed.size() - named;
    return preview;
}

std::vector<Vehicle> MergeImport(const std::vector<Vehicle>& listed,
                                 const VehicleImport& imported) {
    // Copies the list first, so the listed order is kept. `found - listed.data()` is the same
    // index in merged, because appended vehicles only come after the copied ones.
    std::vector<Vehicle> merged = listed;
    const auto byKey = ListedByKey(listed);
    for (const ImportedVehicle& vehicle : imported.Vehicles) {
        const Vehicle* found = ListedVehicle(byKey, listed, vehicle.Value);
        if (found) {
            Vehicle updated = Updated(*found, vehicle.Value, imported.Columns);
            if (DatesInOrder(updated))
                merged[static_cast<std::size_t>(found - listed.data())] = std::move(updated);
        } else if (merged.size() < kMostVehicles) {
            merged.push_back(vehicle.Value);
        }
    }
    return merged;
}

// Only the file's vehicles remain, in the file's order.
std::vector<Vehicle> ReplaceWithImport(const VehicleImport& imported) {
    std::vector<Vehicle> vehicles;
    vehicles.reserve(imported.Vehicles.size());
    for (const ImportedVehicle& vehicle : imported.Vehicles)
        vehicles.push_back(vehicle.Value);
    return vehicles;
}

GbkBytes ImportPreviewText(const ImportPreview& preview, std::size_t skipped) {
    // Unmergeable vehicles count with the skipped lines: 2 skipped lines and 1 unmergeable vehicle
    // give "3 行无法使用".
    skipped += preview.Unmergeable.size();
    GbkBytes text = DecimalText(static_cast<long long>(preview.New)) + Reason(" 辆新增，") +
                    DecimalText(static_cast<long long>(preview.Changed)) + Reason(" 辆修改，") +
                    DecimalText(static_cast<long long>(preview.Unchanged)) + Reason(" 辆不变");
    if (skipped > 0)
        text = std::move(text) + Reason("，") + DecimalText(static_cast<long long>(skipped)) +
               Reason(" 行无法使用");
    if (preview.LeftOut > 0)
        text = std::move(text) + Reason("；名单已满 100000 辆，合并时 ") +
               DecimalText(static_cast<long long>(preview.LeftOut)) + Reason(" 辆新车辆不能加入");
    return text;
}

} // namespace tavo
