// Journal lines of a simulated camera (format in SimJournal.h).
#include "simulator/SimJournal.h"

#include <cstdio>
#include <mutex>

#include "common/Clock.h"
#include "common/HostFile.h"

namespace tavo::sim {

namespace {

// One lock for the journals of all cameras in this process, so lines from different threads never
// mix, even when two handles write to the same journal.txt.
std::mutex& JournalLock() {
    static std::mutex* lock = new std::mutex; // never destroyed: threads may outlive statics
    return *lock;
}

// The suffix shared by the status, broadcast and serial entries: true gives " -> 1" and false
// gives " -> 0".
GbkView ResultText(bool result) {
    return result ? GbkView(" -> 1") : GbkView(" -> 0");
}

// The local time stamp "YYYY-MM-DD HH:MM:SS.mmm".
GbkBytes JournalTimeStamp() {
    const LocalTime now = NowLocal();
    char text[32];
    // The stamp takes 23 characters plus the terminator, so 32 bytes leave room. If a field had
    // more digits than its width, snprintf would cut the text short instead of writing past the
    // buffer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second, now.millisecond);
    return AsGbkBytes(text); // digits and separators only
}

} // namespace

// The line is built before the lock is taken, so formatting never holds up another thread. The
// path is opened again for each line, so when the folder is removed only that append fails.
bool AppendJournal(const std::wstring& cameraFolder, GbkView entry) {
    GbkBytes line = JournalTimeStamp();
    line += ' ';
    line += entry;
    line += "\r\n";
    std::lock_guard<std::mutex> hold(JournalLock());
    return AppendToHostFile(std::filesystem::path(cameraFolder + L"\\journal.txt"), line.bytes());
}

GbkBytes OpenEntry(std::uintptr_t window, std::uintptr_t handle) {
    char text[80];
    // 80 bytes hold the fixed text plus at most 16 hex and 20 decimal digits.
    std::snprintf(text, sizeof text, "open window=0x%llX -> %llu",
                  static_cast<unsigned long long>(window), static_cast<unsigned long long>(handle));
    return AsGbkBytes(text); // ASCII only
}

GbkBytes StatusEntry(bool online) {
    return GbkBytes("status") + ResultText(online);
}

GbkBytes BroadcastEntry(const char* phrases, bool result) {
    if (!phrases)
        return GbkBytes("broadcast (invalid) -> 0");
    return GbkBytes("broadcast [") + AsGbk(phrases) + "]" + ResultText(result);
}

GbkBytes SerialEntry(const char* bytes, std::int32_t count, bool result) {
    // This is the same validity rule as SimCamera::SendSerial. A count of 0 with null bytes is
    // valid and gives "serial -> 1".
    if (count < 0 || (count > 0 && !bytes))
        return GbkBytes("serial (invalid) -> 0");
    static const char kHex[] = "0123456789ABCDEF";
    GbkBytes entry("serial");
    // The reserve is 3 bytes per input byte (blank plus two digits) and 5 for the result suffix.
    // For example, {0x0A, 0xFF} gives "serial 0A FF -> 1".
    entry.reserve(entry.size() + 3 * static_cast<std::size_t>(count) + 5);
    for (std::int32_t i = 0; i < count; ++i) {
        // The cast to unsigned char keeps bytes above 0x7F non-negative, so 0xFF indexes kHex as
        // 15 and 15.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        entry += ' ';
        entry += kHex[byte >> 4];
        entry += kHex[byte & 0x0F];
    }
    return entry + ResultText(result);
}

GbkBytes CloseEntry() {
    return GbkBytes("close");
}

GbkBytes FiniEntry() {
    return GbkBytes("fini");
}

GbkBytes RecognitionEntry(GbkView source, GbkView gbkName, GbkView plate, std::size_t fullCount,
                          std::size_t closeUpCount) {
    GbkBytes entry("recognition ");
    entry += source;
    entry += ' ';
    entry += gbkName;
    entry += " [";
    entry += plate;
    // The plate is copied unchanged and may be empty, giving "[]".
    entry += "] full=";
    entry += DecimalText(static_cast<long long>(fullCount));
    entry += " closeup=";
    entry += DecimalText(static_cast<long long>(closeUpCount));
    return entry;
}

} // namespace tavo::sim
