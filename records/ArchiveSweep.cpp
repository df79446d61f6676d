// The archive sweep: age and free-space retention of the day folders and the daily logs.
#include "records/ArchiveSweep.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/Bytes.h"
#include "common/GbkText.h"
#include "common/HostPath.h"
#include "common/tavoLogUnit.h"

namespace tavo {

namespace fs = std::filesystem;

namespace {

// MiB: MinFreeMB is multiplied by this to give the bytes wanted.
constexpr std::uint64_t kBytesPerMB = 1024 * 1024;
constexpr GbkView kPictureExtension = ".jpg";
constexpr std::size_t kStampDigits = 14; // yyyymmddhhnnss

bool IsDigits(GbkView text, std::size_t count) {
    return text.size() == count &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only called on text that IsDigits has checked, so each character is '0'..'9' and at most four of
// them are read.
int Number(GbkView digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// The month must be 1..12, which DateOfNames checks before calling; 2000 is a leap year (divisible
// by 400), 1900 is not.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A picture the archive wrote: the time stamp, "_", the plate (and maybe tag, counter and
// "_plate"), ".jpg".
bool IsArchivePictureName(GbkView name) {
    // At least 14 + 1 + 4 = 19 bytes, so a name such as 20240105083012_.jpg, with nothing after
    // the underscore, still counts.
    return name.size() >= kStampDigits + 1 + kPictureExtension.size() &&
           IsDigits(name.substr(0, kStampDigits), kStampDigits) && name[kStampDigits] == '_' &&
           name.ends_with(kPictureExtension);
}

// A daily log: the stem, eight digits of a valid date, ".txt".
bool IsDailyLogName(GbkView name, GbkView stem, LocalTime& date) {
    constexpr GbkView kExtension = ".txt";
    // The length must match exactly: with the stem "ErrorLog_" (9 bytes) the name is 9 + 8 + 4 =
    // 21 bytes.
    if (name.size() != stem.size() + 8 + kExtension.size() || !name.starts_with(stem) ||
        !name.ends_with(kExtension))
        return false;
    const GbkView digits = name.substr(stem.size(), 8);
    return IsDigits(digits, 8) &&
           DateOfNames(digits.substr(0, 4), digits.substr(4, 2), digits.substr(6, 2), date);
}

GbkBytes NameOf(const fs::path& path) {
    return Utf16ToGbk(path.filename().u16string());
}

// A link is a link, never what it points to.
fs::file_type TypeOf(const fs::path& path) {
    // IsHostLink is asked first; otherwise symlink_status reports a link itself rather than its
    // target. On an error the returned type is neither directory nor regular, so callers skip the
    // entry.
    if (IsHostLink(path))
        return fs::file_type::symlink;
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// The entries of a folder; a folder that cannot be read is one error-log line.
std::vector<fs::path> Entries(const fs::path& folder, const GbkBytes& relative, bool& ok) {
    std::vector<fs::path> entries;
    std::error_code error;
    // The non-throwing overloads are used; the loop stops at the first error, keeping the entries
    // read before it.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error) {
        ErrorLog(Utf8ToGbk("存档清理无法读取文件夹：") + relative + Utf8ToGbk("（错误 ") +
                 DecimalText(error.value()) + Utf8ToGbk("）"));
        ok = false;
    }
    // Sorted so that every sweep walks the entries in the same order, whatever order the
    // filesystem lists them in.
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct DayFolder {
    std::int64_t Day = 0;
    GbkBytes Relative; // Log\<address>\yyyy\mm\dd
    fs::path Host;
};

// One pass over the archive, holding references to the caller's rules and functions, so it lives
// only within SweepArchive; ok_ gathers every failure and stopped_ makes a stop final.
class Sweep {
public:
    Sweep(const SweepRules& rules, const LocalTime& today, const FreeSpaceFunction& freeSpace,
          const SweepStopRequested& stopRequested)
        : rules_(rules), today_(DayNumber(today)), freeSpace_(freeSpace),
          stopRequested_(stopRequested) {}

    // The age rule goes first over all day folders, then old logs and rejected events, and last
    // the free-space rule over only the folders the age rule kept, oldest first.
    bool Run() {
        std::vector<DayFolder> kept;
        for (const DayFolder& folder : FindDayFolders()) {
            if (Stopped())
                return ok_;
            if (folder.Day >= today_)
                continue; // today's, or dated ahead of the clock
            if (IsOld(folder.Day))
                Clean(folder, Utf8ToGbk("已删除过期的存档文件夹："));
            else
                kept.push_back(folder);
        }
        // With KeepDays 0, IsOld is always false, so these two sweeps are skipped rather than run
        // to no effect.
        if (rules_.KeepDays > 0 && !Stopped())
            SweepLogs();
        if (rules_.KeepDays > 0 && !Stopped())
            SweepRejectedEvents();
        if (rules_.MinFreeMB > 0 && !Stopped())
            KeepFreeSpace(kept);
        return ok_;
    }

private:
    // Asked before each deletion; once true, stays true.
    bool Stopped() {
        // An empty stopRequested_ never requests a stop.
        if (!stopped_ && stopRequested_ && stopRequested_())
            stopped_ = true;
        return stopped_;
    }

    bool IsOld(std::int64_t day) const {
        // Strictly more: with KeepDays 30 and today as day 100, day 70 stays and day 69 goes.
        return rules_.KeepDays > 0 && today_ - day > rules_.KeepDays;
    }

    // False without trying once a stop was requested: the caller then keeps what it would have
    // removed after it, as after a failure, but without an error line.
    bool Remove(const fs::path& path, const GbkBytes& relative) {
        if (Stopped())
            return false;
        std::error_code error;
        // fs::remove deletes a file or an empty folder; any false result is counted as a failure
        // here.
        if (fs::remove(path, error))
            return true;
        ErrorLog(Utf8ToGbk("存档清理删除失败：") + relative + Utf8ToGbk("（错误 ") +
                 DecimalText(error.value()) + Utf8ToGbk("）"));
        ok_ = false;
        return false;
    }

    // Log\<address>\yyyy\mm\dd with a valid date, oldest first.
    std::vector<DayFolder> FindDayFolders() {
        std::vector<DayFolder> found;
        const GbkBytes log = GbkView("Log");
        // Each folder that cannot be read is logged once and clears ok_, but the walk goes on with
        // the rest.
        for (const fs::path& address : Entries(ProgramPath(log), log, ok_)) {
            if (TypeOf(address) != fs::file_type::directory)
                continue;
            const GbkBytes addressRelative = log + "\\" + NameOf(address);
            for (const fs::path& year : Entries(address, addressRelative, ok_)) {
                const GbkBytes yearName = NameOf(year);
                // The name test comes first, so the file type is asked only for names of the right
                // form.
                if (!IsDigits(yearName, 4) || TypeOf(year) != fs::file_type::directory)
                    continue;
                const GbkBytes yearRelative = addressRelative + "\\" + yearName;
                for (const fs::path& month : Entries(year, yearRelative, ok_)) {
                    const GbkBytes monthName = NameOf(month);
                    if (!IsDigits(monthName, 2) || TypeOf(month) != fs::file_type::directory)
                        continue;
                    const GbkBytes monthRelative = yearRelative + "\\" + monthName;
                    for (const fs::path& day : Entries(month, monthRelative, ok_)) {
                        const GbkBytes dayName = NameOf(day);
                        LocalTime date;
                        if (!IsDigits(dayName, 2) || TypeOf(day) != fs::file_type::directory ||
                            !DateOfNames(yearName, monthName, dayName, date))
                            continue;
                        // The year and month levels only check the digit counts; the full date is
                        // checked here at the day level, where all three names are known.
                        found.push_back({DayNumber(date), monthRelative + "\\" + dayName, day});
                    }
                }
            }
        }
        // Stable, so folders of the same day under different addresses keep their sorted path
        // order.
        std::stable_sort(found.begin(), found.end(),
                         [](const DayFolder& a, const DayFolder& b) { return a.Day < b.Day; });
        return found;
    }

    // Removes the archive's pictures from a day folder, then the folder when nothing else is in
    // it, then the month and year folders left empty.
    void Clean(const DayFolder& folder, const GbkBytes& deletedLine) {
        bool othersStay = false;
        bool failed = false;
        int removed = 0;
        // Anything that is not a regular file with the archive's picture name, a link or subfolder
        // included, is left in place and keeps the folder.
        for (const fs::path& entry : Entries(folder.Host, folder.Relative, ok_)) {
            if (Stopped())
                return;
            const GbkBytes name = NameOf(entry);
            if (TypeOf(entry) == fs::file_type::regular && IsArchivePictureName(name)) {
                if (Remove(entry, folder.Relative + "\\" + name))
                    ++removed;
                else
                    failed = true;
            } else {
                othersStay = true;
            }
        }
        // After a failed deletion the folder still holds files, so neither it nor its parents are
        // tried.
        if (failed)
            return;
        if (othersStay) {
            if (removed > 0)
                DebugLog(Utf8ToGbk("存档文件夹中有其他文件，只删除了存档图片：") + folder.Relative);
            return;
        }
        if (!Remove(folder.Host, folder.Relative))
            return;
        DebugLog(deletedLine + folder.Relative);
        // The month folder, then the year folder, when this left them empty.
        fs::path parent = folder.Host.parent_path();
        // Log\A\2024\01\05 gives Log\A\2024\01 here and Log\A\2024 on the next level; with two
        // levels the address folder and Log are never reached.
        GbkBytes relative = folder.Relative.substr(0, folder.Relative.rfind('\\'));
        for (int level = 0; level < 2; ++level) {
            std::error_code error;
            // An error from is_empty ends the climb without a log line; a folder that is not empty
            // ends it too.
            if (!fs::is_empty(parent, error) || error || !Remove(parent, relative))
                return;
            parent = parent.parent_path();
            relative = relative.substr(0, relative.rfind('\\'));
        }
    }

    void SweepLogs() {
        struct LogFolder {
            GbkBytes Relative;
            GbkBytes Stem;
        };
        // Each folder's logs are matched by its own stem, which the eight date digits and ".txt"
        // follow.
        const LogFolder folders[] = {{GbkView("Log\\Debug"), DefaultLogName + "_"},
                                     {GbkView("Log"), GbkView("ErrorLog_")}};
        for (const LogFolder& folder : folders) {
            for (const fs::path& file :
                 Entries(ProgramPath(folder.Relative), folder.Relative, ok_)) {
                const GbkBytes name = NameOf(file);
                LocalTime date;
                // Name and age are checked before the type, so unrelated files cost no status
                // call.
                if (!IsDailyLogName(name, folder.Stem, date) || !IsOld(DayNumber(date)) ||
                    TypeOf(file) != fs::file_type::regular)
                    continue;
                // Asked only for files that would go, so a stop is seen before each deletion.
                if (Stopped())
                    return;
                const GbkBytes relative = folder.Relative + "\\" + name;
                if (Remove(file, relative))
                    DebugLog(Utf8ToGbk("已删除过期的日志：") + relative);
            }
        }
    }

    // Events the server refused, kept in Log\Outbox\rejected\ as "<id>.json", the id beginning
    // with its UTC date "yyyymmddT". One debug line tells how many went.
    void SweepRejectedEvents() {
        const GbkBytes folder = GbkView("Log\\Outbox\\rejected");
        std::error_code error;
        // A missing folder, or one whose existence cannot be checked, is skipped without a log
        // line.
        if (!fs::exists(ProgramPath(folder), error))
            return;
        int removed = 0;
        for (const fs::path& file : Entries(ProgramPath(folder), folder, ok_)) {
            const GbkBytes name = NameOf(file);
            LocalTime date;
            // The first eight bytes give the date and byte 8 must be 'T'; the size check keeps
            // name[8] and those substrings in range.
            if (name.size() < 9 || name[8] != 'T' || !name.ends_with(".json") ||
                !DateOfNames(name.substr(0, 4), name.substr(4, 2), name.substr(6, 2), date) ||
                !IsOld(DayNumber(date)) || TypeOf(file) != fs::file_type::regular)
                continue;
            if (Stopped())
                break;
            if (Remove(file, folder + "\\" + name))
                ++removed;
        }
        if (removed > 0)
            DebugLog(Utf8ToGbk("已删除过期的被拒上传事件 ") + DecimalText(removed) +
                     Utf8ToGbk(" 个：") + folder);
    }

    // Deletes the oldest day folders while the drive has less free space than the rule asks.
    void KeepFreeSpace(const std::vector<DayFolder>& candidates) {
        // MinFreeMB 500 wants 500 × 1048576 = 524288000 bytes free.
        const std::uint64_t wanted = static_cast<std::uint64_t>(rules_.MinFreeMB) * kBytesPerMB;
        const fs::path log = ProgramPath("Log");
        // The free space is asked again after each cleaned folder, so deletion ends as soon as
        // enough is free; the next candidate is taken even when Clean could not empty the last
        // one.
        for (auto next = candidates.begin(); !Stopped(); ++next) {
            // Without a freeSpace function the space counts as unknown, and the rule ends with an
            // error.
            const std::optional<std::uint64_t> free = freeSpace_ ? freeSpace_(log) : std::nullopt;
            if (!free) {
                ErrorLog(Utf8ToGbk("存档清理无法得知磁盘的剩余空间"));
                ok_ = false;
                return;
            }
            if (*free >= wanted)
                return;
            // Only folders dated before today that the age rule kept are candidates; when all are
            // used and space is still short, the sweep reports failure.
            if (next == candidates.end()) {
                ErrorLog(Utf8ToGbk("磁盘剩余空间 ") + DecimalText(*free / kBytesPerMB) +
                         Utf8ToGbk(" MB，少于 MinFreeMB=") + DecimalText(rules_.MinFreeMB) +
                         Utf8ToGbk(" MB，已没有可删除的存档"));
                ok_ = false;
                return;
            }
            Clean(*next, Utf8ToGbk("磁盘空间不足，已删除存档文件夹："));
        }
    }

    const SweepRules& rules_;
    const std::int64_t today_;
    const FreeSpaceFunction& freeSpace_;
    const SweepStopRequested& stopRequested_;
    bool ok_ = true;
    bool stopped_ = false;
};

} // namespace

std::optional<std::uint64_t> DriveFreeSpace(const fs::path& path) {
    std::error_code error;
    const fs::space_info space = fs::space(path, error);
    if (error)
        return std::nullopt;
    // The space available to this process, which can be less than the drive's total free space.
    return space.available;
}

bool DateOfNames(GbkView year, GbkView month, GbkView day, LocalTime& date) {
    if (!IsDigits(year, 4) || !IsDigits(month, 2) || !IsDigits(day, 2))
        return false;
    const int y = Number(year);
    const int m = Number(month);
    const int d = Number(day);
    // Year 0 is refused, and 20230229 fails since 2023 is not a leap year.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    date = LocalTime{y, m, d, 0, 0, 0, 0};
    return true;
}

std::int64_t DayNumber(const LocalTime& date) {
    // Days from the civil date (proleptic Gregorian), counted from a March-based year so that
    // the leap day comes last.
    const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    // Floors the division for negative years, so the era is the 400-year block that holds y.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    // March (0) gives (0 + 2) / 5 + day - 1; February (11) gives (1683 + 2) / 5 = 337 plus day -
    // 1, so a leap day lands at the end of the year.
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make each 400-year era; 719468 is what the formula gives for 1970-01-01, so
    // subtracting it makes that date day 0.
    return era * 146097 + dayOfEra - 719468;
}

bool SweepArchive(const SweepRules& rules, const LocalTime& today,
                  const FreeSpaceFunction& freeSpace, const SweepStopRequested& stopRequested) {
    try {
        // Any std::exception thrown during the run becomes one error-log line and a false result.
        return Sweep(rules, today, freeSpace, stopRequested).Run();
    } catch (const std::exception& error) {
        ErrorLog(Utf8ToGbk("存档清理出错：") + AsGbk(error.what()));
        return false;
    }
}

} // namespace tavo
