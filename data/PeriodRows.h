#pragma once
// The rows of a scenario's range-based tables (operational, economic, production,
// average and sum): one per period range, in the order of the scenario's period starts.

#include "oldb/oldb.h"

#include <QSharedPointer>

#include <vector>

class ConstraintsRanges;
class ScenarioWrapper;

/// The rows as read at one moment. A scenario without a stored range shows one open
/// range, as the period-ranges table does; nothing is stored for it, so its row reads
/// the database's defaults under period 1. No row at all when the scenario cannot be
/// read (the wrapper has warned).
class PeriodRows {
public:
    static PeriodRows read(ScenarioWrapper& scenario);

    int count() const { return placeholder_ ? 1 : int(starts_.size()); }
    bool contains(int row) const { return row >= 0 && row < count(); }
    /// The row's period start; `row` must be one of the table's.
    oldb::Period from(int row) const { return placeholder_ ? oldb::Period(1) : starts_[size_t(row)]; }
    /// The one shown range is not stored yet.
    bool isPlaceholder() const { return placeholder_; }

    /// Rows fit for writing `row`: the shown first range is stored first (through the
    /// scenario's ranges back-end when there is one, so the chain hears of it). Nothing
    /// to write when that fails or the row is gone.
    static bool readForWriting(const QSharedPointer<ScenarioWrapper>& scenario, ConstraintsRanges* ranges, int row,
                               PeriodRows* rows);

private:
    std::vector<oldb::Period> starts_;
    bool placeholder_ = false;
};
