// The recognitions of one day as the records window lists them, and the filter a guard types.
// A day's rows come from the daily recognition index (Log\Index\index_YYYYMMDD.csv) when it
// exists, otherwise from the archive's own picture names in the day folders
// Log\<address>\yyyy\mm\dd. Reading never writes, renames or deletes anything, and the index is
// opened with full sharing, so that the station goes on appending to it meanwhile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "common/Clock.h"

namespace tavo {

// Bounds of reading a day's index, whoever wrote it: the bytes read of the day's index files
// together, the fields kept of a line and the bytes kept of a field (the rest is cut, the line
// still counts).
constexpr std::uint64_t kMostIndexBytes = 64ull * 1024 * 1024;
constexpr std::size_t kMostIndexFields = 32;
constexpr std::size_t kMostIndexFieldBytes = 1024;

// One recognition of the day. Its texts are kept together in one byte string, each cut to
// kMostIndexFieldBytes, so that a day of many short rows costs little more than their bytes.
class DayRecord {
public:
    DayRecord() = default;
    DayRecord(GbkView receivedAt, GbkView side, GbkView address, GbkView plate, GbkView state,
              GbkView fullPicturePath, GbkView closeUpPicturePath, GbkView category = {},
              GbkView decision = {});

    // "yyyy-mm-dd hh:nn:ss", with ".zzz" when it comes from the index
    GbkView ReceivedAt() const { return Field(kReceivedAt); }
    // 左 or 右; empty when the address is neither camera's
    GbkView Side() const { return Field(kSide); }
    // the camera's address (the folder name, for archive names)
    GbkView Address() const { return Field(kAddress); }
    // as the camera gave it (as the name holds it, for archive names)
    GbkView Plate() const { return Field(kPlate); }
    // the index's state (handled, offline, …); empty for archive names
    GbkView State() const { return Field(kState); }
    // relative to the program folder, as the row names it; empty when there is none
    GbkView FullPicturePath() const { return Field(kFullPicture); }
    GbkView CloseUpPicturePath() const { return Field(kCloseUp); }
    // the vehicle list's category and decision word, from an index line that has them
    GbkView Category() const { return Field(kCategory); }
    GbkView Decision() const { return Field(kDecision); }

    // "hh:nn:ss" out of ReceivedAt.
    GbkView ClockTime() const;

private:
    enum FieldIndex : std::uint8_t {
        kReceivedAt,
        kSide,
        kAddress,
        kPlate,
        kState,
        kFullPicture,
        kCloseUp,
        kCategory,
        kDecision,
        kFields
    };
    GbkView Field(std::size_t index) const;

    GbkBytes text_;
    std::array<std::uint16_t, kFields> ends_{};
};

// A day's rows: a deque, so that a day of many rows never needs room for them twice.
using DayRows = std::deque<DayRecord>;

enum class DaySource : std::uint8_t {
    Nothing, // neither an index nor a day folder
    Index,
    ArchiveNames,
};

struct RecordsDay {
    DaySource Source = DaySource::Nothing;
    DayRows Rows; // newest first
    // The states that occur in the day's index (but the empty one), in the order they first occur.
    std::vector<GbkBytes> States;
    // The decisions that occur in the day's index (but the empty one), in the order they first
    // occur; VehicleColumns when there are any (the index has the vehicle list's columns).
    std::vector<GbkBytes> Decisions;
    bool VehicleColumns = false;
    // The day's index files held more than kMostIndexBytes: the rest was left out.
    bool RestLeftOut = false;
};

// The two camera addresses of the settings, for telling the side of an archive folder.
struct CameraAddresses {
    GbkBytes Left;
    GbkBytes Right;
};

// Asked now and then while a day is read (between lines of an index, between names of a folder,
// and at least once for every 64 KiB of an index); true ends the reading early with what it has
// (the station is stopping).
using StopAsked = std::function<bool()>;

// The rows of an index file's bytes, newest first. Every line is read the CSV (RFC 4180) way:
// a quoted field may hold commas, doubled quotes and line ends. A line is a recognition when it
// has at least the twelve columns of the index and its
// first one is a time "yyyy-mm-dd hh:nn:ss[.zzz]"; the header and anything else is skipped. A
// last line without its line end is being written at this moment and is skipped too. A line keeps
// at most kMostIndexFields fields of at most kMostIndexFieldBytes bytes each. A line of seventeen
// columns or more carries the vehicle list's category (the 14th) and decision (the 17th).
DayRows RecordsFromIndex(GbkView csv, const StopAsked& stopAsked = {});

// The rows of the picture names in one day folder (names only, no paths), newest first. A name
// of the archive's form, yyyymmddhhnnss_<plate>[_<tag>_<counter>][_plate].jpg, is a picture;
// anything else is an operator's file and is left out. A close-up goes with the full picture of
// the same plate and time (or the second after: the full picture is saved after its close-up),
// and either may be missing. `folder` is the day folder relative to the program folder.
DayRows RecordsFromArchiveNames(GbkView address, GbkView side, GbkView folder,
                                const std::vector<GbkBytes>& names);

// The day's rows from below the program folder: the index when its file exists (with the lines of
// the day's files kept at exit, index_YYYYMMDD-N.csv, merged in time order), otherwise the archive
// names of every address folder that has this day's folder. At most kMostIndexBytes of the index
// files are read. When `stopAsked` says so, the reading ends with what it has.
RecordsDay ReadRecordsDay(const LocalTime& day, const CameraAddresses& addresses,
                          const StopAsked& stopAsked = {});

// Which rows the window shows.
enum class SideFilter : std::uint8_t { All, Left, Right };

struct RecordsFilter {
    GbkBytes PlatePart; // GBK; empty matches every plate
    SideFilter Side = SideFilter::All;
    GbkBytes State;    // empty matches every state
    GbkBytes Decision; // empty matches every decision
};

// True when `part` occurs in `plate` anywhere, character by character: Latin letters match
// without regard to case, and a GBK double-byte character matches only as a whole character
// (never its second byte with the next character's first).
bool PlateContains(GbkView plate, GbkView part);

// The positions in `rows` of the rows the filter lets through, in order.
std::vector<std::uint32_t> FilterRecords(const DayRows& rows, const RecordsFilter& filter);

} // namespace tavo
