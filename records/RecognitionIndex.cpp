// The daily recognition index.
#include "records/RecognitionIndex.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/Csv.h"
#include "common/GbkText.h"
#include "common/HostFile.h"
#include "common/HostPath.h"
#include "common/TimeText.h"
#include "common/tavoLogUnit.h"
#include "records/DecisionText.h"
#include "records/ParkingText.h"

namespace tavo {

namespace {

constexpr GbkView kLineEnd = "\r\n";

// A flag with no value gives an empty field, which the index keeps apart from "0".
GbkBytes Flag(const std::optional<bool>& flag) {
    if (!flag)
        return {};
    return *flag ? GbkView("1") : GbkView("0");
}

// "yyyy-mm-dd hh:nn:ss.zzz".
GbkBytes ReceivedText(const LocalTime& time) {
    GbkBytes stamp = LogLineStamp(time); // "YYYY-MM-DD HH:MM:SS "
    // This removes the stamp's trailing blank before the milliseconds are added.
    stamp.pop_back();
    char millis[8];
    // The % 1000 keeps three digits, so 7 ms gives ".007". Eight bytes hold ".999" and its
    // terminator.
    std::snprintf(millis, sizeof millis, ".%03d", time.millisecond % 1000);
    return stamp + AsGbk(millis); // ASCII digits
}

GbkBytes JoinFields(const std::vector<GbkBytes>& fields) {
    GbkBytes line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        // CsvField handles every field, so a comma in a plate or a name does not shift the
        // columns.
        line += CsvField(fields[i]);
    }
    return line + kLineEnd;
}

// A line as it stands in a log line: without its line end.
GbkView WithoutLineEnd(GbkView line) {
    // Only CRLF is removed, the ending JoinFields adds.
    if (line.size() >= kLineEnd.size() && line.substr(line.size() - kLineEnd.size()) == kLineEnd)
        line.remove_suffix(kLineEnd.size());
    return line;
}

class HostFiles final : public IndexFiles {
public:
    explicit HostFiles(IndexColumns columns) : columns_(columns) {}
    bool Append(const GbkBytes& path, GbkView lines) override {
        const std::filesystem::path file = ProgramPath(path);
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        // The header bytes go along with the lines. A partial append is logged as an error and
        // reported as a failure.
        const Appended appended =
            AppendWholeToHostFile(file, lines.bytes(), IndexHeaderLine(columns_).bytes());
        if (appended == Appended::Part)
            ErrorLog(Utf8ToGbk("识别索引写入中断，且无法恢复到写入前的大小：") + path);
        return appended == Appended::Whole;
    }
    bool Exists(const GbkBytes& path) override {
        std::error_code error;
        const bool exists = std::filesystem::exists(ProgramPath(path), error);
        // When the check itself fails, the name counts as taken, so FlushAtExit moves on to the
        // next number.
        return exists || error;
    }
    bool CreateNew(const GbkBytes& path, GbkView lines) override {
        const std::filesystem::path file = ProgramPath(path);
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        HostFile host = CreateNewHostFile(file);
        // The new file gets the header line before the kept lines.
        return host && host.WriteAndClose((IndexHeaderLine(columns_) + lines).bytes());
    }

private:
    IndexColumns columns_;
};

// "Log\Index\index_20240305.csv" -> "Log\Index\index_20240305-2.csv".
GbkBytes NumberedPath(const GbkBytes& path, int number) {
    // The path must contain '.': rfind finds the extension's dot and the number goes in front of
    // it.
    const std::size_t dot = path.rfind('.');
    return path.substr(0, dot) + "-" + DecimalText(number) + path.substr(dot);
}

// Numbers tried for the file of lines kept at exit.
constexpr int kMostExitFiles = 10000;

} // namespace

GbkBytes IndexHeaderLine(IndexColumns columns) {
    std::vector<GbkBytes> fields{
        Utf8ToGbk("接收时间"), Utf8ToGbk("位置"),     Utf8ToGbk("摄像头地址"),
        Utf8ToGbk("车牌"),     Utf8ToGbk("在线"),     Utf8ToGbk("全景图片"),
        Utf8ToGbk("车牌图片"), Utf8ToGbk("语音播报"), Utf8ToGbk("串口"),
        Utf8ToGbk("命令48"),   Utf8ToGbk("命令98"),   Utf8ToGbk("状态"),
        Utf8ToGbk("识别编号")};
    // Vehicle adds four columns, and Parking adds those four plus four of its own. This order must
    // match IndexLine's.
    if (columns != IndexColumns::Basic)
        for (const char* name : {"类别", "姓名", "名单车牌", "判定"})
            fields.push_back(Utf8ToGbk(name));
    if (columns == IndexColumns::Parking)
        for (const char* name : {"停车", "入场编号", "停车分钟", "应收"})
            fields.push_back(Utf8ToGbk(name));
    return JoinFields(fields);
}

GbkBytes IndexLine(const TResultRecord& record, GbkView side, IndexColumns columns) {
    // A dropped result was never handled, so the camera's state then is not known.
    const GbkView online = record.State == ResultState::Dropped ? GbkView()
                           : record.Online                      ? GbkView("1")
                                                                : GbkView("0");
    // The field order follows IndexHeaderLine's column order.
    std::vector<GbkBytes> fields{ReceivedText(record.ReceivedAt),
                                 GbkBytes(side),
                                 record.Address,
                                 record.Plate,
                                 online,
                                 record.FullPicturePath,
                                 record.CloseUpPicturePath,
                                 Flag(record.Broadcast),
                                 Flag(record.Serial),
                                 Flag(record.Command48),
                                 Flag(record.Command98),
                                 GbkBytes(ResultStateName(record.State)),
                                 record.Id};
    if (columns != IndexColumns::Basic) {
        for (GbkBytes& field : DecisionIndexFields(record.Decision))
            fields.push_back(std::move(field));
    }
    if (columns == IndexColumns::Parking) {
        for (GbkBytes& field : ParkingIndexFields(record.Parking))
            fields.push_back(std::move(field));
    }
    return JoinFields(fields);
}

GbkBytes IndexFilePath(const LocalTime& day) {
    // The file is chosen by the day of arrival, not by the day of writing.
    return "Log\\Index\\index_" + CompactDate(day) + ".csv";
}

IndexFiles& HostIndexFiles(IndexColumns columns) {
    // There is one object per column set, built on the first call and then shared by every writer
    // that asks for that set.
    static HostFiles basic(IndexColumns::Basic);
    static HostFiles vehicle(IndexColumns::Vehicle);
    static HostFiles parking(IndexColumns::Parking);
    switch (columns) {
    case IndexColumns::Vehicle:
        return vehicle;
    case IndexColumns::Parking:
        return parking;
    case IndexColumns::Basic:
        break;
    }
    return basic;
}

IndexWriter::IndexWriter(IndexFiles& files) : files_(files) {}

bool IndexWriter::Append(const LocalTime& receivedAt, GbkBytes line) {
    // When the queue is full, the oldest line is logged and dropped before the new one is queued.
    if (waiting_.size() >= kMostWaiting) {
        ErrorLog(Utf8ToGbk("识别索引等待写入的行已满（") + DecimalText(kMostWaiting) +
                 Utf8ToGbk(" 行），最早的一行被丢弃：") + WithoutLineEnd(waiting_.front().Line));
        waiting_.pop_front();
    }
    waiting_.push_back({IndexFilePath(receivedAt), std::move(line)});
    // The result is false when any queued line is still unwritten.
    return WriteWaiting();
}

void IndexWriter::Retry() {
    if (!waiting_.empty())
        WriteWaiting();
}

bool IndexWriter::WriteWaiting() {
    while (!waiting_.empty()) {
        // The path is copied, because Drop erases the entry that holds it.
        const GbkBytes path = waiting_.front().Path;
        GbkBytes lines;
        // Neighbouring lines for the same file go out in one Append: a queue of day1, day1, day2
        // makes two appends.
        const std::size_t count = FrontRun(lines);
        if (!files_.Append(path, lines)) {
            // failing_ logs the first failure of an outage only, and the first success after it
            // logs the recovery.
            if (!failing_)
                ErrorLog(Utf8ToGbk("识别索引写入失败：") + path +
                         Utf8ToGbk("，未写入的行留在内存中，稍后再写"));
            failing_ = true;
            return false;
        }
        Drop(count);
        if (failing_)
            DebugLog(Utf8ToGbk("识别索引恢复写入：") + path);
        failing_ = false;
    }
    return true;
}

std::size_t IndexWriter::FrontRun(GbkBytes& lines) const {
    std::size_t count = 0;
    while (count < waiting_.size() && waiting_[count].Path == waiting_.front().Path)
        lines += waiting_[count++].Line;
    return count;
}

void IndexWriter::Drop(std::size_t count) {
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(count));
}

void IndexWriter::FlushAtExit() {
    while (!waiting_.empty()) {
        const GbkBytes path = waiting_.front().Path;
        GbkBytes lines;
        const std::size_t count = FrontRun(lines);
        // Lines leave the queue before they are tried, so each run ends up written, saved aside,
        // or logged as lost.
        Drop(count);
        if (files_.Append(path, lines))
            continue; // the day's file takes them after all
        bool kept = false;
        // Numbered names are tried in turn, "-1", "-2" and so on, up to kMostExitFiles.
        for (int number = 1; number <= kMostExitFiles && !kept; ++number) {
            const GbkBytes own = NumberedPath(path, number);
            if (files_.Exists(own))
                continue;
            if (files_.CreateNew(own, lines)) {
                ErrorLog(Utf8ToGbk("识别索引 ") + path + Utf8ToGbk(" 无法写入，") +
                         DecimalText(count) + Utf8ToGbk(" 行另存为 ") + own);
                kept = true;
            } else if (!files_.Exists(own)) {
                break; // not a name taken meanwhile: the folder or the disk refuses
            }
        }
        if (!kept)
            ErrorLog(Utf8ToGbk("识别索引 ") + path + Utf8ToGbk(" 无法写入，") + DecimalText(count) +
                     Utf8ToGbk(" 行无法另存，已丢失"));
    }
}

} // namespace tavo
