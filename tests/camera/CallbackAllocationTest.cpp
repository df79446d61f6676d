// The recognition callback allocates nothing: every allocation of the program is counted while
// the library's callback runs, against a library and a poster that allocate nothing themselves.
// A program of its own, since it replaces the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "CameraFixture.h"
#include "camera/IceLibrary.h"
#include "camera/MessagePoster.h"
#include "camera/PlateCallback.h"
#include "common/GbkText.h"
#include "common/ResultId.h"
#include "parking/CarsInside.h"
#include "parking/SettledStays.h"
#include "parking/StoredBalances.h"
#include "vehicles/VehicleListHolder.h"

namespace {

// Counted on the thread that runs the callback only.
thread_local bool counting = false;
std::atomic<int> allocations{0};

} // namespace

// Every form of new and delete but the over-aligned ones (which the library keeps as a pair of its
// own, and nothing here uses) is replaced, so that each pair meets.
namespace {

void* Allocate(std::size_t size) noexcept {
    if (counting)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace tavo::test {
namespace {

// A library whose calls keep what they are given in fixed areas.
char spoken[512];
char serial[64];
std::size_t serialSize = 0;
ICE_IPCSDK_OnPlate onPlate = nullptr;
void* callbackParam = nullptr;
std::uint32_t postedMessage = 0;

int32_t ICE_CALL QuietInit() {
    return 1;
}
int32_t ICE_CALL QuietFini() {
    return 1;
}
ICE_HANDLE ICE_CALL QuietOpen(const char*, int32_t, int32_t, uintptr_t, ICE_IPCSDK_OnPlate callback,
                              void* param) {
    onPlate = callback;
    callbackParam = param;
    return 7;
}
int32_t ICE_CALL QuietClose(ICE_HANDLE) {
    return 1;
}
int32_t ICE_CALL QuietStatus(ICE_HANDLE) {
    return 1;
}
int32_t ICE_CALL QuietSerial(ICE_HANDLE, const char* bytes, int32_t count) {
    serialSize = static_cast<std::size_t>(count) < sizeof serial ? static_cast<std::size_t>(count)
                                                                 : sizeof serial;
    std::memcpy(serial, bytes, serialSize);
    return 1;
}
int32_t ICE_CALL QuietBroadcast(ICE_HANDLE, const char* phrases) {
    std::strncpy(spoken, phrases, sizeof spoken - 1);
    return 1;
}
bool QuietPoster(std::uintptr_t, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    postedMessage = message;
    return true;
}

class CallbackAllocationTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        SetIceLibrary({QuietInit, QuietFini, QuietOpen, QuietClose, QuietStatus, QuietSerial,
                       QuietBroadcast});
        SetMessagePoster(QuietPoster);
        CreateCameras();
        ASSERT_TRUE(Camera3->OpenCamera(GbkView("192.168.1.100"), 1));
    }

    // The callback as the library makes it; the allocations it made.
    int Callback(const GbkBytes& plate) {
        allocations = 0;
        counting = true;
        static constexpr std::string_view full = "\xFF\xD8 full \xFF\xD9";
        static constexpr std::string_view closeUp = "\xFF\xD8 plate \xFF\xD9";
        onPlate(callbackParam, "192.168.1.100", plate.c_str(), "blue", full.data(),
                static_cast<int32_t>(full.size()), closeUp.data(),
                static_cast<int32_t>(closeUp.size()), 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                21);
        counting = false;
        return allocations.load();
    }

    // The result taken as the window thread would, so that its slot is free again.
    void TakeResult() {
        RecordingWindow window;
        HandlePlateResult(static_cast<std::uintptr_t>(Camera3->CameraId), 0, window);
    }
};

TEST_F(CallbackAllocationTest, APlateSpokenWithItsDecisionAndSentToTheSerialPortAllocatesNothing) {
    Vehicle vehicle;
    vehicle.Plate = Utf8ToGbk("闽AR2346");
    vehicle.Name = Utf8ToGbk("张一");
    VehicleListHolder holder;
    holder.Replace(VehicleList({vehicle}));
    struct Case {
        const char* Name;
        bool List;
        const char* Plate;
        std::string_view Spoken;
    } cases[] = {
        {"without the list", false, "闽AR2346", "121,76,92,2,3,4,6"},
        {"a listed plate with its decision", true, "闽AR2346", ""},
        {"a plate the list does not hold", true, "闽A00000", ""},
        {"the longest plate", false, "1234567890123456", "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6"},
    };
    // The first callback makes what lives as long as the program (the ids, the clock's zone).
    Callback(Utf8ToGbk("闽AR2346"));
    TakeResult();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Camera3->Vehicles =
            c.List ? CameraVehicleRules{&holder, false, 7, Lane::In} : CameraVehicleRules{};
        const GbkBytes plate = Utf8ToGbk(c.Plate);
        EXPECT_EQ(Callback(plate), 0);
        EXPECT_EQ(postedMessage, WM_PLATE_RESULT);
        EXPECT_EQ(std::string_view(serial, serialSize), plate.bytes());
        if (!c.Spoken.empty())
            EXPECT_EQ(std::string_view(spoken), c.Spoken);
        else
            EXPECT_TRUE(std::string_view(spoken).starts_with("121,76,")) << spoken;
        TakeResult();
        holder.ReleaseRetired();
    }
}

// With the car park on: the exit finds its stay among the cars inside, speaks the fee, and the
// same plate again soon is a repeat kept in the camera's fixed areas; none of it allocates.
TEST_F(CallbackAllocationTest, AReadAtTheCarParksGateAllocatesNothing) {
    CarsInsideHolder inside;
    std::vector<InsideCar> cars;
    const std::int64_t entered = UtcMillisecondsNow() - (134 * 60 + 30) * 1000;
    for (int i = 0; i < 100; ++i) {
        InsideCar car;
        car.StayId = static_cast<std::uint64_t>(i + 1);
        car.Plate = i == 0 ? Utf8ToGbk("闽AR2346") : Utf8ToGbk("沪A") + DecimalText(10000 + i);
        ASSERT_TRUE(NormalisePlate(car.Plate, car.Key));
        car.EntryUtcMilliseconds = entered;
        cars.push_back(std::move(car));
    }
    inside.Replace(CarsInside(std::move(cars)));
    CameraParkingRules rules;
    rules.Inside = &inside;
    rules.Side = Lane::Out;
    Callback(Utf8ToGbk("闽AR2346"));
    TakeResult();
    Camera3->Parking = rules;
    struct Case {
        const char* Name;
        const char* Plate;
        std::string_view Suffix;
    } cases[] = {
        {"an exit with its fee", "闽AR2346", ",140,34,2,16,10,5,17,143,9,19"},
        {"a repeat of it", "闽AR2346", ",140,34,2,16,10,5,17,143,9,19"},
        {"an exit with no entry", "闽B99999", ",140,64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Callback(Utf8ToGbk(c.Plate)), 0);
        EXPECT_TRUE(std::string_view(spoken).ends_with(c.Suffix)) << spoken;
        TakeResult();
        inside.ReleaseRetired();
    }
    Camera3->Parking = {};
}

// A 储值车 at the exit: paid from its balance (and its repeat, settled by itself), short of the
// fee, and a repeat of an exit the guard has settled; none of it allocates.
TEST_F(CallbackAllocationTest, AStoredCarsExitFromItsBalanceAllocatesNothing) {
    std::vector<Vehicle> vehicles;
    for (const char* plate : {"闽AR2346", "闽B22222"}) {
        Vehicle vehicle;
        vehicle.Plate = Utf8ToGbk(plate);
        vehicle.Category = VehicleCategory::Stored;
        vehicles.push_back(vehicle);
    }
    VehicleListHolder list;
    list.Replace(VehicleList(vehicles));
    CarsInsideHolder inside;
    std::vector<InsideCar> cars;
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        InsideCar car;
        car.StayId = i + 1;
        car.Plate = vehicles[i].Plate;
        ASSERT_TRUE(NormalisePlate(car.Plate, car.Key));
        car.EntryUtcMilliseconds = UtcMillisecondsNow() - (134 * 60 + 30) * 1000;
        cars.push_back(std::move(car));
    }
    inside.Replace(CarsInside(std::move(cars)));
    StoredBalancesHolder balances;
    balances.Replace(StoredBalances({{Utf8ToGbk("闽AR2346"), 3500}, {Utf8ToGbk("闽B22222"), 400}}));
    SettledStaysHolder settled;
    Callback(Utf8ToGbk("闽AR2346"));
    TakeResult();
    Camera3->Vehicles = CameraVehicleRules{&list, false, 7, Lane::Out};
    Camera3->Parking =
        CameraParkingRules{&inside, ParkingSettings{}, Lane::Out, &balances, &settled};
    struct Case {
        const char* Name;
        const char* Plate;
        std::string_view Spoken;
        bool SettleFirst; // the guard settles stay 2 before the read
    } cases[] = {
        {"paid from the balance", "闽AR2346",
         "121,76,92,2,3,4,6,141,34,2,16,10,5,17,35,9,19,54,2,10,6,19,46", false},
        {"its repeat, settled by itself", "闽AR2346", "121,76,92,2,3,4,6,46", false},
        {"short of the fee", "闽B22222", "121,77,2,2,2,2,2,141,47,4,19,143,5,19", false},
        {"its repeat once the guard settled it", "闽B22222", "121,77,2,2,2,2,2,46", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.SettleFirst)
            settled.Replace(settled.Current()->With(2, ReadId{}));
        EXPECT_EQ(Callback(Utf8ToGbk(c.Plate)), 0);
        EXPECT_EQ(std::string_view(spoken), c.Spoken);
        TakeResult();
        settled.ReleaseRetired();
    }
    Camera3->Parking = {};
    Camera3->Vehicles = {};
}

} // namespace
} // namespace tavo::test
