// End-to-end tests of the car park: the real station with the simulated cameras, the left lane
// `in` and the right lane `out`, a tariff in minutes, and what each read at the gate leaves: the
// camera's one voice call, the index's parking columns, the event, the fourth hidden edit, the
// heartbeat's counts, and at the end the stays in Log\Parking\parking.db read by the host's
// sqlite3.
//
// The tests share one station and one car park, started once for the suite: the stay of the car
// that enters first lasts about 2.5 minutes (a little over one in the emulated 32-bit stage), and
// the other cases are tried while it is inside.
// They run in the order written; each one also holds when it runs alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/GbkText.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

constexpr char kIn[] = "192.168.1.100";  // LeftLane=in
constexpr char kOut[] = "192.168.1.101"; // RightLane=out
constexpr int kParkingEditId = 1004;
// The booth's exit window and its controls.
constexpr wchar_t kExitWindowClass[] = L"TFrmExit_tavoCamera";
constexpr int kExitPlateId = 8001;
constexpr int kExitReasonId = 8008;
constexpr int kExitStatusId = 8017;
constexpr int kExitCandidatesId = 8014;
constexpr int kExitPickId = 8015; // 选定入场
// The booth window (岗亭, from the tray menu) and its 场内车辆 page.
constexpr wchar_t kBoothWindowClass[] = L"TFrmBooth_tavoCamera";
constexpr UINT kTrayMenuBooth = 2006;
constexpr int kBoothSearchId = 9002;
constexpr int kBoothInsideId = 9004;
constexpr int kBoothAddEntryId = 9005;
constexpr int kBoothRemoveId = 9006;
constexpr int kBoothTakingsId = 9009;
constexpr int kBoothHandOverId = 9010;
constexpr int kBoothStatusId = 9012;
// The small dialog's fields, from the first.
constexpr int kFormFieldId = 7001;
constexpr char kOperator[] = "张三";
constexpr char kNextOperator[] = "李四";
constexpr auto kGenerous = std::chrono::milliseconds(30000);
// The stay whose exit is spoken: about 2.5 minutes, so three minutes begun. The emulated 32-bit
// stage, which runs only the exit's case, waits out a stay of two minutes begun (the first and
// one further) to keep its time small.
#ifdef TAVO_PARKING_SHORT_STAY
constexpr auto kStay = std::chrono::seconds(65);
#else
constexpr auto kStay = std::chrono::seconds(150);
#endif
constexpr int kSpaces = 4;

// Every car is a 临时车 (no vehicle list): it pays from the first minute, 10.5 元 for the first
// minute and 1 元 for each further minute begun.
std::string ParkingSettings() {
    return "Parking=1\r\nLeftLane=in\r\nRightLane=out\r\nRecognitionIndex=1\r\n"
           "FreeStayMinutes=0\r\nFirstMinutes=1\r\nFirstFee=10.5\r\nNextMinutes=1\r\n"
           "NextFee=1\r\nSpaces=" +
           std::to_string(kSpaces) + "\r\nRepeatSeconds=30\r\nHeartbeatSeconds=10\r\n";
}

// The index's columns, from 0.
enum Column : std::size_t {
    kPlate = 3,
    kFullPicture = 5,
    kState = 11,
    kId = 12,
    kCategory = 13,
    kDecision = 16,
    kParking = 17,
    kEntryId = 18,
    kMinutes = 19,
    kDue = 20,
    kColumns = 21,
};

using Fields = std::map<std::string, std::string>;

// A field of an event; "<absent>" when it has none.
std::string FieldOf(const Fields& event, const std::string& name) {
    const auto found = event.find(name);
    return found == event.end() ? "<absent>" : found->second;
}

// What the fee of a stay of some minutes is, as the camera says it and the records keep it,
// worked out by hand for the tariff above.
struct Fee {
    int Minutes;
    const char* Phrases; // after the plate's
    const char* DueText; // 元, two decimals
    const char* DueFen;
};
constexpr Fee kFees[] = {
    {1, "140,34,1,17,143,10,19,5,142", "10.50", "1050"},
    {2, "140,34,2,17,143,10,1,19,5,142", "11.50", "1150"},
    {3, "140,34,3,17,143,10,2,19,5,142", "12.50", "1250"},
    {4, "140,34,4,17,143,10,3,19,5,142", "13.50", "1350"},
};

const Fee* FeeOf(long long minutes) {
    for (const Fee& fee : kFees)
        if (fee.Minutes == minutes)
            return &fee;
    return nullptr;
}

// The phrases of a plate 闽AR followed by four digits.
std::string PlatePhrases(std::string_view plateUtf8) {
    std::string phrases = "121,76,92";
    for (const char digit : plateUtf8.substr(plateUtf8.size() - 4))
        phrases += std::string(",") + digit;
    return phrases;
}

GbkBytes Broadcast(std::string_view plateUtf8, std::string_view after) {
    return GbkBytes(
        AsGbk("broadcast [" + PlatePhrases(plateUtf8) + "," + std::string(after) + "] -> 1"));
}

// The UTC milliseconds in a recognition's id ("20240305T060709123Z-..."); nullopt when it has
// none.
std::optional<long long> UtcMillisecondsOfId(std::string_view id) {
    int year, month, day, hour, minute, second, millisecond;
    if (id.size() < 19 || id[8] != 'T' || id[18] != 'Z' ||
        std::sscanf(std::string(id.substr(0, 18)).c_str(), "%4d%2d%2dT%2d%2d%2d%3d", &year, &month,
                    &day, &hour, &minute, &second, &millisecond) != 7)
        return std::nullopt;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(millisecond);
    FILETIME file{};
    if (!SystemTimeToFileTime(&time, &file))
        return std::nullopt;
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    return static_cast<long long>(ticks.QuadPart / 10000 - 11644473600000LL);
}

// A stay's minutes as the car park counts them: begun minutes, at least one.
long long StayMinutes(long long entryUtcMs, long long exitUtcMs) {
    const long long elapsed = exitUtcMs - entryUtcMs;
    return std::max(1LL, (elapsed + 59999) / 60000);
}

// The entries of a journal that follow the first entry starting with `marker`.
std::vector<GbkBytes> EntriesAfter(const std::vector<GbkBytes>& journal, GbkView marker) {
    const auto found = std::find_if(journal.begin(), journal.end(), [&](const GbkBytes& entry) {
        return entry.starts_with(marker);
    });
    return found == journal.end() ? std::vector<GbkBytes>{}
                                  : std::vector<GbkBytes>(found + 1, journal.end());
}

// Presses and lets go of a key as the keyboard would, to whichever program holds it as a hot key.
void PressHotKey(WORD key) {
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// One read at a gate as it was recorded.
struct Read {
    GbkBytes Voice;              // the camera's voice call
    std::vector<GbkBytes> Index; // its index line's fields
    std::string Id;              // the recognition id its index line holds
    std::string Problem;         // what did not come as it should, empty when all did
};

// A stay the store is to hold, in the order the stays were opened.
struct Stay {
    std::string State;
    std::string Plate; // UTF-8
    std::string EntryId;
    std::string ExitId;
    std::string DueFen; // "" where the case says nothing of it
};

// The number a JSON text gives a name at its top level or anywhere ("name":123); nullopt when
// it has none.
std::optional<long long> JsonNumber(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = json.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t digits = at + key.size();
    const std::size_t end = json.find_first_not_of("0123456789", digits);
    if (end == digits || end == std::string::npos)
        return std::nullopt;
    return std::stoll(json.substr(digits, end - digits));
}

// Runs the host's sqlite3 on a copy of a database (with its -wal and -shm files, when there are
// any) in a folder below /tmp that Wine and the host both see, and gives what it printed;
// "<error: ...>" when it could not run or failed.
std::string HostSqlite(const fs::path& database, std::string_view sql) {
    const std::string hostFolder = "/tmp/tavo-e2e-parking-" + std::to_string(GetCurrentProcessId());
    const fs::path folder = fs::path(L"Z:" + Wide(hostFolder));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    for (const wchar_t* suffix : {L"", L"-wal", L"-shm"}) {
        const fs::path file = database.wstring() + suffix;
        if (fs::exists(file))
            fs::copy_file(file, folder / (L"parking.db" + std::wstring(suffix)));
    }
    WriteBytes(folder / L"query.sql", sql);
    WriteBytes(folder / L"run.sh", "cd \"$(dirname \"$0\")\" || exit 1\n"
                                   "sqlite3 -bail -separator '|' parking.db < query.sql "
                                   "> rows.txt 2> errors.txt\n"
                                   "echo $? > status.tmp && mv status.tmp status\n");
    std::wstring command = L"Z:\\bin\\sh " + Wide(hostFolder + "/run.sh");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return "<error: the host's sh could not be started: " + std::to_string(GetLastError()) +
               ">";
    // A program of the host gives no handle to wait on: its status file tells when it ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string result;
    if (!WaitFor([&] { return fs::exists(folder / L"status"); }, kGenerous))
        result = "<error: sqlite3 did not end>";
    else if (ReadBytes(folder / L"status") != "0\n")
        result = "<error: sqlite3 said " + ReadBytes(folder / L"errors.txt") + ">";
    else
        result = ReadBytes(folder / L"rows.txt");
    fs::remove_all(folder, ignored);
    return result;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find(separator, at)) != std::string::npos; at = end + 1)
        parts.push_back(text.substr(at, end - at));
    parts.push_back(text.substr(at));
    return parts;
}

class ParkingStation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<StationFolder>();
        receiver_ = std::make_unique<HttpReceiver>();
        station_ = std::make_unique<StationProcess>();
        stays_.clear();
        payments_.clear();
        handedOver_ = false;
        exit_.reset();
        folder_->AddCamera(kIn);
        folder_->AddCamera(kOut);
        if (!receiver_->Listen(200))
            return;
        folder_->WriteSettingsWithStation(
            AsGbk(ParkingSettings() + "UploadUrl=" + receiver_->Url("/events") +
                  "\r\nHeartbeatUrl=" + receiver_->Url("/heartbeat") + "\r\n"));
        if (!station_->Start(*folder_))
            return;
        main_ = WaitForMainWindow();
        if (!main_ || !WaitFor(
                          [] {
                              const std::vector<GbkBytes> debug = folder_->DebugLogTexts();
                              return std::find(debug.begin(), debug.end(),
                                               Utf8ToGbk("连接右边摄像头成功")) != debug.end();
                          },
                          kGenerous))
            return;
        // The car whose stay is spoken at its exit enters first.
        entry_ = Record(kIn, "a1", kStayPlate);
        entered_ = std::chrono::steady_clock::now();
        stays_.push_back({"inside", kStayPlate, entry_.Id, "", "0"});
    }

    static void TearDownTestSuite() {
        if (station_ && station_->Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_->WaitForExit(kGenerous) == STILL_ACTIVE)
                station_->Kill();
        }
        if (receiver_)
            receiver_->Stop();
        station_.reset();
        receiver_.reset();
        folder_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(main_ != nullptr && !entry_.Id.empty())
            << "the station did not start with both cameras, or the first car's entry has no id: "
            << entry_.Problem;
    }

    // The lines of the day's index files without their headers, and the headers.
    static std::vector<GbkBytes> IndexLines(std::vector<GbkBytes>* headers = nullptr) {
        return DayIndexLines(folder_->Root(), headers);
    }

    // Drops a recognition, waits until its voice call and its index line are there (one read at a
    // time, so the new line is its), and gives them; what did not come is in Problem.
    static Read Record(const char* address, const char* name, const std::string& plateUtf8) {
        Read read;
        const std::size_t linesBefore = IndexLines().size();
        const GbkBytes marker = "recognition inbox " + GbkBytes(AsGbk(name)) + " [";
        folder_->DropRecognition(address, name, Utf8ToGbk(plateUtf8), "full", "plate");
        if (!WaitFor(
                [&] {
                    for (const GbkBytes& entry : EntriesAfter(folder_->Journal(address), marker))
                        if (entry.starts_with("broadcast ")) {
                            read.Voice = entry;
                            return true;
                        }
                    return false;
                },
                kGenerous))
            read.Problem += "no voice call; ";
        std::vector<GbkBytes> lines;
        if (!WaitFor(
                [&] {
                    lines = IndexLines();
                    return lines.size() > linesBefore;
                },
                kGenerous))
            read.Problem += "no index line; ";
        else if (lines.size() != linesBefore + 1)
            read.Problem += "more than one index line; ";
        else
            read.Index = CsvFields(lines.back());
        if (read.Index.size() > kId)
            read.Id = std::string(read.Index[kId].bytes());
        if (read.Index.size() != kColumns)
            read.Problem += "an index line of " + std::to_string(read.Index.size()) + " fields; ";
        else if (read.Index[kPlate] != Utf8ToGbk(plateUtf8))
            read.Problem += "the index line of another plate; ";
        // Short lines are filled up, so that a test reads each column and says what is wrong.
        read.Index.resize(std::max<std::size_t>(read.Index.size(), kColumns),
                          GbkBytes(AsGbk("<missing>")));
        return read;
    }

    static Read Recognise(const char* address, const char* name, const std::string& plateUtf8) {
        Read read = Record(address, name, plateUtf8);
        EXPECT_EQ(read.Problem, "") << plateUtf8;
        return read;
    }

    // The event with this id as the receiver got it, waited for; empty when none came.
    static Fields EventOf(const std::string& id) {
        Fields found;
        WaitFor(
            [&] {
                for (const HttpReceiver::Request& request : receiver_->Requests()) {
                    Fields event;
                    if (ReadFlatJson(request.Body, event) && event["id"] == id)
                        found = event;
                }
                return !found.empty();
            },
            kGenerous);
        return found;
    }

    // The events of a plate as they came.
    static std::vector<Fields> EventsOfPlate(const std::string& plateUtf8) {
        std::vector<Fields> events;
        for (const HttpReceiver::Request& request : receiver_->Requests()) {
            Fields event;
            if (ReadFlatJson(request.Body, event) && event["plate"] == plateUtf8)
                events.push_back(event);
        }
        return events;
    }

    // Presses a hot key of the exit window and waits for the decision's payment event. The first
    // decision asks the operator's name in a small dialog, which is answered. Empty when no event
    // came.
    static Fields DecideByHotKey(WORD key) {
        return EventAfter("payment", [key] { PressHotKey(key); });
    }

    // The events of a type the receiver has got, in order.
    static std::vector<Fields> EventsOfType(const std::string& type) {
        std::vector<Fields> events;
        for (const HttpReceiver::Request& request : receiver_->Requests()) {
            Fields event;
            if (ReadFlatJson(request.Body, event) && event["type"] == type)
                events.push_back(event);
        }
        return events;
    }

    // Fills in a small dialog of the booth once it shows (its fields' texts, from the first; an
    // empty text leaves the field as it is) and presses 确定. True when it showed.
    static bool AnswerDialog(const char* captionUtf8, const std::vector<std::string>& texts,
                             std::chrono::milliseconds patience) {
        HWND dialog = nullptr;
        if (!WaitFor(
                [&] {
                    dialog = FindWindowW(nullptr, Wide(captionUtf8).c_str());
                    return dialog != nullptr;
                },
                patience))
            return false;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (!texts[i].empty())
                SendMessageW(GetDlgItem(dialog, kFormFieldId + static_cast<int>(i)), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(Wide(texts[i]).c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }

    // Does something of the guard's and waits for the event of that type it sends; the
    // operator's name is given when it is asked first. Empty when no event came.
    static Fields EventAfter(const std::string& type, const std::function<void()>& act) {
        const std::size_t before = EventsOfType(type).size();
        act();
        bool named = false;
        Fields decided;
        WaitFor(
            [&] {
                const std::vector<Fields> events = EventsOfType(type);
                if (events.size() > before) {
                    decided = events.back();
                    return true;
                }
                if (!named)
                    named = AnswerDialog("值班员", {kOperator}, std::chrono::milliseconds(0));
                return false;
            },
            kGenerous);
        return decided;
    }

    // The decisions the guard made, for the store's payments: action, way, plate, paid.
    static inline std::vector<std::vector<std::string>> payments_;
    // The shift was handed over from kOperator to kNextOperator.
    static inline bool handedOver_ = false;

    // The first car's exit, once: about kStay after its entry was recorded. The fourth edit is
    // read at once, before another read changes it.
    struct Exit {
        Read Out;
        GbkBytes ParkingEdit;
    };
    static const Exit& ExitOfTheFirstCar() {
        if (!exit_) {
            std::this_thread::sleep_until(entered_ + kStay);
            Exit exit;
            exit.Out = Recognise(kOut, "a2", kStayPlate);
            exit.ParkingEdit = ControlText(main_, kParkingEditId);
            stays_.front() = {"out", kStayPlate, entry_.Id, exit.Out.Id, ""};
            exit_ = exit;
        }
        return *exit_;
    }

    static constexpr char kStayPlate[] = "闽AR2346";

    static inline std::unique_ptr<StationFolder> folder_;
    static inline std::unique_ptr<HttpReceiver> receiver_;
    static inline std::unique_ptr<StationProcess> station_;
    static inline HWND main_ = nullptr;
    static inline Read entry_;
    static inline std::chrono::steady_clock::time_point entered_;
    static inline std::optional<Exit> exit_;
    // The stays made so far, in the order they were opened.
    static inline std::vector<Stay> stays_;
};

// A car inside read again at the entry (after another car, so not a repeat): its old stay ends
// as noexit with nothing due, and a new one is opened; it is greeted as any entry.
TEST_F(ParkingStation, ACarInsideEnteringAgainEndsItsOldStayAsNoexit) {
    const Read first = Recognise(kIn, "b1", "闽AR5171");
    EXPECT_EQ(first.Voice, Broadcast("闽AR5171", "140,45"));
    EXPECT_EQ(first.Index.at(kParking), AsGbk("in"));
    const Read other = Recognise(kIn, "b2", "闽AR5272");
    EXPECT_EQ(other.Index.at(kParking), AsGbk("in"));
    const Read again = Recognise(kIn, "b3", "闽AR5171");
    EXPECT_EQ(again.Voice, Broadcast("闽AR5171", "140,45"));
    EXPECT_EQ(again.Index.at(kState), AsGbk("handled"));
    EXPECT_EQ(again.Index.at(kParking), AsGbk("noexit"));
    EXPECT_NE(again.Id, first.Id);
    stays_.push_back({"noexit", "闽AR5171", first.Id, "", "0"});
    stays_.push_back({"inside", "闽AR5272", other.Id, "", "0"});
    stays_.push_back({"inside", "闽AR5171", again.Id, "", "0"});
}

// A car that pays, read at the exit with no stay open (and no car inside like it): the guard is
// asked to let it out, and the exit is kept as a stay of its own.
TEST_F(ParkingStation, AnExitWithNoEntryAsksTheGuard) {
    const Read exit = Recognise(kOut, "n1", "闽AR6060");
    EXPECT_EQ(exit.Voice, Broadcast("闽AR6060", "140,64"));
    EXPECT_EQ(exit.Index.at(kState), AsGbk("handled"));
    EXPECT_EQ(exit.Index.at(kCategory), Utf8ToGbk("临时车"));
    EXPECT_EQ(exit.Index.at(kDecision), AsGbk("unknown"));
    EXPECT_EQ(exit.Index.at(kParking), AsGbk("noentry"));
    EXPECT_EQ(exit.Index.at(kEntryId), GbkBytes());
    const Fields event = EventOf(exit.Id);
    ASSERT_FALSE(event.empty());
    EXPECT_EQ(FieldOf(event, "stayState"), "noentry");
    EXPECT_EQ(FieldOf(event, "entryId"), "");
    stays_.push_back({"noentry", "闽AR6060", "", exit.Id, ""});
}

// A repeat's record: spoken as the first read was; its index line says repeat and carries the
// first read's id (the same car, as a line handled again does) and the first read's stay columns.
void ExpectRepeatOf(const Read& repeat, const Read& first) {
    EXPECT_EQ(repeat.Voice, first.Voice);
    EXPECT_EQ(repeat.Index.at(kState), AsGbk("repeat"));
    EXPECT_EQ(repeat.Id, first.Id) << "the repeat's 识别编号 is the first read's";
    EXPECT_EQ(std::vector<GbkBytes>(repeat.Index.begin() + kEntryId, repeat.Index.end()),
              std::vector<GbkBytes>(first.Index.begin() + kEntryId, first.Index.end()))
        << "入场编号, 停车分钟 and 应收 are the first read's";
}

// The same plate by the same camera within RepeatSeconds, at the entry and at the exit: each
// spoken as the first read was and recorded as its repeat, no stay opened or closed, no event
// sent. The car's exit closes the one stay of its first read (a minute begun: the first minute's
// fee).
TEST_F(ParkingStation, ARepeatIsSpokenAsTheFirstAndChangesNothing) {
    const Read first = Recognise(kIn, "r1", "闽AR7373");
    EXPECT_EQ(first.Voice, Broadcast("闽AR7373", "140,45"));
    EXPECT_EQ(first.Index.at(kParking), AsGbk("in"));
    {
        SCOPED_TRACE("the entry's repeat");
        ExpectRepeatOf(Recognise(kIn, "r2", "闽AR7373"), first);
    }

    const Read exit = Recognise(kOut, "r3", "闽AR7373");
    EXPECT_EQ(exit.Index.at(kParking), AsGbk("out"));
    EXPECT_EQ(exit.Index.at(kEntryId), AsGbk(first.Id));
    const std::optional<long long> in = UtcMillisecondsOfId(first.Id);
    const std::optional<long long> out = UtcMillisecondsOfId(exit.Id);
    ASSERT_TRUE(in && out) << first.Id << " " << exit.Id;
    const Fee* fee = FeeOf(StayMinutes(*in, *out));
    ASSERT_NE(fee, nullptr) << "a stay of " << *out - *in << " ms";
    EXPECT_EQ(exit.Voice, Broadcast("闽AR7373", fee->Phrases));
    EXPECT_EQ(exit.Index.at(kDue), AsGbk(fee->DueText));
    stays_.push_back({"out", "闽AR7373", first.Id, exit.Id, fee->DueFen});
    {
        SCOPED_TRACE("the exit's repeat");
        ExpectRepeatOf(Recognise(kOut, "r4", "闽AR7373"), exit);
    }

    // A later read's event came, so the events before it had come: the entry's and the exit's,
    // and none of the repeats'.
    const Read later = Recognise(kOut, "r5", "闽AR7474");
    EXPECT_EQ(later.Index.at(kParking), AsGbk("noentry"));
    stays_.push_back({"noentry", "闽AR7474", "", later.Id, ""});
    ASSERT_FALSE(EventOf(later.Id).empty());
    const std::vector<Fields> events = EventsOfPlate("闽AR7373");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(FieldOf(events[0], "id"), first.Id);
    EXPECT_EQ(FieldOf(events[0], "stayState"), "inside");
    EXPECT_EQ(FieldOf(events[1], "id"), exit.Id);
    EXPECT_EQ(FieldOf(events[1], "stayState"), "out");
}

// The spaces filled (as many entries as the last entry's event says are left), the next car that
// pays hears 车位已满 instead of the greeting and gets no stay; its exit then finds none.
TEST_F(ParkingStation, AFullCarParkSaysSoAndOpensNoStay) {
    const Read probe = Recognise(kIn, "f0", "闽AR8100");
    const Fields probeEvent = EventOf(probe.Id);
    ASSERT_FALSE(probeEvent.empty());
    const std::string spacesLeft = FieldOf(probeEvent, "spacesLeft");
    ASSERT_TRUE(!spacesLeft.empty() &&
                spacesLeft.find_first_not_of("0123456789") == spacesLeft.npos)
        << spacesLeft;
    const int left = std::stoi(spacesLeft);
    ASSERT_GE(left, 0);
    ASSERT_LT(left, kSpaces);
    stays_.push_back({"inside", "闽AR8100", probe.Id, "", "0"});
    for (int i = 1; i <= left; ++i) {
        const std::string plate = "闽AR810" + std::to_string(i);
        const Read entry = Recognise(kIn, ("f" + std::to_string(i)).c_str(), plate);
        EXPECT_EQ(entry.Voice, Broadcast(plate, "140,45"));
        EXPECT_EQ(entry.Index.at(kParking), AsGbk("in"));
        EXPECT_EQ(FieldOf(EventOf(entry.Id), "spacesLeft"), std::to_string(left - i));
        stays_.push_back({"inside", plate, entry.Id, "", "0"});
    }

    const Read full = Recognise(kIn, "f9", "闽AR8199");
    EXPECT_EQ(full.Voice, Broadcast("闽AR8199", "140,73"));
    EXPECT_EQ(full.Index.at(kState), AsGbk("handled"));
    EXPECT_EQ(full.Index.at(kParking), AsGbk("full"));
    const Fields event = EventOf(full.Id);
    ASSERT_FALSE(event.empty());
    EXPECT_EQ(FieldOf(event, "spacesLeft"), "0");
    EXPECT_EQ(FieldOf(event, "stayId"), "");

    const Read exit = Recognise(kOut, "f10", "闽AR8199");
    EXPECT_EQ(exit.Voice, Broadcast("闽AR8199", "140,64"));
    EXPECT_EQ(exit.Index.at(kParking), AsGbk("noentry"));
    stays_.push_back({"noentry", "闽AR8199", "", exit.Id, ""});
}

// While the first car is inside, the heartbeat counts the cars inside and the spaces left as the
// last read's event left them (every car here pays, so each one inside takes a space).
TEST_F(ParkingStation, TheHeartbeatCountsTheCarsInsideAndTheSpacesLeft) {
    std::size_t lastEvent = 0;
    std::string spacesLeft;
    const std::vector<HttpReceiver::Request> requests = receiver_->Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Fields event;
        if (requests[i].Target == "/events" && ReadFlatJson(requests[i].Body, event)) {
            lastEvent = i;
            spacesLeft = FieldOf(event, "spacesLeft");
        }
    }
    ASSERT_FALSE(spacesLeft.empty());
    const long long left = std::stoll(spacesLeft);
    // The first heartbeat taken after that read says so; one taken before it may come later.
    std::string seen;
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<HttpReceiver::Request> now = receiver_->Requests();
            for (std::size_t i = lastEvent + 1; i < now.size(); ++i)
                if (now[i].Target == "/heartbeat") {
                    seen = now[i].Body;
                    if (JsonNumber(seen, "carsInside") == kSpaces - left &&
                        JsonNumber(seen, "spacesLeft") == left)
                        return true;
                }
            return false;
        },
        std::chrono::seconds(40)))
        << "expected carsInside " << kSpaces - left << " and spacesLeft " << left
        << "; the last heartbeat: " << seen;
}

// The first car leaves after about 2.5 minutes: the camera says the plate, 临时车, 停车 and the
// minutes, 请缴费 and the amount, in one call; the index line, the event and the fourth edit carry
// the same stay, minutes and due.
TEST_F(ParkingStation, TheExitSpeaksTheStayAndTheFeeThatTheRecordsKeep) {
    EXPECT_EQ(entry_.Problem, "");
    EXPECT_EQ(entry_.Voice, Broadcast(kStayPlate, "140,45"));
    EXPECT_EQ(entry_.Index.at(kParking), AsGbk("in"));

    const Exit& exit = ExitOfTheFirstCar();
    const Read& out = exit.Out;
    const std::optional<long long> in = UtcMillisecondsOfId(entry_.Id);
    const std::optional<long long> at = UtcMillisecondsOfId(out.Id);
    ASSERT_TRUE(in && at) << entry_.Id << " " << out.Id;
    const long long minutes = StayMinutes(*in, *at);
    const Fee* fee = FeeOf(minutes);
    ASSERT_NE(fee, nullptr) << "a stay of " << *at - *in << " ms";
    EXPECT_EQ(out.Voice, Broadcast(kStayPlate, fee->Phrases));

    EXPECT_EQ(out.Index.at(kState), AsGbk("handled"));
    EXPECT_EQ(out.Index.at(kCategory), Utf8ToGbk("临时车"));
    EXPECT_EQ(out.Index.at(kDecision), AsGbk("unknown"));
    EXPECT_EQ(out.Index.at(kParking), AsGbk("out"));
    EXPECT_EQ(out.Index.at(kEntryId), AsGbk(entry_.Id));
    EXPECT_EQ(out.Index.at(kMinutes), AsGbk(std::to_string(minutes)));
    EXPECT_EQ(out.Index.at(kDue), AsGbk(fee->DueText));
    EXPECT_EQ(exit.ParkingEdit,
              AsGbk("out," + entry_.Id + "," + std::to_string(minutes) + "," + fee->DueText));
    std::vector<GbkBytes> headers;
    IndexLines(&headers);
    ASSERT_FALSE(headers.empty());
    EXPECT_TRUE(headers.front().ends_with(
        Utf8ToGbk(",识别编号,类别,姓名,名单车牌,判定,停车,入场编号,停车分钟,应收")))
        << headers.front();

    const Fields event = EventOf(out.Id);
    ASSERT_FALSE(event.empty());
    EXPECT_EQ(FieldOf(event, "stayState"), "out");
    EXPECT_EQ(FieldOf(event, "entryId"), entry_.Id);
    EXPECT_EQ(FieldOf(event, "minutes"), std::to_string(minutes));
    EXPECT_EQ(FieldOf(event, "dueFen"), fee->DueFen);
    EXPECT_EQ(FieldOf(event, "stayId"), FieldOf(EventOf(entry_.Id), "stayId"));
}

// The exit window shows each car waiting at the exit over the hidden main window without taking
// the focus, in the order they came, and the guard decides them with the hot keys: a free release
// without a reason is refused and recorded with one; the first car's fee is taken with F9 and
// its payment event carries the stay, the fee and the operator. The cars the other cases left
// waiting at the exit come first: one owing a fee is paid, the first without an entry released
// free, the others cancelled (their exits stay as recorded).
TEST_F(ParkingStation, TheGuardDecidesEachCarAtTheExitInOrderWithTheHotKeys) {
    const Exit& exit = ExitOfTheFirstCar();
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = FindWindowW(kExitWindowClass, nullptr);
            return window && IsWindowVisible(window);
        },
        kGenerous));
    EXPECT_FALSE(IsWindowVisible(main_)) << "the main window stays hidden";
    EXPECT_NE(GetForegroundWindow(), window) << "the exit window takes no focus";
    EXPECT_NE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    bool refusedOnce = false;
    for (int decided = 0; decided < 10; ++decided) {
        const std::string plate = GbkToUtf8(ControlText(window, kExitPlateId));
        if (plate == kStayPlate)
            break;
        ASSERT_FALSE(plate.empty());
        const auto owed = std::find_if(stays_.begin(), stays_.end(), [&](const Stay& stay) {
            return stay.Plate == plate && stay.State == "out" && !stay.DueFen.empty();
        });
        if (owed != stays_.end()) {
            const Fields paid = DecideByHotKey(VK_F9);
            ASSERT_FALSE(paid.empty()) << plate;
            EXPECT_EQ(FieldOf(paid, "plate"), plate);
            EXPECT_EQ(FieldOf(paid, "action"), "paid");
            EXPECT_EQ(FieldOf(paid, "paidFen"), owed->DueFen);
            payments_.push_back({"paid", "cash", plate, owed->DueFen});
            continue;
        }
        if (!refusedOnce) {
            SendMessageW(GetDlgItem(window, kExitReasonId), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(L""));
            const std::size_t before = EventsOfType("payment").size();
            PressHotKey(VK_F10);
            EXPECT_TRUE(WaitFor([&] {
                return ControlText(window, kExitStatusId) ==
                       Utf8ToGbk("免费放行须选择或填写原因，未记录");
            }));
            EXPECT_EQ(EventsOfType("payment").size(), before)
                << "nothing recorded without a reason";
            EXPECT_EQ(GbkToUtf8(ControlText(window, kExitPlateId)), plate);
            SendMessageW(GetDlgItem(window, kExitReasonId), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>(Wide("值班员放行").c_str()));
            const Fields released = DecideByHotKey(VK_F10);
            ASSERT_FALSE(released.empty()) << plate;
            EXPECT_EQ(FieldOf(released, "plate"), plate);
            EXPECT_EQ(FieldOf(released, "action"), "released");
            EXPECT_EQ(FieldOf(released, "way"), "free");
            EXPECT_EQ(FieldOf(released, "paidFen"), "0");
            EXPECT_EQ(FieldOf(released, "reason"), "值班员放行");
            EXPECT_EQ(FieldOf(released, "operator"), kOperator);
            payments_.push_back({"released", "free", plate, "0"});
            refusedOnce = true;
            continue;
        }
        const Fields cancelled = DecideByHotKey(VK_F11);
        ASSERT_FALSE(cancelled.empty()) << plate;
        EXPECT_EQ(FieldOf(cancelled, "plate"), plate);
        EXPECT_EQ(FieldOf(cancelled, "action"), "cancelled");
        payments_.push_back({"cancelled", "none", plate, "0"});
    }
    ASSERT_EQ(GbkToUtf8(ControlText(window, kExitPlateId)), kStayPlate);
    if (std::any_of(stays_.begin(), stays_.end(),
                    [](const Stay& stay) { return stay.State == "noentry"; })) {
        EXPECT_TRUE(refusedOnce) << "the exits without an entry waited before the first car's";
    }

    const Fields paid = DecideByHotKey(VK_F9);
    ASSERT_FALSE(paid.empty());
    const long long minutes = StayMinutes(UtcMillisecondsOfId(entry_.Id).value_or(0),
                                          UtcMillisecondsOfId(exit.Out.Id).value_or(0));
    ASSERT_NE(FeeOf(minutes), nullptr);
    EXPECT_EQ(FieldOf(paid, "plate"), kStayPlate);
    EXPECT_EQ(FieldOf(paid, "action"), "paid");
    EXPECT_EQ(FieldOf(paid, "way"), "cash");
    EXPECT_EQ(FieldOf(paid, "dueFen"), FeeOf(minutes)->DueFen);
    EXPECT_EQ(FieldOf(paid, "paidFen"), FeeOf(minutes)->DueFen);
    EXPECT_EQ(FieldOf(paid, "exitId"), exit.Out.Id);
    EXPECT_EQ(FieldOf(paid, "stayId"), FieldOf(EventOf(entry_.Id), "stayId"));
    EXPECT_EQ(FieldOf(paid, "operator"), kOperator);
    payments_.push_back({"paid", "cash", kStayPlate, FeeOf(minutes)->DueFen});
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(window); }))
        << "the exit window goes when no car waits";
}

// A car whose exit the camera misread (one character) finds no entry: the exit window offers the
// car inside most like it, the guard picks it, and the stay is closed with its fee and paid.
TEST_F(ParkingStation, AnExitWithoutAnEntryIsSettledByTheCarInsideTheGuardPicks) {
    const Read entry = Recognise(kIn, "m1", "闽AR4455");
    ASSERT_EQ(entry.Index.at(kParking), AsGbk("in"));
    const Read exit = Recognise(kOut, "m2", "闽AR4456");
    EXPECT_EQ(exit.Index.at(kParking), AsGbk("noentry"));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = FindWindowW(kExitWindowClass, nullptr);
            return window && IsWindowVisible(window) &&
                   ControlText(window, kExitPlateId) == Utf8ToGbk("闽AR4456") &&
                   IsWindowVisible(GetDlgItem(window, kExitCandidatesId));
        },
        kGenerous))
        << "the exit window shows the car without an entry alone, with its candidates";

    // The best candidate is chosen already: it is picked, then paid with F9.
    const Fields none = EventAfter("payment", [&] {
        PostMessageW(window, WM_COMMAND, kExitPickId, 0);
        WaitFor([&] {
            AnswerDialog("值班员", {kOperator}, std::chrono::milliseconds(0));
            return !IsWindowVisible(GetDlgItem(window, kExitCandidatesId));
        });
        PressHotKey(VK_F9);
    });
    ASSERT_FALSE(none.empty());
    const long long minutes = StayMinutes(UtcMillisecondsOfId(entry.Id).value_or(0),
                                          UtcMillisecondsOfId(exit.Id).value_or(0));
    ASSERT_NE(FeeOf(minutes), nullptr);
    EXPECT_EQ(FieldOf(none, "plate"), "闽AR4456");
    EXPECT_EQ(FieldOf(none, "action"), "paid");
    EXPECT_EQ(FieldOf(none, "exitId"), exit.Id);
    EXPECT_EQ(FieldOf(none, "stayId"), FieldOf(EventOf(entry.Id), "stayId"));
    EXPECT_EQ(FieldOf(none, "dueFen"), FeeOf(minutes)->DueFen);
    payments_.push_back({"paid", "cash", "闽AR4456", FeeOf(minutes)->DueFen});
    stays_.push_back({"out", "闽AR4455", entry.Id, exit.Id, FeeOf(minutes)->DueFen});
    stays_.push_back({"noentry", "闽AR4456", "", exit.Id, ""});
}

// A car the entry camera missed is added by hand on the booth's 场内车辆 page, then removed as a
// ghost: both are kept in the store with their reasons and sent as stayChange events.
TEST_F(ParkingStation, AManualEntryAndAGhostRemovedAreKeptAndSent) {
    PostMessageW(main_, WM_COMMAND, kTrayMenuBooth, 0);
    HWND booth = nullptr;
    const Fields added = EventAfter("stayChange", [&] {
        WaitFor([&] {
            AnswerDialog("值班员", {kOperator}, std::chrono::milliseconds(0));
            booth = FindWindowW(kBoothWindowClass, nullptr);
            return booth && IsWindowVisible(booth);
        });
        PostMessageW(booth, WM_COMMAND, kBoothAddEntryId, 0);
        AnswerDialog("补录入场", {"闽AR9090", "", "入口相机漏拍"}, kGenerous);
    });
    ASSERT_TRUE(booth != nullptr);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(FieldOf(added, "change"), "manualEntry");
    EXPECT_EQ(FieldOf(added, "plate"), "闽AR9090");
    EXPECT_EQ(FieldOf(added, "reason"), "入口相机漏拍");
    EXPECT_EQ(FieldOf(added, "operator"), kOperator);
    EXPECT_NE(FieldOf(added, "entryTime"), "");

    // The page's search leaves the one car; it is chosen by the keyboard and removed.
    const Fields removed = EventAfter("stayChange", [&] {
        SendMessageW(GetDlgItem(booth, kBoothSearchId), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(L"9090"));
        PressKey(GetDlgItem(booth, kBoothInsideId), VK_HOME);
        PostMessageW(booth, WM_COMMAND, kBoothRemoveId, 0);
        AnswerDialog("删除场内车辆", {"车辆已离场（出口漏拍）"}, kGenerous);
    });
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(FieldOf(removed, "change"), "removed");
    EXPECT_EQ(FieldOf(removed, "plate"), "闽AR9090");
    EXPECT_EQ(FieldOf(removed, "stayId"), FieldOf(added, "stayId"));
    EXPECT_EQ(FieldOf(removed, "reason"), "车辆已离场（出口漏拍）");
    PostMessageW(booth, WM_CLOSE, 0, 0);
    // The manual entry's stay is known by the change's id as its entry read.
    stays_.push_back({"removed", "闽AR9090", FieldOf(added, "id"), "", ""});
}

// 交班 closes the operator's shift and shows its takings, which add up to what the guard decided
// in this run (the cash taken, the cars released free), and the next operator's shift begins.
TEST_F(ParkingStation, TheHandOverShowsTheTakingsThePaymentsAddUpTo) {
    PostMessageW(main_, WM_COMMAND, kTrayMenuBooth, 0);
    HWND booth = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            AnswerDialog("值班员", {kOperator}, std::chrono::milliseconds(0));
            booth = FindWindowW(kBoothWindowClass, nullptr);
            return booth && IsWindowVisible(booth);
        },
        kGenerous));
    long long cashFen = 0;
    int released = 0;
    for (const std::vector<std::string>& payment : payments_) {
        if (payment[1] == "cash")
            cashFen += std::stoll(payment[3]);
        released += payment[0] == "released";
    }
    char cash[32];
    std::snprintf(cash, sizeof cash, "%lld.%02lld元", cashFen / 100, cashFen % 100);

    PostMessageW(booth, WM_COMMAND, kBoothHandOverId, 0);
    ASSERT_TRUE(AnswerDialog("交班", {kNextOperator}, kGenerous));
    ASSERT_TRUE(WaitFor([&] {
        return ControlText(booth, kBoothStatusId) ==
               Utf8ToGbk(std::string("已交班，接班值班员：") + kNextOperator);
    }));
    handedOver_ = true;
    const std::string takings = GbkToUtf8(ControlText(booth, kBoothTakingsId));
    EXPECT_TRUE(takings.starts_with(std::string("值班员：") + kOperator)) << takings;
    EXPECT_NE(takings.find(std::string("现金：") + cash), std::string::npos) << takings;
    EXPECT_NE(takings.find("免费放行：" + std::to_string(released) + " 辆"), std::string::npos)
        << takings;
    wchar_t title[256] = {};
    GetWindowTextW(booth, title, 256);
    EXPECT_NE(std::wstring(title).find(Wide(kNextOperator)), std::wstring::npos)
        << "the title names the operator on duty";
    PostMessageW(booth, WM_CLOSE, 0, 0);
}

// After the station has ended (SQLite's locks are not shared between Wine and the host, so only
// then), the store read by the host's sqlite3 holds exactly the stays the run made, in order: the
// first car's with its times, minutes, fee and pictures.
TEST_F(ParkingStation, TheStoreHoldsEveryStayReadBackByTheHostAfterTheEnd) {
    const Exit& exit = ExitOfTheFirstCar();
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    ASSERT_EQ(station_->WaitForExit(kGenerous), 0u);

    const fs::path database = folder_->Root() / L"Log" / L"Parking" / L"parking.db";
    ASSERT_TRUE(fs::exists(database));
    EXPECT_EQ(HostSqlite(database, "PRAGMA journal_mode;"), "wal\n");
    const std::string rows = HostSqlite(
        database, "SELECT state, plate, ifnull(entry_id, ''), ifnull(exit_id, ''), category, "
                  "decision, pays, minutes, due_fen, entry_utc_ms, exit_utc_ms, entry_picture, "
                  "exit_picture FROM stays ORDER BY id;");
    ASSERT_FALSE(rows.starts_with("<error")) << rows;
    std::vector<std::vector<std::string>> table;
    for (const std::string& line : Split(rows, '\n'))
        if (!line.empty())
            table.push_back(Split(line, '|'));
    ASSERT_EQ(table.size(), stays_.size()) << rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows);
        ASSERT_EQ(table[i].size(), 13u);
        const Stay& stay = stays_[i];
        EXPECT_EQ(std::vector<std::string>(table[i].begin(), table[i].begin() + 4),
                  (std::vector<std::string>{stay.State, stay.Plate, stay.EntryId, stay.ExitId}));
        EXPECT_EQ(table[i][4], "临时车");
        EXPECT_EQ(table[i][5], "unknown");
        EXPECT_EQ(table[i][6], "1");
        if (!stay.DueFen.empty()) {
            EXPECT_EQ(table[i][8], stay.DueFen) << "due_fen of stay " << i + 1;
        }
    }

    const std::vector<std::string>& first = table.front();
    const long long in = UtcMillisecondsOfId(entry_.Id).value_or(-1);
    const long long out = UtcMillisecondsOfId(exit.Out.Id).value_or(-1);
    const long long minutes = StayMinutes(in, out);
    ASSERT_NE(FeeOf(minutes), nullptr);
    EXPECT_EQ(first[7], std::to_string(minutes));
    EXPECT_EQ(first[8], FeeOf(minutes)->DueFen);
    EXPECT_EQ(first[9], std::to_string(in));
    EXPECT_EQ(first[10], std::to_string(out));
    const std::string entryPicture = GbkToUtf8(entry_.Index.at(kFullPicture));
    const std::string exitPicture = GbkToUtf8(exit.Out.Index.at(kFullPicture));
    EXPECT_FALSE(entryPicture.empty());
    EXPECT_TRUE(first[11].ends_with(entryPicture)) << first[11] << " / " << entryPicture;
    EXPECT_TRUE(first[12].ends_with(exitPicture)) << first[12] << " / " << exitPicture;

    // Each decision of the guard is one payment, in order.
    const std::string paymentRows = HostSqlite(
        database, "SELECT action, way, plate_read, paid_fen FROM payments ORDER BY rowid;");
    ASSERT_FALSE(paymentRows.starts_with("<error")) << paymentRows;
    std::vector<std::vector<std::string>> payments;
    for (const std::string& line : Split(paymentRows, '\n'))
        if (!line.empty())
            payments.push_back(Split(line, '|'));
    EXPECT_EQ(payments, payments_) << paymentRows;

    // The shift handed over is closed with its takings kept; the next one is open.
    if (handedOver_) {
        const std::string shifts = HostSqlite(
            database, "SELECT operator, closed_utc_ms IS NOT NULL, length(takings) > 0 FROM "
                      "shifts ORDER BY id;");
        EXPECT_EQ(shifts, std::string(kOperator) + "|1|1\n" + kNextOperator + "|0|\n");
    }

    // The tariff's settings, decimals among them, were all taken.
    for (const GbkBytes& line : folder_->ErrorLogTexts())
        for (const char* key : {"FreeStayMinutes", "FirstMinutes", "FirstFee", "NextMinutes",
                                "NextFee", "Spaces", "RepeatSeconds", "Parking"})
            EXPECT_EQ(line.find(AsGbk(key)), GbkBytes::npos) << GbkToUtf8(line);
}

} // namespace
} // namespace tavo::e2e
