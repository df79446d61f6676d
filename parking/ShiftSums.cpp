// A shift's takings and a range's days, from stays and payments.
#include "parking/ShiftSums.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "common/GbkText.h"
#include "vehicles/PlateIndex.h"
#include "vehicles/VehicleList.h"

namespace tavo {

namespace {

// The list's categories in listing order. Each one's index is its rank, so 临时车 (4) and any other
// category (5) come after all of them.
constexpr VehicleCategory kListed[] = {VehicleCategory::Monthly, VehicleCategory::Free,
                                       VehicleCategory::Stored, VehicleCategory::Blacklist};
constexpr int kUnlistedRank = 4;
constexpr int kOtherRank = 5;

GbkBytes Unlisted() {
    return Utf8ToGbk("临时车");
}

// A stay's or payment's category; 临时车 when it has none.
GbkBytes CategoryOf(const GbkBytes& category) {
    // A stay or payment with an empty category is counted under 临时车, in both the shift's and the
    // report's rows.
    return category.empty() ? Unlisted() : category;
}

// The place of a category in the listing: the list's categories, then 临时车, then any other.
int CategoryRank(GbkView category) {
    // A category ranks by its GBK name. For example, the name of VehicleCategory::Stored ranks 2,
    // 临时车 ranks 4, and an unknown name ranks 5.
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        if (CategoryName(kListed[i]) == category)
            return static_cast<int>(i);
    return category == Unlisted() ? kUnlistedRank : kOtherRank;
}

using CategoryKey = std::pair<int, std::string>;

CategoryKey KeyOf(const GbkBytes& category) {
    // Sorting by rank and then by the GBK bytes orders the listed categories by rank. Two unknown
    // categories share rank 5 and so fall back to byte order.
    return {CategoryRank(category), category.bytes()};
}

std::string DateOf(const LocalTime& time) {
    char text[16];
    // Zero-padded fields make the texts compare in date order, which the report's range test
    // relies on.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    return text;
}

// One decision at the exit: its rows taken together.
struct Decision {
    // The decision's first row, pointing into the payments vector passed to DecisionsOf. It is
    // only valid while that vector lives.
    const Payment* First = nullptr;
    BoothAction Action = BoothAction::Paid;
    std::int64_t DueFen = 0;
    std::int64_t CashFen = 0;
    std::int64_t QrFen = 0;
    std::int64_t BalanceFen = 0;
    GbkBytes Reason;

    std::int64_t PaidFen() const { return CashFen + QrFen + BalanceFen; }
    // What the guard let go of: a release's or a reduction's due beyond what was paid.
    std::int64_t WaivedFen() const {
        if (Action != BoothAction::Released && Action != BoothAction::Reduced)
            return 0;
        // Example: a release with 1200 due and 500 paid in cash waives 700. A payment of the full
        // due or more waives 0.
        return std::max<std::int64_t>(0, DueFen - PaidFen());
    }
};

// The action a decision of several rows stands for: cancelled over released over reduced over
// the rest (a balance's row beside the guard's).
int ActionWeight(BoothAction action) {
    switch (action) {
    case BoothAction::Cancelled:
        return 3;
    case BoothAction::Released:
        return 2;
    case BoothAction::Reduced:
        return 1;
    case BoothAction::Paid:
    case BoothAction::FromBalance:
        break;
    }
    return 0;
}

// The decisions of the rows that `take` accepts, in the order of their first rows; cancelled
// decisions are left out.
template <typename Take>
std::vector<Decision> DecisionsOf(const std::vector<Payment>& payments, Take take) {
    std::vector<Decision> decisions;
    std::map<std::string, std::size_t> byId;
    for (const Payment& row : payments) {
        if (!take(row))
            continue;
        // The first row of an id appends a new decision and records its index. Later rows with
        // that id find the index and add to the same decision.
        const auto [at, added] = byId.try_emplace(row.Id, decisions.size());
        if (added) {
            decisions.emplace_back();
            decisions.back().First = &row;
            decisions.back().Action = row.Action;
            decisions.back().DueFen = row.DueFen;
        }
        Decision& decision = decisions[at->second];
        // The heaviest action among the rows stands for the decision. A balance's Paid row beside
        // the guard's Released row makes a Released decision.
        if (ActionWeight(row.Action) > ActionWeight(decision.Action))
            decision.Action = row.Action;
        // The due is the largest any row carries, not their sum. Several rows repeating one due
        // therefore count it once.
        decision.DueFen = std::max(decision.DueFen, row.DueFen);
        // The reason is the first non-empty one among the decision's rows.
        if (decision.Reason.empty())
            decision.Reason = row.Reason;
        switch (row.Way) {
        case PayWay::Cash:
            decision.CashFen += row.PaidFen;
            break;
        case PayWay::Qr:
            decision.QrFen += row.PaidFen;
            break;
        case PayWay::Balance:
            decision.BalanceFen += row.PaidFen;
            break;
        case PayWay::Free:
        case PayWay::None:
            break;
        }
    }
    // Cancelled decisions are dropped only after grouping. A cancel among an id's rows thus
    // removes every row of that id, payments included, from the sums.
    std::erase_if(decisions, [](const Decision& decision) {
        return decision.Action == BoothAction::Cancelled;
    });
    return decisions;
}

// When a stay closed as noexit was closed: at the entry of the next stay of its plate (the one
// that closed it), or, when that one is not among the stays, its entry and minutes later.
std::optional<std::int64_t> NoExitClosedAt(const StayRecord& stay,
                                           const std::vector<StayRecord>& stays) {
    if (!stay.Entry)
        return std::nullopt;
    PlateKey key;
    // A plate that cannot be normalised is compared as an empty key.
    if (!NormalisePlate(stay.Plate, key))
        key = PlateKey{};
    std::optional<std::int64_t> next;
    for (const StayRecord& other : stays) {
        // Only stays with an entry at or after this stay's entry are candidates; the stay itself
        // is skipped.
        if (!other.Entry || other.StayId == stay.StayId ||
            other.Entry->UtcMilliseconds < stay.Entry->UtcMilliseconds)
            continue;
        PlateKey otherKey;
        if (!NormalisePlate(other.Plate, otherKey) || !PlateKeyEqual(key, otherKey))
            continue;
        // The earliest matching entry is the one that closed this stay.
        if (!next || other.Entry->UtcMilliseconds < *next)
            next = other.Entry->UtcMilliseconds;
    }
    if (next)
        return next;
    // Example: an entry at T with 90 minutes is taken as closed at T + 5 400 000 ms.
    return stay.Entry->UtcMilliseconds + stay.Minutes * 60'000;
}

bool Exits(const StayRecord& stay) {
    // Only out and noentry stays with an exit read count as exits. Inside, noexit and removed
    // stays never do.
    return (stay.State == StayState::Out || stay.State == StayState::NoEntry) && stay.Exit;
}

// A report's rows by day and category, in the report's order.
class ReportRows {
public:
    ReportDay& Of(const std::string& date, const GbkBytes& category) {
        const GbkBytes named = CategoryOf(category);
        // The key orders rows by day, then by the category ranking, then by bytes. A category's
        // first use creates its row with zeros.
        ReportDay& row = rows_[{date, CategoryRank(named), named.bytes()}];
        row.Date = date;
        row.Category = named;
        return row;
    }
    void Add(const ReportDay& day) {
        ReportDay& row = Of(day.Date, day.Category);
        row.Entries += day.Entries;
        row.Exits += day.Exits;
        row.DueFen += day.DueFen;
        row.ReceivedFen += day.ReceivedFen;
        row.FreeFen += day.FreeFen;
    }
    // The rows that are not all zeros.
    std::vector<ReportDay> Rows() && {
        // Each kept row is moved out, so the object is spent after this call.
        std::vector<ReportDay> days;
        for (auto& [key, row] : rows_)
            if (row.Entries != 0 || row.Exits != 0 || row.DueFen != 0 || row.ReceivedFen != 0 ||
                row.FreeFen != 0)
                days.push_back(std::move(row));
        return days;
    }

private:
    std::map<std::tuple<std::string, int, std::string>, ReportDay> rows_;
};

} // namespace

ShiftTakings SumShift(const Shift& shift, const std::vector<StayRecord>& stays,
                      const std::vector<Payment>& payments, std::int64_t carsInsideNow) {
    // The shift covers a half-open span, from its opening up to but not including its close. A
    // shift still open has no end.
    const auto inShift = [&shift](std::int64_t utcMilliseconds) {
        return utcMilliseconds >= shift.OpenedUtcMilliseconds &&
               (!shift.ClosedUtcMilliseconds || utcMilliseconds < *shift.ClosedUtcMilliseconds);
    };
    ShiftTakings takings;
    takings.Of = shift;
    takings.CarsInsideNow = carsInsideNow;

    std::map<CategoryKey, CategoryPassages> byCategory;
    const auto passagesOf = [&byCategory](const StayRecord& stay) -> CategoryPassages& {
        const GbkBytes category = CategoryOf(stay.Category);
        CategoryPassages& passages = byCategory[KeyOf(category)];
        passages.Category = category;
        return passages;
    };
    for (const StayRecord& stay : stays) {
        // Entries and exits are counted separately. A stay that entered before the shift and left
        // during it counts only as an exit. Removed stays are never entries.
        if (stay.State != StayState::Removed && stay.Entry && inShift(stay.Entry->UtcMilliseconds))
            ++passagesOf(stay).Entries;
        if (Exits(stay) && inShift(stay.Exit->UtcMilliseconds)) {
            ++passagesOf(stay).Exits;
            // A noentry stay is counted among its category's exits and also in NoEntryCount.
            if (stay.State == StayState::NoEntry)
                ++takings.NoEntryCount;
        }
        if (stay.State == StayState::NoExit) {
            // A noexit stay counts in the shift where it was closed, not where it entered.
            const std::optional<std::int64_t> closed = NoExitClosedAt(stay, stays);
            if (closed && inShift(*closed))
                ++takings.NoExitCount;
        }
    }
    // The map's order puts ByCategory in the listing order.
    for (auto& [key, passages] : byCategory)
        takings.ByCategory.push_back(std::move(passages));

    std::map<std::string, ReasonCount> reasons;
    // Rows are filtered by their own time before grouping. A decision whose rows fall on both
    // sides of the shift's open or close is split between the shifts.
    for (const Decision& decision : DecisionsOf(
             payments, [&inShift](const Payment& row) { return inShift(row.UtcMilliseconds); })) {
        takings.DueFen += decision.DueFen;
        takings.CashFen += decision.CashFen;
        takings.QrFen += decision.QrFen;
        takings.BalanceFen += decision.BalanceFen;
        // A reduction's waived amount goes to ReducedFen. Only releases count in FreeCount and
        // FreeFen and in the reasons.
        if (decision.Action == BoothAction::Reduced)
            takings.ReducedFen += decision.WaivedFen();
        if (decision.Action != BoothAction::Released)
            continue;
        ++takings.FreeCount;
        takings.FreeFen += decision.WaivedFen();
        // Releases are grouped by the reason's exact bytes, so an empty reason is a group of its
        // own.
        ReasonCount& reason = reasons[decision.Reason.bytes()];
        reason.Reason = decision.Reason;
        ++reason.Count;
        reason.DueFen += decision.WaivedFen();
    }
    for (auto& [text, reason] : reasons)
        takings.FreeReasons.push_back(std::move(reason));
    // Reasons are listed by count, highest first. Equal counts keep the map's byte order because
    // the sort is stable.
    std::stable_sort(takings.FreeReasons.begin(), takings.FreeReasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.Count > b.Count; });
    return takings;
}

std::vector<ReportDay> SumReport(const std::vector<StayRecord>& stays,
                                 const std::vector<Payment>& payments, const std::string& firstDate,
                                 const std::string& lastDate) {
    // Both ends of the range are included, compared as `yyyy-mm-dd` texts.
    const auto inRange = [&](const std::string& date) {
        return date >= firstDate && date <= lastDate;
    };
    ReportRows rows;
    for (const StayRecord& stay : stays) {
        if (stay.State != StayState::Removed && stay.Entry) {
            const std::string date = DateOf(stay.Entry->Local);
            if (inRange(date))
                ++rows.Of(date, stay.Category).Entries;
        }
        if (Exits(stay)) {
            const std::string date = DateOf(stay.Exit->Local);
            if (inRange(date))
                ++rows.Of(date, stay.Category).Exits;
        }
    }
    for (const Decision& decision :
         DecisionsOf(payments, [&](const Payment& row) { return inRange(DateOf(row.Local)); })) {
        // A decision's money goes to its first row's date and category, even when its other rows
        // fall on another day.
        ReportDay& row = rows.Of(DateOf(decision.First->Local), decision.First->Category);
        row.DueFen += decision.DueFen;
        // The received amount includes what a balance paid, beside cash and QR.
        row.ReceivedFen += decision.PaidFen();
        row.FreeFen += decision.WaivedFen();
    }
    return std::move(rows).Rows();
}

std::vector<ReportDay> MergeReportDays(const std::vector<ReportDay>& a,
                                       const std::vector<ReportDay>& b) {
    ReportRows rows;
    // Rows with the same day and category add up: 3 entries in one list and 2 in the other make
    // one row of 5. Rows that end as all zeros are dropped.
    for (const std::vector<ReportDay>* part : {&a, &b})
        for (const ReportDay& day : *part)
            rows.Add(day);
    return std::move(rows).Rows();
}

} // namespace tavo
