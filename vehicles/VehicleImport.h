// A CSV from a spreadsheet or another system taken into the vehicle list: its encoding found from
// its bytes, its header naming the columns (any order, some absent), what it would change, and
// the list after merging it in or after replacing the list with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vehicles/VehicleList.h"
#include "vehicles/VehicleListCsv.h"

namespace tavo {

// Where each of the list's columns stands in an imported file.
struct ImportColumns {
    // The file's column of each list column (in the list's column order); kAbsent when the file
    // does not have it.
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::array<std::size_t, kVehicleColumnCount> At;

    ImportColumns() { At.fill(kAbsent); }
    bool Has(VehicleColumn column) const { return At[column] != kAbsent; }
    std::array<bool, kVehicleColumnCount> Present() const;
};

// The columns a header line names: the list's own names (车牌, 类别, 姓名, 电话, 单位, 起始日期,
// 截止日期, 备注) or the English ones (plate, category, name, phone, unit, from, to, note; any
// case), trimmed, in any order. Other columns are ignored. False with the reason (GBK) when 车牌
// is missing or a column is named twice. The fields are in the file's encoding.
bool MapImportHeader(const std::vector<std::string>& header, bool utf8, ImportColumns& columns,
                     GbkBytes& failure);

// One usable line of an imported file.
struct ImportedVehicle {
    Vehicle Value; // the columns the file lacks are empty (a category it lacks: 月租车)
    std::int32_t Line = 0;
};

// An imported file read.
struct VehicleImport {
    bool Usable = false;
    GbkBytes Failure; // why not
    TextEncoding Encoding = TextEncoding::Gbk;
    ImportColumns Columns;
    // The usable lines in the file's order; of a plate named twice the first line only.
    std::vector<ImportedVehicle> Vehicles;
    // The first kMostSkippedKept lines that cannot be used, with their numbers and why, in the
    // file's order, and the count of them all.
    std::vector<SkippedLine> Skipped;
    std::size_t SkippedCount = 0;
};

// Reads the bytes of an imported file, decoded as the list's file is. Refused (not Usable) when it
// looks broken: no 车牌 column, a quote that never closes, more unusable lines than usable ones.
VehicleImport ParseVehicleImport(std::string_view bytes);

// What an import would change in a list.
struct ImportPreview {
    std::size_t New = 0;       // plates not listed that a merge takes
    std::size_t Changed = 0;   // listed, and the file changes a column of theirs
    std::size_t Unchanged = 0; // listed, and the file changes nothing
    std::size_t Removed = 0;   // listed but not in the file (gone only by replacing)
    std::size_t LeftOut = 0;   // new plates a merge leaves out: the list would pass kMostVehicles
    // Listed vehicles a merge cannot change: the file's dates with the listed ones would start
    // after the end (a file with 截止日期 but no 起始日期, say). Their lines, in the file's order.
    std::vector<SkippedLine> Unmergeable;
};

ImportPreview PreviewImport(const std::vector<Vehicle>& listed, const VehicleImport& imported);

// The list after merging: every listed vehicle that the file names takes the file's columns (the
// columns the file lacks keep their values), in its place, unless its start would then come after
// its end (it stays as listed); the file's new plates follow in the file's order. Respects
// kMostVehicles: new plates beyond it are left out (PreviewImport counts them).
std::vector<Vehicle> MergeImport(const std::vector<Vehicle>& listed, const VehicleImport& imported);

// The list after replacing: the file's vehicles, in the file's order.
std::vector<Vehicle> ReplaceWithImport(const VehicleImport& imported);

// "N 辆新增，M 辆修改，K 辆不变" and, when lines cannot be used (the file's, and the merge's
// unmergeable ones), "，L 行无法使用", and when a merge leaves new plates out, "；名单已满 100000
// 辆，合并时 J 辆新车辆不能加入" (GBK).
GbkBytes ImportPreviewText(const ImportPreview& preview, std::size_t skipped);

} // namespace tavo
