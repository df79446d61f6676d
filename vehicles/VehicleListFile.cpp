// The vehicle list's file: its bytes parsed into a list (encoding, CSV records, the eight
// columns, dates, categories, the lines left out and why), and a list written back.
#include <algorithm>
#include <array>

#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListCsv.h"

namespace tavo {

namespace {

// Skipped lines logged one by one per reading.
constexpr std::size_t kMostLoggedLines = 20;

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

} // namespace

VehicleListReading ParseVehicleList(std::string_view bytes) {
    if (bytes.size() > kMostVehicleListBytes)
        return Unusable("文件太大");
    const bool utf8 = DetectTextEncoding(bytes) != TextEncoding::Gbk;
    bytes = WithoutUtf8Mark(bytes);
    CsvReader reader(bytes);
    std::vector<std::string> fields;
    std::int32_t line = 0;
    // The header: the first record, of the eight columns at least. What it says is not checked
    // (an integrator may name the columns otherwise), only that it is one.
    const CsvReader::Outcome header = reader.Next(fields, line);
    if (header == CsvReader::Outcome::End)
        return Unusable("文件为空");
    if (header == CsvReader::Outcome::OpenQuote)
        return Unusable("引号未闭合");
    if (fields.size() < kVehicleColumnCount)
        return Unusable("第一行不是八列的标题行");

    VehicleListReading reading;
    std::vector<Vehicle> vehicles;
    std::vector<std::int32_t> lines;
    for (;;) {
        const CsvReader::Outcome next = reader.Next(fields, line);
        if (next == CsvReader::Outcome::End)
            break;
        if (next == CsvReader::Outcome::OpenQuote)
            return Unusable("引号未闭合");
        if (AllFieldsEmpty(fields))
            continue; // an empty line, or a spreadsheet's empty row
        Vehicle vehicle;
        GbkBytes reason;
        if (!VehicleOfFields(fields, utf8, kAllColumns, vehicle, reason)) {
            reading.Skipped.push_back({line, std::move(reason)});
            continue;
        }
        if (vehicles.size() >= kMostVehicles) {
            reading.Skipped.push_back({line, Reason("名单已满 100000 辆")});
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
        reading.Skipped.push_back({lines[drop.Position], std::move(reason)});
    }
    std::stable_sort(reading.Skipped.begin(), reading.Skipped.end(),
                     [](const SkippedLine& a, const SkippedLine& b) { return a.Line < b.Line; });
    reading.Usable = true;
    return reading;
}

VehicleListReading ReadVehicleListFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        VehicleListReading reading = Unusable("文件不存在");
        reading.Missing = true;
        return reading;
    }
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > kMostVehicleListBytes)
        return Unusable("文件太大");
    Bytes contents;
    if (!ReadWholeHostFile(path, contents))
        return Unusable("文件无法读取");
    return ParseVehicleList(contents);
}

std::vector<GbkBytes> SkippedLineLogLines(const std::vector<SkippedLine>& skipped) {
    std::vector<GbkBytes> lines;
    for (std::size_t i = 0; i < skipped.size() && i < kMostLoggedLines; ++i)
        lines.push_back(Utf8ToGbk("车辆名单第 ") + DecimalText(skipped[i].Line) +
                        Utf8ToGbk(" 行未用：") + skipped[i].Reason);
    if (skipped.size() > kMostLoggedLines)
        lines.push_back(Utf8ToGbk("车辆名单共 ") +
                        DecimalText(static_cast<long long>(skipped.size())) + Utf8ToGbk(" 行未用"));
    return lines;
}

Bytes VehicleListFileText(const std::vector<Vehicle>& vehicles) {
    Bytes text;
    auto addLine = [&](const std::array<GbkBytes, kVehicleColumnCount>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                text += ',';
            text += CsvField(fields[i]).bytes();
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
    return text;
}

} // namespace tavo
