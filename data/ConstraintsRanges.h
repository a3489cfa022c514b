#pragma once
// Back-end of a scenario's period-ranges table: the ranges as rows of four columns
// (From, To, Timeframe, Description), their validity and tool tips, and every edit
// written straight into the scenario.

#include "oldb/oldb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class ScenarioWrapper;

/// Rows are the scenario's ranges in the order of its period starts; every call reads
/// them anew through the wrapper.
///
/// Reading never writes. A scenario without any range (a new one) is shown as one open
/// range {From 1, To "<end>", Timeframe 1 year, no description}, valid, so that every
/// range-based table has its row; the range itself is created by the first change
/// that needs it: `ensureFirstRange`, which the pages call when they show a table and
/// the other range-based back-ends before they write per-range values, `appendRow`,
/// `duplicateRow` or a changed cell. Until then the scenario itself holds no range, so
/// its own validation fails and a run cannot start: whoever validates or runs it calls
/// `ensureFirstRange` first. `rowCount` is 0 only when the ranges cannot be read; then
/// texts are empty, cells and table invalid and nothing is written.
///
/// A change of a scenario that has results is refused with `warningText` and nothing
/// is written; a value equal to the stored one is never refused and writes nothing.
/// A failed write is reported by the wrapper and emits no edit signal. GUI thread only.
class ConstraintsRanges : public QObject {
    Q_OBJECT
public:
    /// `scenario` is never null. Creates nothing.
    ConstraintsRanges(QObject* parent, QSharedPointer<ScenarioWrapper> scenario);

    QString title() const;
    /// "From", "To", "Timeframe", "Description"; empty for another column.
    QString headerText(int column) const;
    int columnCount() const;
    int rowCount();
    /// From: "1" on row 0; To: "<end>" for the open end; Timeframe: years per period with
    /// 6 decimals, empty while unset; Description as stored. Empty outside the table.
    QString getText(int column, int row);
    /// Writes To (a period; 0 or none gives the open end on the last row and a range of
    /// one period elsewhere, and a set To rewrites the following rows), Timeframe (years,
    /// a text that is no number gives 0) or Description (a string only); From is never
    /// written. Every row that changed emits `hasEdited` and `dataChanged` with its
    /// cell's validity; an unchanged cell emits nothing.
    void setData(int column, int row, const QVariant& value);
    /// To is valid when it is not before From, or open on the last row only; a timeframe
    /// when it is unset or at least 0.0001 years.
    bool isValid(int column, int row);
    bool isTableValid();
    /// Read-only (selectable, enabled) while the scenario has results unless
    /// `ignoreLock`, and always for From; otherwise also editable.
    Qt::ItemFlags flags(int column, int row, bool ignoreLock);
    /// The cell's help from the catalog key "periodRange"; a description shows itself.
    QString getToolTip(int column, int row);
    /// The first range when there is none, else a copy of the last row.
    void appendRow();
    /// A new range at the end with the row's To, timeframe 1 and no description; a
    /// negative row appends. The shown range of a scenario without ranges is stored
    /// first, so the table gains a row as it does for a stored one.
    void duplicateRow(int row);
    /// The last range stays.
    void removeRow(int row);
    /// Creates the first range of a scenario without any and without results, showing
    /// what was shown before; true when the scenario has a range afterwards.
    bool ensureFirstRange();

signals:
    void warningText(QString text);
    /// The first range was created by `appendRow`.
    void appendedRow();
    /// For the pages; not emitted here.
    void duplicatedRow(int row);
    /// For the pages; not emitted here.
    void removedRow(int row);
    /// The ranges changed; `isValid` is the written cell's validity, true after a row
    /// was added, the table's after one was removed.
    void dataChanged(bool isValid = true);
    /// A stored value changed.
    void hasEdited();

private:
    /// The ranges as they are read at one moment.
    struct Ranges {
        std::vector<oldb::Period> starts;
        /// No range is stored: one open range stands in for it.
        bool placeholder = false;
        int count() const { return placeholder ? 1 : int(starts.size()); }
        bool contains(int row) const { return row >= 0 && row < count(); }
        bool isLast(int row) const { return row == count() - 1; }
    };
    struct Row {
        oldb::Period from = 1;
        oldb::PeriodSettings settings;
        bool last = false;
    };

    /// Nothing when the ranges cannot be read (the wrapper has warned).
    std::optional<Ranges> readRanges();
    Row readRow(const Ranges& ranges, int row);
    static QString text(int column, int row, const Row& range);
    static bool isValid(int column, int row, const Row& range);
    bool refuseWithResults();
    void appendFirstOrLast(const Ranges& ranges);
    void duplicate(const Ranges& ranges, int row);
    /// `carried`: a row after a set To, written again without a check of its own.
    void write(int column, int row, const QVariant& value, bool carried);

    QSharedPointer<ScenarioWrapper> scenario_;
};
