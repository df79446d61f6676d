// The daily recognition index: Log\Index\index_YYYYMMDD.csv below the program folder, one line
// for every result the station received, so that "when did this plate come in, and did the
// display get it" is answered by opening one file. GBK text, CR LF line ends, a header line, and
// fields quoted the CSV way: a field holding a quote, a comma, CR or LF is put in quotes, with
// each quote doubled. Lines are appended with one write and the file is closed again, so a crash
// loses at most the line being written. A line the file cannot take at the moment (a spreadsheet
// program holds it without write sharing, the disk is full) waits in memory for the next try.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "common/Bytes.h"
#include "common/Clock.h"
#include "records/ResultRecord.h"

namespace tavo {

// The columns of the index: the thirteen of every station, or with the vehicle list on four
// more after them: 类别, 姓名, 名单车牌, 判定; with the car park on those four (临时车, unknown
// without the list) and four more: 停车, 入场编号, 停车分钟, 应收 (21). A day's file keeps the
// header it was begun with; readers go by each line's fields.
enum class IndexColumns : std::uint8_t { Basic, Vehicle, Parking };

// The header line, CR LF included.
GbkBytes IndexHeaderLine(IndexColumns columns = IndexColumns::Basic);

// The record's line, CR LF included: received time ("yyyy-mm-dd hh:nn:ss.zzz"), side (GBK, as
// given), address, plate, online, the two picture paths, the four sends (1/0, empty when not
// made), state, id. A dropped result was never handled, so its online column stays empty. With
// IndexColumns::Vehicle then the decision's category, name, listed plate and word, all four
// empty when the record has no decision (an empty plate); with IndexColumns::Parking those and
// the car park's four (ParkingIndexFields).
GbkBytes IndexLine(const TResultRecord& record, GbkView side,
                   IndexColumns columns = IndexColumns::Basic);

// The index file of a day, relative to the program folder.
GbkBytes IndexFilePath(const LocalTime& day);

// The files the index writes, by paths relative to the program folder. Tests put one of their
// own in place of the host's.
class IndexFiles {
public:
    virtual ~IndexFiles() = default;
    // Appends the lines to the file with one write, the header line first when the file is
    // missing or empty; the file and its folder are made when missing. True when all was written;
    // when not, the file is left as it was (a write the disk took only in part is cut back), so
    // the lines can be written again without doubling or tearing any.
    virtual bool Append(const GbkBytes& path, GbkView lines) = 0;
    // True when something stands at the path (or it cannot be told).
    virtual bool Exists(const GbkBytes& path) = 0;
    // Makes a file that must not exist yet with the header line and the lines. False when
    // something already stands there or the write failed.
    virtual bool CreateNew(const GbkBytes& path, GbkView lines) = 0;
};

// The files below the program folder. On Windows an append fails while another program holds
// the file open without write sharing. An append that falls short and cannot be cut back is one
// error-log line.
IndexFiles& HostIndexFiles(IndexColumns columns = IndexColumns::Basic);

// Writes the index's lines in the order they came, keeping those the file cannot take now.
// Window thread only.
class IndexWriter {
public:
    // Lines that may wait; past that the oldest waiting line is dropped.
    static constexpr std::size_t kMostWaiting = 10000;

    explicit IndexWriter(IndexFiles& files = HostIndexFiles());
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    // The line of a result received at that time goes to that day's file, after the lines that
    // wait. What the file does not take now waits. One error-log line when writing starts to
    // fail, one debug-log line when it works again, one error-log line for each line dropped
    // because too many wait. True when this line was written now.
    bool Append(const LocalTime& receivedAt, GbkBytes line);
    // Writes the waiting lines, as far as the files take them now.
    void Retry();
    // At exit: one more try for each day's file, then the lines that still wait go into a file
    // of their own beside their day's file, index_YYYYMMDD-N.csv with the header and the next free
    // N, so that none is lost. An error-log line says where they went (or that they could not be
    // kept).
    void FlushAtExit();

    std::size_t WaitingLines() const { return waiting_.size(); }

private:
    struct WaitingLine {
        GbkBytes Path;
        GbkBytes Line;
    };
    // Writes waiting lines, oldest first, one write per run of lines of one file; stops at the
    // first that fails. True when none waits any more.
    bool WriteWaiting();
    // The oldest waiting lines that go to one file, joined; gives their count.
    std::size_t FrontRun(GbkBytes& lines) const;
    // Forgets the oldest count waiting lines.
    void Drop(std::size_t count);

    IndexFiles& files_;
    std::deque<WaitingLine> waiting_;
    bool failing_ = false;
};

} // namespace tavo
