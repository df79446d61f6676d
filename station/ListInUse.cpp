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

// An exception from the logging itself is swallowed, so a failing log line never stops the list.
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

ListInUse::~ListInUse() {
    Stop();
}

void ListInUse::Start(const StationSettings& settings, bool watchFile) {
    if (!settings.VehicleList)
        return;
    // on_ is set before the try, so a failure below still leaves On() true.
    on_ = true;
    try {
        // The real store replaces the default one built with empty paths.
        store_ = VehicleListStore(ProgramPath(kVehicleListPath), ProgramPath(kVehicleBackupFolder));
        // With atStart true, a missing file is created instead of being reported as unusable.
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
    // The lock is held across the write, the watch's note and the replacement, so a reading of the
    // file cannot slip in between and bring back an older list.
    std::lock_guard guard(fileLock_);
    bool saved = false;
    try {
        saved = store_.Overwrite(list.Vehicles(), NowLocal());
        // The watch is given the stamp of this write, so the file is not read again as a change.
        if (saved)
            watch_.NoteRead(store_.ReadStamp());
        else
            LogError(Utf8ToGbk("车辆名单文件无法写入：") + GbkBytes(kVehicleListPath));
        // The list is used even when the write failed; saved then stays false.
        holder_.Replace(std::move(list));
        DebugLog(Utf8ToGbk("车辆名单已更新：") + CountText(*holder_.Current()) + Utf8ToGbk(" 辆"));
    } catch (const std::exception& error) {
        LogError(Utf8ToGbk("车辆名单更新出错：") + AsGbk(error.what()));
    }
    // An exception leaves saved false, whatever the list holder got to.
    return saved;
}

void ListInUse::Use(VehicleList list) {
    // The lock is taken here because UseIfNew expects fileLock_ to be held.
    std::lock_guard guard(fileLock_);
    UseIfNew(std::move(list));
}

bool ListInUse::PutBack(std::string_view text) {
    std::lock_guard guard(fileLock_);
    const bool written = store_.OverwriteText(text, NowLocal());
    // Like UseAndSave, the watch takes the written file as read.
    if (written)
        watch_.NoteRead(store_.ReadStamp());
    return written;
}

ListSaveResult ListInUse::SaveChange(const std::vector<Vehicle>& base,
                                     const std::vector<Vehicle>& mine, bool mineWins) {
    // One lock covers the snapshot, the save and the use, so the current list the save is checked
    // against cannot change in between.
    std::lock_guard guard(fileLock_);
    const VehicleListSnapshot current = holder_.Current();
    ListSaveResult result = store_.Save(base, mine, current->Vehicles(), mineWins, NowLocal());
    // The stamp is noted whatever the outcome, before the outcome is looked at.
    watch_.NoteRead(store_.ReadStamp());
    switch (result.Outcome) {
    case ListSave::Saved:
        break;
    case ListSave::Conflict:
        DebugLog(Utf8ToGbk("车辆名单文件已在别处更改，与本次更改冲突，未保存"));
        break;
    case ListSave::Unusable:
        LogError(Utf8ToGbk("车辆名单文件无法使用，更改未保存，文件未改动：") + result.Why);
        break;
    case ListSave::Full:
        LogError(Utf8ToGbk("车辆名单已满 100000 辆，更改未保存"));
        break;
    case ListSave::NotWritten:
        LogError(Utf8ToGbk("车辆名单文件无法写入：") + GbkBytes(kVehicleListPath));
        break;
    }
    // Whenever the save gives back a list, it is used through UseIfNew, so an equal list replaces
    // nothing. Only a real save logs the update line.
    if (result.Vehicles) {
        UseIfNew(VehicleList(*result.Vehicles));
        if (result.Outcome == ListSave::Saved)
            DebugLog(Utf8ToGbk("车辆名单已更新：") + CountText(*holder_.Current()) +
                     Utf8ToGbk(" 辆"));
    }
    return result;
}

GbkBytes ListInUse::FileProblem() const {
    std::lock_guard guard(fileLock_);
    return store_.Problem();
}

void ListInUse::ReleaseRetired() {
    holder_.ReleaseRetired();
}

void ListInUse::UseIfNew(VehicleList list) {
    // An equal list replaces nothing: the one in use stays, and nothing is retired.
    holder_.ReplaceIfChanged(std::move(list));
}

bool ListInUse::Stopping() {
    return worker_.StopRequested();
}

void ListInUse::ReadFile(bool atStart) {
    std::lock_guard guard(fileLock_);
    // The whole reading runs under the lock; a stop request can cut it short.
    VehicleListReading reading = store_.Read([this] { return Stopping(); });
    // A reading that was stopped notes nothing and uses nothing.
    if (reading.Stopped)
        return;
    // The stamp is noted before usability is checked, so a refused file is not read again until it
    // changes again, giving one error line per change.
    watch_.NoteRead(store_.ReadStamp());
    // Only at start is a missing file created; later, a missing file goes on to the usability
    // check below.
    if (atStart && reading.Missing) {
        if (store_.MakeEmpty()) {
            // Creating the file changes its stamp, so the watch is told again.
            watch_.NoteRead(store_.ReadStamp());
            DebugLog(Utf8ToGbk("车辆名单文件不存在，已新建（只有标题行）：") +
                     GbkBytes(kVehicleListPath));
        } else {
            LogError(Utf8ToGbk("车辆名单文件不存在，且无法新建：") + GbkBytes(kVehicleListPath));
        }
        // After creating the file nothing is used, so at start the list in use stays empty.
        return;
    }
    if (!reading.Usable) {
        LogError(Utf8ToGbk(atStart ? "车辆名单文件无法使用，名单为空，文件未改动："
                                   : "车辆名单文件无法使用，仍用原名单，文件未改动：") +
                 reading.Failure);
        return;
    }
    for (const GbkBytes& line : SkippedLineLogLines(reading.Skipped, reading.SkippedCount))
        LogError(line);
    // The count is taken before the list is moved away.
    const std::size_t count = reading.List.Vehicles().size();
    UseIfNew(std::move(reading.List));
    DebugLog(Utf8ToGbk("车辆名单已读入：") + DecimalText(static_cast<long long>(count)) +
             Utf8ToGbk(" 辆"));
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
                    // The lock covers only the stamp check and is released before ReadFile, which
                    // takes the same non-recursive mutex again.
                    std::lock_guard guard(fileLock_);
                    read = watch_.ShouldRead(StampOfFile(store_.File()));
                }
                if (read)
                    ReadFile(false);
            },
            [](const Raised& raised) {
                // An exception that is not a standard one is logged without any text.
                LogError(raised.Standard ? Utf8ToGbk("车辆名单读取出错：") + raised.What
                                         : Utf8ToGbk("车辆名单读取出错"));
            });
    }
}

} // namespace tavo
