// The booth's events as JSON.
#include "upload/BoothEvent.h"

#include "common/GbkText.h"
#include "upload/UploadEvent.h"

namespace tavo {

namespace {

// A flat JSON object of strings, its fields in the order added.
class FlatJson {
public:
    FlatJson& Add(std::string_view name, std::string_view utf8) {
        // Only the opening brace is present before the first field, so it gets no comma. Each
        // later field is preceded by one, e.g. {"type":"payment" then ,"id":"…".
        json_ += json_.size() == 1 ? "\"" : ",\"";
        json_ += name;
        json_ += "\":\"";
        json_ += JsonEscape(utf8);
        json_ += '"';
        return *this;
    }
    // GBK text is converted to UTF-8 before escaping, so the whole object stays UTF-8.
    FlatJson& Gbk(std::string_view name, GbkView text) { return Add(name, GbkToUtf8(text)); }
    FlatJson& Number(std::string_view name, std::int64_t value) {
        // Numbers are written as quoted strings, keeping every value in the object a string.
        return Add(name, std::to_string(value));
    }
    // Returns a closed copy and leaves json_ open, without the closing brace.
    std::string Done() { return json_ + '}'; }

private:
    std::string json_ = "{";
};

// A stay's or shift's id; empty for none (0).
std::string IdText(std::uint64_t id) {
    // A zero id becomes "" rather than "0", so the server sees an empty field for none.
    return id == 0 ? std::string() : std::to_string(id);
}

// The row the guard decided: the one that is not the balance's, else the first.
const Payment& GuardRow(const std::vector<Payment>& rows) {
    for (const Payment& row : rows)
        if (row.Way != PayWay::Balance)
            return row;
    // This is reached when every row is a balance row. It needs a non-empty vector, which
    // PaymentEventJson checks before calling.
    return rows.front();
}

} // namespace

std::string PaymentEventJson(const std::vector<Payment>& rows, const GbkBytes& station,
                             int utcOffsetMinutes) {
    if (rows.empty())
        return std::string();
    const Payment& guard = GuardRow(rows);
    std::int64_t dueFen = 0;
    std::int64_t paidFen = 0;
    std::int64_t balanceFen = 0;
    GbkBytes reason;
    // The due amount is the largest row's, not a sum, while paid amounts add up. Example: balance
    // row due 900 paid 400 and cash row due 900 paid 500 give dueFen 900, paidFen 900, balanceFen
    // 400.
    for (const Payment& row : rows) {
        dueFen = std::max(dueFen, row.DueFen);
        paidFen += row.PaidFen;
        if (row.Way == PayWay::Balance)
            balanceFen += row.PaidFen;
        // The reason is taken from the first row that has a non-empty one.
        if (reason.empty())
            reason = row.Reason;
    }
    return FlatJson()
        .Add("type", "payment")
        .Add("id", guard.Id)
        .Gbk("station", station)
        .Add("time", IsoLocalTime(guard.Local, utcOffsetMinutes))
        .Add("stayId", IdText(guard.StayId))
        .Add("exitId", guard.ExitId)
        .Gbk("plate", guard.PlateRead)
        .Gbk("plateCorrected", guard.PlateCorrected)
        .Gbk("category", guard.Category)
        .Add("action", BoothActionWord(guard.Action))
        .Add("way", PayWayWord(guard.Way))
        .Number("dueFen", dueFen)
        .Number("paidFen", paidFen)
        .Number("balanceFen", balanceFen)
        .Gbk("reason", reason)
        .Gbk("operator", guard.Operator)
        .Add("shift", IdText(guard.ShiftId))
        .Done();
}

std::string StayChangeEventJson(const StayChange& change, const GbkBytes& station,
                                int utcOffsetMinutes) {
    // Only a manual entry carries an entry time; other kinds send an empty entryTime.
    const bool manual = change.Kind == StayChangeKind::ManualEntry;
    return FlatJson()
        .Add("type", "stayChange")
        .Add("id", change.Id)
        .Gbk("station", station)
        .Add("time", IsoLocalTime(change.Local, utcOffsetMinutes))
        .Add("change", StayChangeWord(change.Kind))
        .Add("stayId", IdText(change.StayId))
        .Gbk("plate", change.Plate)
        .Gbk("oldPlate", change.OldPlate)
        .Add("entryTime", manual ? IsoLocalTime(change.EntryLocal, utcOffsetMinutes) : "")
        .Gbk("reason", change.Reason)
        .Gbk("operator", change.Operator)
        .Add("shift", IdText(change.ShiftId))
        .Done();
}

} // namespace tavo
