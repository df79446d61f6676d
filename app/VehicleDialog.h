// The dialogs of the vehicle window: adding or editing one vehicle (plate with its normalised
// form beside it, category, name, phone, unit, start and end by date pickers each with a 不限
// box, note), and the import's choice (合并, 替换 or 取消) after its preview. Modal, with the
// dialog keys of any Windows dialog; made in memory, without a resource.
#pragma once

#include <windows.h>

#include <functional>

#include "vehicles/VehicleList.h"

namespace tavo {

// Control ids of the vehicle dialog.
constexpr int kVehiclePlateId = 5001;
constexpr int kVehicleNormalisedId = 5002;
constexpr int kVehicleCategoryId = 5003;
constexpr int kVehicleNameId = 5004;
constexpr int kVehiclePhoneId = 5005;
constexpr int kVehicleUnitId = 5006;
constexpr int kVehicleFromId = 5007;
constexpr int kVehicleFromOpenId = 5008; // 不限
constexpr int kVehicleToId = 5009;
constexpr int kVehicleToOpenId = 5010; // 不限
constexpr int kVehicleNoteId = 5011;

// The import dialog's buttons.
constexpr int kImportMergeId = 6001;
constexpr int kImportReplaceId = 6002;
constexpr int kImportTextId = 6003;

// The listed vehicle of a plate (normalised as the list matches), or null.
using ListedVehicleOf = std::function<const Vehicle*(GbkView plate)>;

// Runs the vehicle dialog. `vehicle` holds the values it opens with and receives the result;
// `editing` says whether they are a listed vehicle's (修改车辆) or a new one (添加车辆), and
// becomes true when the plate typed for a new vehicle is listed already: the dialog then says so
// and shows that vehicle instead. `editedPlate` receives the listed plate of the vehicle edited.
// True for 确定 with a vehicle taken; false for 取消, and for a dialog ended by the exit (its loop
// ended by the quit message).
bool RunVehicleDialog(HWND owner, const ListedVehicleOf& listed, Vehicle& vehicle, bool& editing,
                      GbkBytes& editedPlate);

// The import's choice after its preview text: kImportMergeId, kImportReplaceId, or another value
// (IDCANCEL, or what a dialog ended by the exit returns) for no change. Without `choices` (a file
// that cannot be imported) only 取消 is offered.
int RunImportChoice(HWND owner, GbkView previewText, bool choices = true);

} // namespace tavo
