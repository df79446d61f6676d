// The vehicle list's file: its bytes parsed into a list (encoding, CSV records, the eight
// columns, dates, categories, the lines left out and why), and a list written back.
#include <algorithm>
#include <array>
#include <string>

#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListCsv.h"

namespace tavo {

namespace {

// Skipped lines logged one by one per reading.
constexpr std::size_t kMostLoggedLines = 20;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<bool, kVehicleColumnCount> kAllColumns = {true, true, true, true,
                                                               true, true, true, true};

GbkBytes Reason(std::string_view utf8) {
    return Utf8ToGbk(utf8);
}

VehicleListReading Unusable(std::string_view why) {
    VehicleListReading reading;
    reading.Failure = Utf8ToGbk(why);
    return reading;
}

// Records parsed between two questions whether the station is stopping.
constexpr std::size_t kRecordsBetweenStopQuestions = 4096;

constexpr std::array<std::string_view, kVehicleColumnCount> kEnglishHeader = {
    "plate", "category", "name", "phone", "unit", "from", "to", "note"};

// A header field (GBK) trimmed, its ASCII letters in lower case.
std::string HeaderWord(const std::string& field) {
    std::string word(TrimText(AsGbk(field)).bytes());
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// True when the first record is the list's header: its eight columns named in the list's order
// (the list's own names or their English ones) and nothing after them. A file that is no list,
// or whose columns stand otherwise, would be read into wrong columns.
bool IsListHeader(const std::vector<std::string>& fields, GbkBytes& failure) {
    for (std::size_t i = kVehicleColumnCount; i < fields.size(); ++i) {
        if (!TrimText(AsGbk(fields[i])).empty()) {
            failure = Utf8ToGbk("标题行多于八列");
            return false;
        }
    }
    bool ok = fields.size() >= kVehicleColumnCount;
    for (std::size_t i = 0; ok && i < kVehicleColumnCount; ++i) {
        const std::string word = HeaderWord(fields[i]);
        ok = word == Utf8ToGbk(kVehicleColumnNamesUtf8[i]).bytes() || word == kEnglishHeader[i];
    }
    if (!ok)
        failure = Utf8ToGbk("第一行不是车辆名单的标题行（车牌,类别,姓名,电话,单位,起始日期,"
                            "截止日期,备注）");
    return ok;
}

} // namespace

VehicleListReading ParseVehicleList(std::string_view bytes, const StopAsked& stopping) {
    ListCsvOpening csv;
    std::vector<std::string> fields;
    GbkBytes headerFailure;
    if (!csv.Open(bytes, fields, headerFailure)) {
        VehicleListReading refused;
        refused.Failure = std::move(headerFailure);
        return refused;
    }
    CsvReader& reader = csv.Records();
    std::int32_t line = 0;
    if (!IsListHeader(fields, headerFailure)) {
        VehicleListReading reading;
        reading.Failure = std::move(headerFailure);
        return reading;
    }

    VehicleListReading reading;
    std::vector<Vehicle> vehicles;
    std::vector<std::int32_t> lines;
    // Lines that cannot be used, against the usable ones (a full list's overflow is neither).
    std::size_t unusable = 0;
    auto skip = [&](std::int32_t at, GbkBytes reason) {
        ++reading.SkippedCount;
        if (reading.Skipped.size() < kMostSkippedKept)
            reading.Skipped.push_back({at, std::move(reason)});
    };
    for (std::size_t records = 1;; ++records) {
        if (stopping && records % kRecordsBetweenStopQuestions == 1 && stopping()) {
            VehicleListReading stopped = Unusable("程序正在退出");
            stopped.Stopped = true;
            return stopped;
        }
        const CsvReader::Outcome next = reader.Next(fields, line);
        if (next == CsvReader::Outcome::End)
            break;
        if (next == CsvReader::Outcome::OpenQuote)
            return Unusable("第 " + std::to_string(line) + " 行的引号未闭合");
        if (AllFieldsEmpty(fields))
            continue; // an empty line, or a spreadsheet's empty row
        Vehicle vehicle;
        GbkBytes reason;
        if (!VehicleOfFields(fields, kAllColumns, vehicle, reason)) {
            ++unusable;
            skip(line, std::move(reason));
            continue;
        }
        if (vehicles.size() >= kMostVehicles) {
            skip(line, Reason("名单已满 100000 辆"));
            continue;
        }
        vehicles.push_back(std::move(vehicle));
        lines.push_back(line);
    }
    std::vector<DroppedVehicle> dropped;
    reading.List = VehicleList(std::move(vehicles), &dropped);
    for (const DroppedVehicle& drop : dropped) {
        GbkBytes reason =
            drop.SameAsPosition
                ? Reason("车牌与第 ") + DecimalText(lines[*drop.SameAsPosition]) + Reason(" 行重复")
                : Reason("车牌无效");
        ++unusable;
        skip(lines[drop.Position], std::move(reason));
    }
    std::stable_sort(reading.Skipped.begin(), reading.Skipped.end(),
                     [](const SkippedLine& a, const SkippedLine& b) { return a.Line < b.Line; });
    if (reading.Skipped.size() > kMostSkippedKept)
        reading.Skipped.resize(kMostSkippedKept);
    const std::size_t usable = reading.List.Vehicles().size();
    if (unusable > usable)
        return Unusable("无法使用的行（" + std::to_string(unusable) + " 行）多于可用的行（" +
                        std::to_string(usable) + " 行）");
    reading.Usable = true;
    return reading;
}

VehicleListReading ReadVehicleListFile(const std::filesystem::path& path,
                                       const StopAsked& stopping) {
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        VehicleListReading reading = Unusable("文件不存在");
        reading.Missing = true;
        return reading;
    }
    Bytes contents;
    switch (ReadHostFileUpTo(path, kMostVehicleListBytes, contents)) {
    case BoundedRead::Read:
        break;
    case BoundedRead::TooLarge:
        return Unusable("文件太大");
    case BoundedRead::Failed:
        return Unusable("文件无法读取");
    }
    return ParseVehicleList(contents, stopping);
}

std::vector<GbkBytes> SkippedLineLogLines(const std::vector<SkippedLine>& skipped,
                                          std::size_t total) {
    total = std::max(total, skipped.size());
    std::vector<GbkBytes> lines;
    for (std::size_t i = 0; i < skipped.size() && i < kMostLoggedLines; ++i)
        lines.push_back(Utf8ToGbk("车辆名单第 ") + DecimalText(skipped[i].Line) +
                        Utf8ToGbk(" 行未用：") + skipped[i].Reason);
    if (total > kMostLoggedLines)
        lines.push_back(Utf8ToGbk("车辆名单共 ") + DecimalText(static_cast<long long>(total)) +
                        Utf8ToGbk(" 行未用"));
    return lines;
}

Bytes VehicleListFileText(const std::vector<Vehicle>& vehicles) {
    GbkBytes text;
    auto addLine = [&](const std::array<GbkBytes, kVehicleColumnCount>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ',';
            text += CsvField(fields[i]);
        }
        text += "\r\n";
    };
    std::array<GbkBytes, kVehicleColumnCount> header;
    for (std::size_t i = 0; i < kVehicleColumnCount; ++i)
        header[i] = Utf8ToGbk(kVehicleColumnNamesUtf8[i]);
    addLine(header);
    for (const Vehicle& vehicle : vehicles)
        addLine({vehicle.Plate, GbkBytes(CategoryName(vehicle.Category)), vehicle.Name,
                 vehicle.Phone, vehicle.Unit, ListDateText(vehicle.ValidFrom),
                 ListDateText(vehicle.ValidTo), vehicle.Note});
    // A character GBK has no code for (a name typed in the vehicle window) is never written as
    // '?': such a list is written whole as UTF-8 after its byte-order mark.
    if (HoldsFourByteCodes(text))
        return std::string(kUtf8ByteOrderMark) + GbkToUtf8(text);
    return Bytes(text.bytes());
}

} // namespace tavo
