// Start-up time of the station, from the process's creation to its icon in the notification
// area, against a minimal tray program started the same way in the same prefix. The two are
// started in turn, so that what the machine does meanwhile weighs on both alike; each is asked
// to close once its icon is there. Prints the medians and their ratio.
//
//   startup_bench.exe [RUNS]      (20 runs each by default)
//
// The station runs with the settings of a fresh install beside the simulated library: two
// camera addresses, no [STATION] section.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/StationDriver.h"

namespace tavo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct Program {
    const char* Name;
    std::wstring Exe;
    std::wstring Folder;
    UINT CloseCommand; // posted as WM_COMMAND to end it; 0 posts WM_CLOSE
};

struct Found {
    DWORD Process;
    HWND Window;
};

BOOL CALLBACK FindIconWindow(HWND window, LPARAM found) {
    auto& wanted = *reinterpret_cast<Found*>(found);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != wanted.Process)
        return TRUE;
    NOTIFYICONDATAW data{};
    data.cbSize = NOTIFYICONDATAW_V1_SIZE;
    data.hWnd = window;
    data.uID = kTrayIconId;
    if (!Shell_NotifyIconW(NIM_MODIFY, &data))
        return TRUE;
    wanted.Window = window;
    return FALSE;
}

// Milliseconds from the start to the icon; negative when it did not come.
double StartOnce(const Program& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program.Exe + L"\"";
    const Clock::time_point start = Clock::now();
    if (!CreateProcessW(program.Exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, program.Folder.c_str(), &startup, &process))
        return -1;
    Found found{process.dwProcessId, nullptr};
    double took = -1;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        EnumWindows(FindIconWindow, reinterpret_cast<LPARAM>(&found));
        if (found.Window) {
            took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (found.Window) {
        if (program.CloseCommand)
            PostMessageW(found.Window, WM_COMMAND, program.CloseCommand, 0);
        else
            PostMessageW(found.Window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return took;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Run(int runs) {
    StationFolder folder;
    folder.AddCamera("192.168.1.100");
    folder.AddCamera("192.168.1.101");
    folder.WriteSettings(
        "[FRMMAIN_TAVOCAMERA]\r\nLEFTIP=192.168.1.100\r\nRIGHTIP=192.168.1.101\r\n");
    const Program station{"station", (folder.Root() / L"tavoCamera.exe").wstring(),
                          folder.Root().wstring(), kTrayMenuExit};
    const Program minimal{"minimal tray", BuildPath(TAVO_MINIMAL_TRAY_EXE).wstring(),
                          folder.Root().wstring(), 0};
    // One start of each first, not counted: the files come into the cache.
    StartOnce(station);
    StartOnce(minimal);
    std::vector<double> stationTimes;
    std::vector<double> minimalTimes;
    for (int i = 0; i < runs; ++i) {
        for (const Program* program : {&station, &minimal}) {
            const double took = StartOnce(*program);
            if (took < 0) {
                std::printf("%s: no icon within 20 s\n", program->Name);
                return 1;
            }
            (program == &station ? stationTimes : minimalTimes).push_back(took);
        }
    }
    const double stationMedian = Median(stationTimes);
    const double minimalMedian = Median(minimalTimes);
    std::printf("start to tray icon, median of %d runs each, alternated:\n", runs);
    std::printf("  station       %8.1f ms\n", stationMedian);
    std::printf("  minimal tray  %8.1f ms\n", minimalMedian);
    std::printf("  ratio         %8.2fx\n", stationMedian / minimalMedian);
    return 0;
}

} // namespace
} // namespace tavo::e2e

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    return tavo::e2e::Run(runs);
}
