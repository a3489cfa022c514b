/*
 * Keeps the scenario's period ranges as a table of From, To, Timeframe and Description. readRanges
 * takes a snapshot of the range starts, readRow adds the settings of one row, and text and isValid
 * work on that row alone. Changes go to the wrapper as a created, updated or erased period, and
 * signals follow once that has succeeded. A snapshot is out of date after a change, so the code
 * reads a new one before it goes on to further rows. A new To is followed by a pass over the rows
 * below it.
 */
#include "data/ConstraintsRanges.h"

#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "data/ScenarioWrapper.h"

#include <cmath>
#include <limits>

using oldb::Period;
using oldb::PeriodSettings;

namespace {

const QString kRefusal = QStringLiteral("Period ranges cannot be changed while this scenario has results.");
const QString kLastRange = QStringLiteral("The last period range cannot be removed.");
const QString kEnd = QStringLiteral("<end>");
const QString kHelpKey = QStringLiteral("periodRange");

// Below this a period is too short for the schedule (years).
constexpr double kMinimumTimeframe = 1e-4;

// These values index the table's columns, so columnCount and headerText must change along with
// them.
enum Column { From = 0, To = 1, Timeframe = 2, Description = 3 };

/// The first range of a scenario, and the shape of every range added after it.
PeriodSettings firstRange()
{
    // Open end, timeframe 1.0 and no description. readRow shows the same values for a scenario
    // without ranges, so storing the first range does not alter what the table displays.
    return PeriodSettings(oldb::UNDEFINED_PERIOD, 1.0, std::string());
}

// Zero is also what toUInt gives for text that is no number, so an emptied To cell counts as
// unset.
bool isUnsetPeriod(Period period)
{
    return period == 0 || period == oldb::UNDEFINED_PERIOD;
}

// Two NaNs are equal here, otherwise a row with such a timeframe would look changed at each write.
bool sameTimeframe(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The start is left out because it is the key of the range and not one of its settings.
bool sameRange(const PeriodSettings& a, const PeriodSettings& b)
{
    return a.to == b.to && sameTimeframe(a.timeframe, b.timeframe) && a.description == b.description;
}

}  // namespace

ConstraintsRanges::ConstraintsRanges(QObject* parent, QSharedPointer<ScenarioWrapper> scenario)
    : QObject(parent), scenario_(std::move(scenario))
{
}

QString ConstraintsRanges::title() const
{
    return QStringLiteral("Periods ranges");
}

QString ConstraintsRanges::headerText(int column) const
{
    switch (column) {
    case From: return QStringLiteral("From");
    case To: return QStringLiteral("To");
    case Timeframe: return QStringLiteral("Timeframe");
    case Description: return QStringLiteral("Description");
    default: return QString();
    }
}

int ConstraintsRanges::columnCount() const
{
    return 4;
}

// ---------------------------------------------------------------- reading

std::optional<ConstraintsRanges::Ranges> ConstraintsRanges::readRanges()
{
    Ranges ranges;
    ranges.starts = scenario_->getPeriodFroms();
    if (ranges.starts.empty()) {
        // An empty list is also what a failed read gives: tell them apart by whether
        // the scenario can be reached at all.
        try {
            // Called only to see whether it throws; the result is not needed. An empty optional
            // thus means an unreachable scenario, and a placeholder means a reachable one without
            // ranges.
            scenario_->getScenario();
        } catch (...) {
            return std::nullopt;
        }
        ranges.placeholder = true;
    }
    return ranges;
}

// The row must lie inside `ranges`, as nothing is checked here; callers test contains or loop
// below count.
ConstraintsRanges::Row ConstraintsRanges::readRow(const Ranges& ranges, int row)
{
    Row out;
    out.last = ranges.isLast(row);
    // A placeholder has no stored start to index, so `from` keeps its initial value and there are
    // no settings to fetch.
    if (ranges.placeholder) {
        out.settings = firstRange();
        return out;
    }
    out.from = ranges.starts[size_t(row)];
    out.settings = scenario_->getPeriodSettings(out.from);
    return out;
}

QString ConstraintsRanges::text(int column, int row, const Row& range)
{
    switch (column) {
    case From:
        // The first row shows 1 whatever start is stored.
        return row == 0 || isUnsetPeriod(range.from) ? QStringLiteral("1") : QString::number(range.from);
    case To:
        return isUnsetPeriod(range.settings.to) ? kEnd : QString::number(range.settings.to);
    case Timeframe:
        if (range.settings.timeframe == -std::numeric_limits<double>::infinity())
            return QString();
        // Six decimals are shown, and isValid judges this rounded text, not the stored number.
        return QString::number(range.settings.timeframe, 'f', 6);
    case Description: {
        const std::string& description = range.settings.description;
        return QString::fromUtf8(description.data(), int(description.size()));
    }
    default: return QString();
    }
}

bool ConstraintsRanges::isValid(int column, int row, const Row& range)
{
    switch (column) {
    case To: {
        const QString to = text(To, row, range);
        // Only the last range may be open. Elsewhere To must reach From: a range from 5 to 5 is
        // valid, one from 5 to 4 is not.
        if (to == kEnd)
            return range.last;
        return to.toUInt() >= text(From, row, range).toUInt();
    }
    case Timeframe: {
        // Tested before the text is parsed, because a NaN that does not read back as a number
        // would pass like an empty cell.
        if (std::isnan(range.settings.timeframe))
            return false;
        // Judged on the shown text: an unset timeframe shows nothing and passes.
        const std::optional<double> shown = readNumber(text(Timeframe, row, range));
        // A timeframe of 0.0000999 is shown as 0.000100 and passes, while 0.00009 is shown as
        // 0.000090 and fails.
        return !shown || *shown >= kMinimumTimeframe;
    }
    default: return true;
    }
}

int ConstraintsRanges::rowCount()
{
    const std::optional<Ranges> ranges = readRanges();
    return ranges ? ranges->count() : 0;
}

QString ConstraintsRanges::getText(int column, int row)
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges || !ranges->contains(row))
        return QString();
    return text(column, row, readRow(*ranges, row));
}

bool ConstraintsRanges::isValid(int column, int row)
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges || !ranges->contains(row))
        return false;
    return isValid(column, row, readRow(*ranges, row));
}

bool ConstraintsRanges::isTableValid()
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges)
        return false;
    for (int row = 0; row < ranges->count(); ++row) {
        const Row range = readRow(*ranges, row);
        // To and Timeframe are the only columns with a rule; isValid accepts the others as they
        // are.
        if (!isValid(To, row, range) || !isValid(Timeframe, row, range))
            return false;
    }
    return true;
}

Qt::ItemFlags ConstraintsRanges::flags(int column, int, bool ignoreLock)
{
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // From stays read-only even with `ignoreLock`, and write ignores that column too.
    if (column == From || (!ignoreLock && scenario_->hasResult()))
        return readOnly;
    return readOnly | Qt::ItemIsEditable;
}

QString ConstraintsRanges::getToolTip(int column, int row)
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges || !ranges->contains(row))
        return QString();
    const Row range = readRow(*ranges, row);
    MessageBar* bar = MessageBar::instance();
    // A branch either returns its text directly or selects a variant in the shared message bar,
    // whose current text is returned at the end.
    switch (column) {
    case Timeframe:
        bar->setTooltipVariant(kHelpKey, QStringLiteral("timeframe"));
        break;
    case Description: {
        const QString description = text(Description, row, range);
        // A filled description is its own tool tip; the catalog's text is used for an empty one.
        if (!description.isEmpty())
            return description;
        bar->setTooltipVariant(kHelpKey, QStringLiteral("description"));
        break;
    }
    case To: {
        // The warning is returned without becoming the current tool tip.
        const QString to = text(To, row, range);
        if (to != kEnd && to.toUInt() < text(From, row, range).toUInt())
            return bar->textFor(kHelpKey, QStringLiteral("toWarning"));
        break;
    }
    default:
        if (isValid(column, row, range))
            bar->setTooltipVariant(kHelpKey, QStringLiteral("default"));
        break;
    }
    return bar->tooltipText(kHelpKey);
}

// ---------------------------------------------------------------- changing

bool ConstraintsRanges::refuseWithResults()
{
    // A true result means the warning has been sent and the caller must stop before it touches the
    // database.
    if (!scenario_->hasResult())
        return false;
    emit warningText(kRefusal);
    return true;
}

// True means that a stored range exists afterwards. Unlike appendFirstOrLast, this does not emit
// hasEdited when it creates one.
bool ConstraintsRanges::ensureFirstRange()
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges)
        return false;
    if (!ranges->placeholder)
        return true;
    // Called when a table is shown: a locked scenario is left as it is, without a word.
    if (scenario_->hasResult() || scenario_->createPeriod(firstRange()) == 0)
        return false;
    // The table looks the same, but the scenario now validates with its range.
    emit dataChanged(true);
    return true;
}

void ConstraintsRanges::appendRow()
{
    if (refuseWithResults())
        return;
    if (const std::optional<Ranges> ranges = readRanges())
        appendFirstOrLast(*ranges);
}

// Callers have already checked for results. Adding to existing ranges means duplicating the last
// one; appendedRow is emitted just for the very first range.
void ConstraintsRanges::appendFirstOrLast(const Ranges& ranges)
{
    if (!ranges.placeholder) {
        duplicate(ranges, ranges.count() - 1);
        return;
    }
    if (scenario_->createPeriod(firstRange()) == 0)
        return;
    emit appendedRow();
    emit dataChanged(true);
    emit hasEdited();
}

void ConstraintsRanges::duplicateRow(int row)
{
    if (refuseWithResults())
        return;
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges)
        return;
    if (row < 0) {
        appendFirstOrLast(*ranges);
        return;
    }
    if (!ranges->contains(row))
        return;
    if (ranges->placeholder) {
        // The shown row is copied as shown: the first range comes first.
        if (scenario_->createPeriod(firstRange()) == 0)
            return;
        // The old snapshot is still marked as a placeholder, and duplicate would return at once on
        // it, so the ranges are read again.
        if (const std::optional<Ranges> created = readRanges())
            duplicate(*created, row);
        return;
    }
    duplicate(*ranges, row);
}

void ConstraintsRanges::duplicate(const Ranges& ranges, int row)
{
    if (!ranges.contains(row) || ranges.placeholder)
        return;
    PeriodSettings copy = firstRange();
    // Only To is copied. The new range starts with timeframe 1.0 and an empty description,
    // whatever the source row has.
    copy.to = readRow(ranges, row).settings.to;
    // The database appends the new range after the last one.
    if (scenario_->createPeriod(copy) == 0)
        return;
    emit dataChanged(true);
    emit hasEdited();
}

void ConstraintsRanges::removeRow(int row)
{
    if (refuseWithResults())
        return;
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges || !ranges->contains(row))
        return;
    if (ranges->count() == 1) {
        emit warningText(kLastRange);
        return;
    }
    // A range is erased by its start, not by its row number.
    if (!scenario_->erasePeriod(ranges->starts[size_t(row)]))
        return;
    emit hasEdited();
    // The following ranges moved up: their validity is judged again.
    emit dataChanged(isTableValid());
}

void ConstraintsRanges::setData(int column, int row, const QVariant& value)
{
    // False marks a direct edit, which stops when nothing changes; the rows that write visits
    // after it pass true.
    write(column, row, value, false);
}

void ConstraintsRanges::write(int column, int row, const QVariant& value, bool carried)
{
    const std::optional<Ranges> ranges = readRanges();
    if (!ranges || !ranges->contains(row))
        return;
    // A description must arrive as a QString; the other two accept whatever the variant can
    // convert.
    if (column != To && column != Timeframe && !(column == Description && value.userType() == QMetaType::QString))
        return;

    const Row current = readRow(*ranges, row);
    PeriodSettings next = current.settings;
    bool carry = false;
    switch (column) {
    case To: {
        const Period to = value.toUInt();
        if (isUnsetPeriod(to)) {
            // Without a usable To the last range becomes open, and an earlier one shrinks to a
            // single period: a range from 4 to 9 becomes 4 to 4.
            next.to = current.last ? oldb::UNDEFINED_PERIOD : current.from;
        } else {
            next.to = to;
            carry = !current.last;
        }
        break;
    }
    // Text that is no number converts to 0, which isValid then marks as too short.
    case Timeframe: next.timeframe = value.toDouble(); break;
    default: next.description = value.toString().toUtf8().toStdString(); break;
    }

    const bool changed = !sameRange(current.settings, next);
    // The comparison comes first, so an unchanged cell in a locked scenario gives no warning. A
    // carried row goes on even when unchanged, because the rows after it still have to be visited.
    if (!carried && (!changed || refuseWithResults()))
        return;
    if (changed) {
        // For a placeholder the first range is created with the edit already in it, in one step.
        const bool stored = ranges->placeholder ? scenario_->createPeriod(next) != 0
                                                : scenario_->updatePeriod(current.from, next);
        if (!stored)
            return;
        emit hasEdited();
    }
    // With ranges 1 to 5, 6 to 8 and 9 to the end, setting the first To to 7 writes the second row
    // with its own To of 8 and then the third. That one is last and open, so the pass ends there.
    if (carry) {
        // Rows after a set To are written again down to the last, each with its own To:
        // a middle range left open or at 0 becomes a range of one period where it now
        // starts.
        if (const std::optional<Ranges> moved = readRanges(); moved && moved->contains(row + 1))
            write(To, row + 1, readRow(*moved, row + 1).settings.to, true);
    }
    // Emitted after the rows below have been handled, so their signals come before this one. It
    // carries the validity of the edited cell, not of the whole table.
    if (changed)
        emit dataChanged(isValid(column, row));
}
