/*
 * Fills a table from one settings record per period range, keyed by the range's start and the
 * model's id, and puts edits back. Getters go through readRecord, which turns an unknown row or a
 * thrown exception into an empty optional, and they map that to a neutral value. An edit goes
 * through setValue or setSurface, which read the stored record, change a copy and pass it to write
 * only when the edited cell differs. write refuses a scenario with results, has a range stored if
 * there is none, saves, and only then signals. No record is kept between calls.
 */
#include "data/ConstraintsOperational.h"

#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

#include <cmath>
#include <limits>

using failure::CodeSpacing;
using oldb::Id;
using oldb::OperationalConstraintSettings;

namespace {

const QString kRefusal = QStringLiteral("Operational constraints cannot be changed while this scenario has results.");

// Compares without tolerance: 10.0 against 10.0000001 is a change, while two equal infinities are
// not.
bool sameValue(double a, double b)
{
    // A NaN on either side is a change: it is written, not kept.
    return a == b;
}

// An unknown column gives false as well, so a caller that takes "not a surface" to mean "a number"
// has to check the column's range first, as isValid does.
bool isSurfaceColumn(int column)
{
    return column == ConstraintsOperational::ForceMining || column == ConstraintsOperational::RestrictMining;
}

}  // namespace

ConstraintsOperational::ConstraintsOperational(QObject* parent, SharedModel modelFile,
                                               QSharedPointer<ScenarioWrapper> scenario)
    : QObject(parent), modelFile_(std::move(modelFile)), scenario_(std::move(scenario))
{
}

Id ConstraintsOperational::modelId() const
{
    return modelFile_->getModelId();
}

QString ConstraintsOperational::headerText(int column) const
{
    // Indexed by Column, so the order must follow the enum; the range check below keeps -1 or 6
    // from reading outside the array.
    static const char* const texts[] = {"MW", "ML", "BW", "VR", "Force mining", "Restrict mining"};
    return column >= 0 && column <= RestrictMining ? QString::fromLatin1(texts[column]) : QString();
}

QString ConstraintsOperational::headerGroup(int column) const
{
    if (column >= MiningWidth && column <= VerticalAdvance)
        return QStringLiteral("Geometric constraint (m)");
    if (isSurfaceColumn(column))
        return QStringLiteral("Surface mining limits");
    return QString();
}

Qt::ItemFlags ConstraintsOperational::flags(int, int, bool ignoreLock)
{
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // This only steers the view. write tests for results again, so a cell made editable by
    // `ignoreLock` still cannot be changed in a locked scenario.
    return !ignoreLock && scenario_->hasResult() ? readOnly : readOnly | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------- reading

int ConstraintsOperational::rowCount()
{
    return PeriodRows::read(*scenario_).count();
}

void ConstraintsOperational::reportRead(int column, int row, const QString& text)
{
    if (readFailures_.shouldShow(QString(), text))
        emit warningText(column, row, text);
}

std::optional<OperationalConstraintSettings> ConstraintsOperational::readRecord(const PeriodRows& rows, int column,
                                                                                int row)
{
    // An unknown row is a normal answer and stays silent; only an exception from the database is
    // reported. `column` does not affect the read, it just places the warning.
    if (!rows.contains(row))
        return std::nullopt;
    try {
        return scenario_->getScenario()->getOperationalConstraintSettings({rows.from(row), modelId()});
    } catch (...) {
        reportRead(column, row, failure::currentText(CodeSpacing::Spaced));
        return std::nullopt;
    }
}

std::optional<OperationalConstraintSettings> ConstraintsOperational::readRecord(int column, int row)
{
    return readRecord(PeriodRows::read(*scenario_), column, row);
}

// Anything but ForceMining gives the restricting surface, so callers test isSurfaceColumn before
// they come here.
Id ConstraintsOperational::surfaceOf(const OperationalConstraintSettings& record, int column)
{
    return column == ForceMining ? record.forceMiningId : record.restrictMiningId;
}

double ConstraintsOperational::getValue(int column, int row)
{
    // The column is tested before the read, so a surface column costs no database call. It also
    // leaves VerticalAdvance as the one case that can reach `default` below.
    const std::optional<OperationalConstraintSettings> record =
        column >= MiningWidth && column <= VerticalAdvance ? readRecord(column, row) : std::nullopt;
    if (!record)
        return -std::numeric_limits<double>::infinity();
    switch (column) {
    case MiningWidth: return record->miningWidth;
    case MiningLength: return record->miningLength;
    case BottomWidth: return record->bottomWidth;
    default: return record->verticalAdvance;
    }
}

Id ConstraintsOperational::getSurfaceId(int column, int row)
{
    const std::optional<OperationalConstraintSettings> record =
        isSurfaceColumn(column) ? readRecord(column, row) : std::nullopt;
    // An id of 0 can mean no surface, a numeric column, an unknown row or a failed read; the
    // caller cannot tell these apart.
    return record ? surfaceOf(*record, column) : Id(0);
}

bool ConstraintsOperational::isSurfaceUsable(Id surfaceId)
{
    return modelFile_->hasSurface(surfaceId) && scenario_->hasSurface(modelId(), surfaceId);
}

QString ConstraintsOperational::getSurfaceName(int column, int row)
{
    const PeriodRows rows = PeriodRows::read(*scenario_);
    if (!rows.contains(row))
        return QString();
    if (!isSurfaceColumn(column))
        return StaticValues::NONE;
    const std::optional<OperationalConstraintSettings> record = readRecord(rows, column, row);
    if (!record)
        return QString();
    const Id surfaceId = surfaceOf(*record, column);
    // Only the scenario is asked here, not the model file as in isSurfaceUsable. A surface that
    // has left just the model file therefore still shows its name while isValid gives false for
    // the cell.
    if (isInvalidId(surfaceId) || !scenario_->hasSurface(modelId(), surfaceId))
        return StaticValues::NONE;
    try {
        const std::string name = scenario_->getModel(modelId())->getSurface(surfaceId)->getInfo().name;
        return QString::fromUtf8(name.data(), int(name.size()));
    } catch (...) {
        reportRead(column, row, failure::currentText(CodeSpacing::Spaced));
        return QString();
    }
}

bool ConstraintsOperational::isValid(int column, int row)
{
    if (column < 0 || column > RestrictMining)
        return false;
    const std::optional<OperationalConstraintSettings> record = readRecord(column, row);
    if (!record)
        return false;
    if (!isSurfaceColumn(column))
        return true;
    const Id surfaceId = surfaceOf(*record, column);
    return surfaceId == 0 || isSurfaceUsable(surfaceId);
}

bool ConstraintsOperational::isTableValid()
{
    const PeriodRows rows = PeriodRows::read(*scenario_);
    // A failed read of the ranges also arrives as no rows, so an unreadable scenario does not pass
    // as valid.
    if (rows.count() == 0)
        return false;
    for (int row = 0; row < rows.count(); ++row) {
        // One record holds both surfaces, so one read per row is enough; ForceMining merely names
        // the column for a warning.
        const std::optional<OperationalConstraintSettings> record = readRecord(rows, ForceMining, row);
        if (!record)
            return false;
        for (Id surfaceId : {record->forceMiningId, record->restrictMiningId})
            if (surfaceId != 0 && !isSurfaceUsable(surfaceId))
                return false;
    }
    return true;
}

QString ConstraintsOperational::getToolTip(int column, int row)
{
    if (column == -1 || row == -1)
        return QString();
    static const std::pair<const char*, const char*> fields[] = {
        {"miningWidth", "default"},       {"miningLength", "default"},
        {"bottomWidth", "default"},       {"vraMaximum", "default"},
        {"tableOperational", "forceWarning"}, {"tableOperational", "restrictWarning"}};
    if (column < 0 || column > RestrictMining)
        return QString();
    return MessageBar::instance()->textFor(QString::fromLatin1(fields[column].first),
                                           QString::fromLatin1(fields[column].second));
}

QStringList ConstraintsOperational::surfaceNames(int column)
{
    QStringList names;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = getSurfaceName(column, row);
        // Empty text comes from a failed read and is dropped, while the text for "no surface" is
        // kept once like a name.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

QStringList ConstraintsOperational::getForceMiningNames()
{
    return surfaceNames(ForceMining);
}

QStringList ConstraintsOperational::getRestrictMiningNames()
{
    return surfaceNames(RestrictMining);
}

// ---------------------------------------------------------------- changing

void ConstraintsOperational::write(int column, int row, const OperationalConstraintSettings& record)
{
    // The one gate for both kinds of edit. Callers have already dropped unchanged values, so
    // entering the same value again in a locked scenario brings no warning.
    if (scenario_->hasResult()) {
        emit warningText(column, row, kRefusal);
        return;
    }
    // The scenario state's ranges back-end stores a first range, so the chain hears of it.
    const ScenarioData* owner = qobject_cast<ScenarioData*>(parent());
    PeriodRows rows;
    // The key must come from the rows filled here, not from an earlier read, because a scenario
    // without ranges gets its first one stored by this call.
    if (!PeriodRows::readForWriting(scenario_, owner ? owner->getRanges().data() : nullptr, row, &rows))
        return;
    try {
        scenario_->getScenario()->setOperationalConstraintSettings({rows.from(row), modelId()}, record);
    } catch (...) {
        emit warningText(column, row, failure::currentText(CodeSpacing::Spaced));
        return;
    }
    emit hasEdited();
    // The table is read again after the save, so the validity sent already includes the new
    // record.
    emit dataChanged(isTableValid());
}

void ConstraintsOperational::setValue(int column, int row, double value)
{
    if (column < MiningWidth || column > VerticalAdvance)
        return;
    const std::optional<OperationalConstraintSettings> stored = readRecord(column, row);
    if (!stored)
        return;
    // Settings are stored as a whole record, so the copy carries the other columns along
    // unchanged.
    OperationalConstraintSettings record = *stored;
    double before = 0.0;
    double after = 0.0;
    switch (column) {
    case MiningWidth:
        before = record.miningWidth;
        record.miningWidth = after = value;
        // Raising the width pulls the length up with it: with width 10 and length 15, a new width
        // of 20 gives length 20. Lowering the width leaves the length alone.
        if (value > record.miningLength)
            record.miningLength = value;
        break;
    // With width 20, a typed length of 5 is stored as 20.
    case MiningLength:
        before = record.miningLength;
        // Never below the width; a length that is no number becomes the width too.
        record.miningLength = after = std::fmax(value, record.miningWidth);
        break;
    case BottomWidth:
        before = record.bottomWidth;
        record.bottomWidth = after = value;
        break;
    default:
        before = record.verticalAdvance;
        record.verticalAdvance = after = value;
        break;
    }
    // Compared after the adjustment above: if width and length are both 20, typing length 5 gives
    // 20 again and nothing is written.
    if (sameValue(before, after))
        return;
    write(column, row, record);
}

void ConstraintsOperational::setSurface(int column, int row, Id surfaceId)
{
    if (!isSurfaceColumn(column))
        return;
    const std::optional<OperationalConstraintSettings> stored = readRecord(column, row);
    if (!stored)
        return;
    // An id that cannot be used clears the cell instead of being rejected. It is replaced before
    // the comparison, so an unusable id on an already empty cell writes nothing.
    const Id normalized = isInvalidId(surfaceId) || !isSurfaceUsable(surfaceId) ? Id(0) : surfaceId;
    if (normalized == surfaceOf(*stored, column))
        return;
    OperationalConstraintSettings record = *stored;
    (column == ForceMining ? record.forceMiningId : record.restrictMiningId) = normalized;
    write(column, row, record);
}

void ConstraintsOperational::duplicateRow(int row)
{
    const int count = rowCount();
    // A negative row names no row to copy (and would copy the neutral values).
    if (count == 0 || row < 0)
        return;
    int source = row;
    int target = row + 1;
    // With three rows, row 0 is copied to row 1, but row 2 has no next row and becomes both source
    // and target. For row 7 the target stays 7, where the setters find no record and do nothing.
    if (target >= count) {
        source = count - 1;
        target = row;
    }
    // The width must be copied before the length. Copying 10 and 15 over 30 and 40 first sets the
    // width to 10, then the length to 15. In the other order the length would be held at the old
    // width of 30 and stay there.
    for (int column = MiningWidth; column <= VerticalAdvance; ++column)
        setValue(column, target, getValue(column, source));
    setSurface(RestrictMining, target, getSurfaceId(RestrictMining, source));
    setSurface(ForceMining, target, getSurfaceId(ForceMining, source));
}

// In these slots `interval` is the table row. They only reorder the arguments; the checks are in
// setValue and setSurface.
void ConstraintsOperational::setMinWidthMining(double val, int interval) { setValue(MiningWidth, interval, val); }
void ConstraintsOperational::setMinLengthMining(double val, int interval) { setValue(MiningLength, interval, val); }
void ConstraintsOperational::setMinWidthBottom(double val, int interval) { setValue(BottomWidth, interval, val); }
void ConstraintsOperational::setVraMaximum(double val, int interval) { setValue(VerticalAdvance, interval, val); }
void ConstraintsOperational::setForceMining(Id val, int interval) { setSurface(ForceMining, interval, val); }
void ConstraintsOperational::setRestrictMining(Id val, int interval) { setSurface(RestrictMining, interval, val); }
void ConstraintsOperational::setModelFile(SharedModel) {}
