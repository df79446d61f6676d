// The station's vehicle list: its file, its watch and its replacement.
#include "station/ListInUse.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo {

namespace {

// How often the watch looks at the file.
constexpr std::chrono::milliseconds kLookInterval{500};

void LogError(GbkView text) {
    try {
        ErrorLog(text);
    } catch (...) {
        // Not even the line could be made: the list goes on.
    }
}

GbkBytes CountText(const VehicleList& list) {
    return DecimalText(static_cast<long long>(list.Vehicles().size()));
}

} // namespace

bool SaveVehicleListFile(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        // The copy is written as the file is (copy_file's overwrite fails on an existing .bak
        // with the Windows build's library).
        std::filesystem::path backup = path;
        backup.replace_extension(".bak");
        Bytes previous;
        if (!ReadWholeHostFile(path, previous) || !ReplaceHostFile(backup, previous))
            return false;
    }
    return ReplaceHostFile(path, text);
}

ListInUse::~ListInUse() {
    Stop();
}

void ListInUse::Start(const StationSettings& settings, bool watchFile) {
    if (!settings.VehicleList)
        return;
    on_ = true;
    try {
        path_ = ProgramPath(kVehicleListPath);
        ReadFile(true);
        if (watchFile)
            worker_.Start([this] { Run(); });
    } catch (const std::exception& error) {
        LogError(Utf8ToGbk("车辆名单无法启用：") + AsGbk(error.what()));
    }
}

void ListInUse::Stop() {
    worker_.Stop();
}

bool ListInUse::UseAndSave(VehicleList list) {
    std::lock_guard guard(fileLock_);
    bool saved = false;
    try {
        saved = SaveVehicleListFile(path_, VehicleListFileText(list.Vehicles()));
        if (saved)
            watch_.NoteRead(StampOfFile(path_));
        else
            LogError(Utf8ToGbk("车辆名单文件无法写入：") + GbkBytes(kVehicleListPath));
        holder_.Replace(std::move(list));
        DebugLog(Utf8ToGbk("车辆名单已更新：") + CountText(*holder_.Current()) + Utf8ToGbk(" 辆"));
    } catch (const std::exception& error) {
        LogError(Utf8ToGbk("车辆名单更新出错：") + AsGbk(error.what()));
    }
    return saved;
}

void ListInUse::Use(VehicleList list) {
    std::lock_guard guard(fileLock_);
    holder_.Replace(std::move(list));
}

void ListInUse::ReleaseRetired() {
    holder_.ReleaseRetired();
}

void ListInUse::ReadFile(bool atStart) {
    std::lock_guard guard(fileLock_);
    const FileStamp stamp = StampOfFile(path_);
    VehicleListReading reading = ReadVehicleListFile(path_);
    watch_.NoteRead(stamp);
    if (atStart && reading.Missing) {
        std::error_code error;
        std::filesystem::create_directories(path_.parent_path(), error);
        const bool made = ReplaceHostFile(path_, VehicleListFileText({}));
        if (made) {
            watch_.NoteRead(StampOfFile(path_));
            DebugLog(Utf8ToGbk("车辆名单文件不存在，已新建（只有标题行）：") +
                     GbkBytes(kVehicleListPath));
        } else {
            LogError(Utf8ToGbk("车辆名单文件不存在，且无法新建：") + GbkBytes(kVehicleListPath));
        }
        return;
    }
    if (!reading.Usable) {
        LogError(Utf8ToGbk("车辆名单无法读取，仍用原名单：") + reading.Failure);
        return;
    }
    for (const GbkBytes& line : SkippedLineLogLines(reading.Skipped))
        LogError(line);
    holder_.Replace(std::move(reading.List));
    DebugLog(Utf8ToGbk("车辆名单已读入：") + CountText(*holder_.Current()) + Utf8ToGbk(" 辆"));
}

void ListInUse::Run() {
    for (;;) {
        {
            auto lock = worker_.Lock();
            if (!worker_.WaitUntil(lock, std::chrono::steady_clock::now() + kLookInterval,
                                   [] { return false; }))
                return;
        }
        // Nothing may end the thread: what a look raises is one line, and the next look comes.
        RunGuarded(
            [this] {
                bool read = false;
                {
                    std::lock_guard guard(fileLock_);
                    read = watch_.ShouldRead(StampOfFile(path_));
                }
                if (read)
                    ReadFile(false);
            },
            [](const Raised& raised) {
                LogError(raised.Standard ? Utf8ToGbk("车辆名单读取出错：") + raised.What
                                         : Utf8ToGbk("车辆名单读取出错"));
            });
    }
}

} // namespace tavo
