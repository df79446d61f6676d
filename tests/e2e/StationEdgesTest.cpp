// End-to-end tests of the edges of a station's life: a burst of recognitions while the exit runs,
// the end of the Windows session with an index line waiting, the shell made anew without the tray
// icon, and a full drive. Every recognition the simulated camera delivered is looked for in the
// station's own files afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "common/GbkText.h"
#include "tests/e2e/HttpReceiver.h"
#include "tests/e2e/StationDriver.h"
#include "upload/UploadEvent.h"

namespace tavo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kLeft[] = "192.168.1.100";
constexpr char kRight[] = "192.168.1.101";

std::vector<fs::path> FilesIn(const fs::path& folder, const std::wstring& suffix) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().wstring().ends_with(suffix))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The lines of an index file, its header line left out.
std::vector<GbkBytes> IndexFileLines(const fs::path& file) {
    std::vector<GbkBytes> lines;
    for (GbkBytes& line : CrLfLines(AsGbkBytes(ReadBytes(file))))
        if (!line.empty() && !line.starts_with(Utf8ToGbk("接收时间")))
            lines.push_back(std::move(line));
    return lines;
}

// Every index line of the run, across the day's file and its exit files.
std::vector<std::vector<GbkBytes>> IndexRows(const fs::path& root) {
    std::vector<std::vector<GbkBytes>> rows;
    for (const fs::path& file : FilesIn(root / L"Log" / L"Index", L".csv"))
        for (const GbkBytes& line : IndexFileLines(file))
            rows.push_back(CsvFields(line));
    return rows;
}

constexpr std::size_t kPlateField = 3;
constexpr std::size_t kStateField = 11;
constexpr std::size_t kIdField = 12;

// The names of the recognitions a camera delivered before it was closed, from its journal:
// "recognition inbox <NAME> [<plate>] ...".
std::vector<std::string> DeliveredBeforeClose(const std::vector<GbkBytes>& journal) {
    std::vector<std::string> names;
    const GbkBytes prefix("recognition inbox ");
    for (const GbkBytes& entry : journal) {
        if (entry == "close")
            break;
        if (!entry.starts_with(prefix))
            continue;
        const GbkBytes rest = entry.substr(prefix.size());
        names.push_back(rest.substr(0, rest.find(' ')).bytes());
    }
    return names;
}

// Whether the journal has the camera closed after its last open.
bool ClosedAfterLastOpen(const std::vector<GbkBytes>& journal) {
    bool closed = false;
    bool opened = false;
    for (const GbkBytes& entry : journal) {
        if (entry.starts_with("open ")) {
            opened = true;
            closed = false;
        } else if (entry == "close") {
            closed = true;
        }
    }
    return opened && closed;
}

class StationEdges : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.AddCamera(kLeft);
        folder_.AddCamera(kRight);
        ASSERT_NE(receiver_.Port(), 0);
    }
    void TearDown() override {
        if (station_ && station_->Running()) {
            PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
            if (station_->WaitForExit(30s) == STILL_ACTIVE)
                station_->Kill();
        }
        receiver_.Stop();
    }

    void StartStation() {
        station_ = std::make_unique<StationProcess>();
        ASSERT_TRUE(station_->Start(folder_));
        main_ = WaitForMainWindow();
        ASSERT_NE(main_, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<GbkBytes> log = folder_.DebugLogTexts();
            return std::count(log.begin(), log.end(), Utf8ToGbk("连接右边摄像头成功")) == 1;
        }));
    }

    // Drops a recognition and waits until the window shows its plate.
    void RecogniseAndWait(const char* address, const std::string& name,
                          const std::string& plateUtf8) {
        folder_.DropRecognition(address, name, Utf8ToGbk(plateUtf8), "full " + name,
                                "plate " + name);
        ASSERT_TRUE(
            WaitFor([&] { return ControlText(main_, kPlateEditId) == Utf8ToGbk(plateUtf8); }));
    }

    fs::path Outbox() const { return folder_.Root() / L"Log" / L"Outbox"; }
    fs::path IndexFolder() const { return folder_.Root() / L"Log" / L"Index"; }

    StationFolder folder_;
    HttpReceiver receiver_;
    std::unique_ptr<StationProcess> station_;
    HWND main_ = nullptr;
};

TEST_F(StationEdges, EveryResultDeliveredBeforeItsCameraClosedHasOneIndexLineAndOneEvent) {
    // The sender is busy with a server that never answers; the left camera takes a second to
    // close, while the right one and the left one's own last results still arrive.
    ASSERT_TRUE(receiver_.Hang());
    folder_.WriteSettingsWithStation(
        Utf8ToGbk("UploadUrl=" + receiver_.Url("/events") + "\r\nRecognitionIndex=1\r\n"));
    WriteBytes(folder_.CameraFolder(kLeft) / L"slow-close", "1000");
    StartStation();
    RecogniseAndWait(kLeft, "a000", "闽A000");
    ASSERT_TRUE(receiver_.WaitForRequests(1, 10s));

    std::map<std::string, std::string> plates; // name -> plate (UTF-8)
    std::atomic<bool> stop{false};
    std::thread burst([&] {
        for (int i = 1; i < 1000 && !stop; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%03d", i);
            const std::string name = std::string("b") + number;
            plates[name] = std::string("闽B") + number;
            folder_.DropRecognition(i % 2 == 0 ? kLeft : kRight, name, Utf8ToGbk(plates[name]),
                                    "full " + name, "plate " + name);
            std::this_thread::sleep_for(30ms);
        }
    });
    std::this_thread::sleep_for(700ms);
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    const DWORD exitCode = station_->WaitForExit(30s);
    stop = true;
    burst.join();
    ASSERT_EQ(exitCode, 0u);
    plates["a000"] = "闽A000";

    // Each index line by its plate.
    std::map<GbkBytes, std::vector<std::vector<GbkBytes>>> rowsByPlate;
    const std::vector<std::vector<GbkBytes>> rows = IndexRows(folder_.Root());
    for (const std::vector<GbkBytes>& row : rows) {
        ASSERT_EQ(row.size(), 13u);
        rowsByPlate[row[kPlateField]].push_back(row);
    }
    int delivered = 0;
    int dropped = 0;
    for (const char* address : {kLeft, kRight}) {
        for (const std::string& name : DeliveredBeforeClose(folder_.Journal(address))) {
            SCOPED_TRACE(name);
            ++delivered;
            const auto found = rowsByPlate.find(Utf8ToGbk(plates[name]));
            ASSERT_NE(found, rowsByPlate.end());
            ASSERT_EQ(found->second.size(), 1u);
            const std::vector<GbkBytes>& row = found->second.front();
            EXPECT_TRUE(row[kStateField] == "handled" || row[kStateField] == "dropped")
                << row[kStateField];
            dropped += row[kStateField] == "dropped" ? 1 : 0;
            // Its event waits in the outbox under the same id (the server never answered).
            EXPECT_TRUE(fs::exists(Outbox() / (Wide(GbkToUtf8(row[kIdField])) + L".json")));
        }
    }
    // Nothing else was recorded or queued: one line and one event per delivered result.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(delivered));
    EXPECT_EQ(FilesIn(Outbox(), L".json").size(), static_cast<std::size_t>(delivered));
    EXPECT_GT(delivered, 5);
    // Results arrived while the cameras were being closed.
    EXPECT_GT(dropped, 0);
}

TEST_F(StationEdges, TheEndOfTheSessionWritesWhatWaitsAndClosesTheCamerasBeforeItsAnswer) {
    folder_.WriteSettings("[FRMMAIN_TAVOCAMERA]\r\nLEFTIP= 192.168.1.100 \r\n"
                          "RIGHTIP= 192.168.1.101 \r\n[STATION]\r\nRecognitionIndex=1\r\n");
    StartStation();
    RecogniseAndWait(kLeft, "rec1", "闽AR0001");
    std::vector<fs::path> dayFiles;
    ASSERT_TRUE(WaitFor([&] {
        dayFiles = FilesIn(IndexFolder(), L".csv");
        return dayFiles.size() == 1 && IndexFileLines(dayFiles[0]).size() == 1;
    }));

    // Another program holds the day's index without write sharing: the next line waits.
    const HANDLE held = CreateFileW(dayFiles[0].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RecogniseAndWait(kRight, "rec2", "闽AR0002");
    ASSERT_TRUE(WaitFor([&] { return !folder_.ErrorLogTexts().empty(); }));

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(main_, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_NE(SendMessageTimeoutW(main_, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 30000, &answer), 0);
    const auto took = std::chrono::steady_clock::now() - before;
    // Windows ends the process once the answer is in.
    station_->Kill();
    CloseHandle(held);
    EXPECT_LT(took, 5s);

    // The waiting line is in the day's exit file, the day's file kept its one line.
    const fs::path exitFile = dayFiles[0].parent_path() / (dayFiles[0].stem().wstring() + L"-1" +
                                                           dayFiles[0].extension().wstring());
    EXPECT_EQ(FilesIn(IndexFolder(), L".csv").size(), 2u);
    const std::vector<GbkBytes> dayLines = IndexFileLines(dayFiles[0]);
    const std::vector<GbkBytes> exitLines = IndexFileLines(exitFile);
    ASSERT_EQ(dayLines.size(), 1u);
    ASSERT_EQ(exitLines.size(), 1u);
    EXPECT_EQ(CsvFields(dayLines[0])[kPlateField], Utf8ToGbk("闽AR0001"));
    EXPECT_EQ(CsvFields(exitLines[0])[kPlateField], Utf8ToGbk("闽AR0002"));
    // The addresses were written (trimmed), both cameras closed.
    EXPECT_EQ(folder_.StoredSetting("LEFTIP"), GbkView(kLeft));
    EXPECT_EQ(folder_.StoredSetting("RIGHTIP"), GbkView(kRight));
    EXPECT_TRUE(ClosedAfterLastOpen(folder_.Journal(kLeft)));
    EXPECT_TRUE(ClosedAfterLastOpen(folder_.Journal(kRight)));
}

TEST_F(StationEdges, AnEndOfTheSessionThatIsCalledOffChangesNothing) {
    folder_.WriteSettingsWithStation(Utf8ToGbk("RecognitionIndex=1\r\n"));
    StartStation();
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(main_, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 10000, &answer), 0);
    // The station goes on: a recognition is handled and indexed.
    RecogniseAndWait(kLeft, "rec1", "闽AR0001");
    EXPECT_TRUE(WaitFor([&] { return IndexRows(folder_.Root()).size() == 1; }));
    EXPECT_TRUE(TrayIconPresent(main_));
    EXPECT_FALSE(ClosedAfterLastOpen(folder_.Journal(kLeft)));
}

TEST_F(StationEdges, TheTrayIconComesBackWhenTheShellIsMadeAnew) {
    folder_.WriteSettingsWithStation("");
    StartStation();
    ASSERT_TRUE(TrayIconPresent(main_));
    ASSERT_TRUE(DeleteTrayIcon(main_));
    ASSERT_FALSE(TrayIconPresent(main_));
    PostMessageW(main_, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return TrayIconPresent(main_); }));
    SendAndWait(main_, WM_NULL, 0, 0);
    // It was missing only between the shell's two states: no error line.
    EXPECT_TRUE(folder_.ErrorLogTexts().empty());
}

// A command of the host (Linux, as root) run from under Wine: a script of its own that writes
// its status into a file, since a host program gives Wine no handle to wait on. True when the
// command ended with status 0 within a minute; `output` gets what it printed.
bool RunOnHost(const std::string& command, std::string& output) {
    static int runs = 0;
    const std::string folder = "/tmp/tavo-e2e-host-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(++runs);
    const fs::path windowsFolder = fs::path(L"Z:" + Wide(folder));
    std::error_code ignored;
    fs::remove_all(windowsFolder, ignored);
    fs::create_directories(windowsFolder);
    WriteBytes(windowsFolder / L"run.sh",
               "(" + command + ") >" + folder + "/output 2>&1\necho $? >" + folder +
                   "/status.tmp\nmv " + folder + "/status.tmp " + folder + "/status\n");
    std::wstring line = L"Z:\\bin\\sh " + Wide(folder) + L"/run.sh";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        output = "/bin/sh could not be started: error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const bool ended = WaitFor([&] { return fs::exists(windowsFolder / L"status"); }, 60s);
    output = ended ? ReadBytes(windowsFolder / L"output") : "the command did not end in a minute";
    const bool ok = ended && ReadBytes(windowsFolder / L"status").starts_with("0");
    fs::remove_all(windowsFolder, ignored);
    return ok;
}

// The host's path of a Windows path, as Wine maps it.
std::string HostPath(const fs::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return "";
    char* name = unixName(path.c_str());
    if (!name)
        return "";
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// A small file system of its own mounted on a folder, and unmounted again.
class SmallDrive {
public:
    explicit SmallDrive(const fs::path& folder) {
        fs::create_directories(folder);
        host_ = HostPath(folder);
        if (host_.empty()) {
            failure_ = "the folder's host path is not known";
            return;
        }
        mounted_ = RunOnHost("mount -t tmpfs -o size=3m tmpfs '" + host_ + "'", failure_);
    }
    ~SmallDrive() {
        if (!mounted_)
            return;
        std::string output;
        RunOnHost("umount '" + host_ + "'", output);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Failure() const { return failure_; }

private:
    std::string host_;
    std::string failure_;
    bool mounted_ = false;
};

// Writes a file until the drive takes no more; the bytes written.
std::size_t FillDrive(const fs::path& file) {
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    const std::string chunk(4096, 'x');
    std::size_t total = 0;
    for (;;) {
        DWORD written = 0;
        if (!WriteFile(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) ||
            written == 0)
            break;
        total += written;
    }
    CloseHandle(handle);
    return total;
}

TEST_F(StationEdges, ARecognitionOnAFullDriveReachesTheIndexAndTheServerOnceEachWhenSpaceIsBack) {
    // The Log folder is a file system of 3 MiB of its own.
    SmallDrive drive(folder_.Root() / L"Log");
    ASSERT_TRUE(drive.Mounted()) << "a small file system cannot be mounted on the Log folder "
                                    "(the test needs root): "
                                 << drive.Failure();
    ASSERT_TRUE(receiver_.Listen(200));
    folder_.WriteSettingsWithStation(
        Utf8ToGbk("UploadUrl=" + receiver_.Url("/events") + "\r\nRecognitionIndex=1\r\n"));
    StartStation();
    RecogniseAndWait(kLeft, "rec1", "闽AR0001");
    ASSERT_TRUE(receiver_.WaitForRequests(1, 30s));

    // Full: the next recognition is handled, but neither its event nor its index line can be
    // written.
    const fs::path filler = folder_.Root() / L"Log" / L"filler.bin";
    ASSERT_GT(FillDrive(filler), 0u);
    RecogniseAndWait(kRight, "rec2", "闽AR0002");
    SendAndWait(main_, WM_NULL, 0, 0);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(receiver_.Requests().size(), 1u);

    // Space is back: the retry writes the event, then the line, and the event is sent.
    std::error_code error;
    ASSERT_TRUE(fs::remove(filler, error)) << error.message();
    ASSERT_TRUE(receiver_.WaitForRequests(2, 40s));
    ASSERT_TRUE(WaitFor([&] { return IndexRows(folder_.Root()).size() == 2; }, 30s));
    std::this_thread::sleep_for(1500ms); // nothing more arrives
    PostMessageW(main_, WM_COMMAND, kTrayMenuExit, 0);
    ASSERT_EQ(station_->WaitForExit(30s), 0u);

    std::map<std::string, int> received; // how often each id arrived
    for (const HttpReceiver::Request& request : receiver_.Requests()) {
        std::map<std::string, std::string> event;
        ASSERT_TRUE(ReadFlatJson(request.Body, event)) << request.Body;
        ++received[event["id"]];
    }
    const std::vector<std::vector<GbkBytes>> rows = IndexRows(folder_.Root());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][kPlateField], Utf8ToGbk("闽AR0002"));
    EXPECT_EQ(rows[1][kStateField], GbkView("handled"));
    for (const std::vector<GbkBytes>& row : rows)
        EXPECT_EQ(received[GbkToUtf8(row[kIdField])], 1) << GbkToUtf8(row[kPlateField]);
    EXPECT_EQ(received.size(), 2u);
}

} // namespace
} // namespace tavo::e2e
