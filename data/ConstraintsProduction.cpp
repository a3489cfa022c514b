/*
 * Reads and changes the capacity of one route in one period range, and judges whether the
 * capacities entered are enough. Reads end in capacityAt, which asks the wrapper and falls back on
 * a default that depends on the destination's type. setCapacity checks the row, the route, the
 * stored value and the lock in that order before it writes, and then tells the scenario state.
 * Loops over many cells read the rows once and pass them on, so that their cells are judged
 * against the same ranges.
 */
#include "data/ConstraintsProduction.h"

#include "common/MessageBar.h"
#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

#include <QDebug>

#include <cmath>
#include <limits>

using oldb::Id;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const QString kHelpKey = QStringLiteral("tableProduction");

// Zero against any other number is the same split that setCapacity uses to look a route up; the
// two must agree, or a key would name the wrong kind of route.
oldb::RouteType routeOf(int routeType)
{
    return routeType == 0 ? oldb::RouteType::DESTINATION : oldb::RouteType::GROUP;
}

QString help(const char* field)
{
    return MessageBar::instance()->textFor(kHelpKey, QString::fromLatin1(field));
}

}  // namespace

// The wrapper is fetched once, so `scenario` must not be null and must already have its wrapper
// when this object is made.
ConstraintsProduction::ConstraintsProduction(ScenarioData* scenario)
    : scenario_(scenario), wrapper_(scenario->getScenarioWrapper())
{
}

bool ConstraintsProduction::isValid() const
{
    return false;
}

Qt::ItemFlags ConstraintsProduction::flags(int, int, Id, bool guarded) const
{
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return guarded || !scenario_->hasResult() ? readOnly | Qt::ItemIsEditable : readOnly;
}

// An unknown id, a null destination and a failed read of its info all count as "not processing".
bool ConstraintsProduction::isProcess(Id destinationId)
{
    if (!wrapper_->hasDestination(destinationId))
        return false;
    const std::shared_ptr<oldb::IDestination> destination = wrapper_->getDestination(destinationId);
    try {
        return destination && destination->getInfo().type == oldb::DestinationType::PROCESS;
    } catch (...) {
        return false;
    }
}

// Minus infinity fails the `>= 0.0` test in isComplete, so a processing cell that could not be
// read does not count as filled in.
double ConstraintsProduction::defaultCapacity(Id routeId)
{
    // Looked up as a destination whatever the route type.
    return isProcess(routeId) ? -kInf : kInf;
}

bool ConstraintsProduction::readCapacity(oldb::Period from, int routeType, Id routeId, double* value)
{
    // `*value` is assigned even when the read fails, so callers must look at the result before
    // they use it.
    bool ok = false;
    *value = wrapper_->getProduction({from, routeOf(routeType), routeId}, &ok);
    return ok;
}

double ConstraintsProduction::getCapacity(int row, int routeType, Id routeId)
{
    return capacityAt(PeriodRows::read(*wrapper_), row, routeType, routeId);
}

double ConstraintsProduction::capacityAt(const PeriodRows& rows, int row, int routeType, Id routeId)
{
    double value = 0.0;
    if (!rows.contains(row))
        return defaultCapacity(routeId);
    if (!readCapacity(rows.from(row), routeType, routeId, &value)) {
        qDebug() << "error";
        return defaultCapacity(routeId);
    }
    return value;
}

void ConstraintsProduction::setCapacity(int row, int routeType, Id routeId, double value)
{
    PeriodRows rows = PeriodRows::read(*wrapper_);
    if (!rows.contains(row))
        return;
    const bool known = routeType != 0 ? wrapper_->hasGroup(routeId) : wrapper_->hasDestination(routeId);
    if (!known) {
        qDebug() << "Set production error: destinatination not found";
        return;
    }
    double current = 0.0;
    // What cannot be read is not overwritten (the wrapper has reported it).
    if (!readCapacity(rows.from(row), routeType, routeId, &current) || current == value)
        return;
    // Tested after the comparison with the stored value: entering the same capacity again in a
    // locked scenario ends quietly, without a warning.
    if (scenario_->hasResult()) {
        emit scenario_->callWarning(
            QStringLiteral("Scenario has results"),
            QStringLiteral("Production constraints cannot be changed while this scenario has results."));
        return;
    }
    // The order of the two operands matters: readForWriting refills `rows`, and the key of the
    // update is taken from them. If either step fails, the scenario state is not told of a change.
    if (!PeriodRows::readForWriting(wrapper_, scenario_->getRanges().data(), row, &rows) ||
        !wrapper_->updateProduction({rows.from(row), routeOf(routeType), routeId}, value))
        return;
    scenario_->editedValues();
    scenario_->updatedGeneral(true);
}

void ConstraintsProduction::rewrite(int row, int routeType, Id routeId)
{
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    double value = 0.0;
    // Only a capacity that was read is written back: a failed read's default would
    // replace the stored value.
    if (rows.contains(row) && readCapacity(rows.from(row), routeType, routeId, &value))
        setCapacity(row, routeType, routeId, value);
}

void ConstraintsProduction::refresh()
{
    for (int row = 0; row < PeriodRows::read(*wrapper_).count(); ++row) {
        for (Id destination : wrapper_->getDestinationIds())
            rewrite(row, 0, destination);
        for (Id group : wrapper_->getGroupIds())
            rewrite(row, 1, group);
    }
}

bool ConstraintsProduction::isComplete()
{
    // The rows are read once, not once per cell.
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    for (Id destination : wrapper_->getDestinationIds()) {
        if (!isProcess(destination))
            continue;
        // One hit is enough. A capacity of 0 or plus infinity counts, while minus infinity and NaN
        // fail the comparison.
        for (int row = 0; row < rows.count(); ++row)
            if (capacityAt(rows, row, 0, destination) >= 0.0)
                return true;
    }
    return false;
}

QString ConstraintsProduction::getToolTip(int row, bool total, Id destinationId)
{
    if (row < 0)
        return help("withoutRow");
    // The total column belongs to no single destination, so it is answered before `destinationId`
    // is looked up.
    if (total)
        return help("maxAllowTotal");
    const std::shared_ptr<oldb::IDestination> destination = wrapper_->getDestination(destinationId);
    oldb::DestinationInfo info;
    try {
        if (!destination)
            return QString();
        info = destination->getInfo();
    } catch (...) {
        return QString();
    }
    const QString named = help("maxAllowCol").arg(QString::fromUtf8(info.name.data(), int(info.name.size())));
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    const double capacity = capacityAt(rows, row, 0, destinationId);
    // A dump needs no capacity of its own, so just a negative one, minus infinity included,
    // changes its text.
    if (info.type == oldb::DestinationType::DUMP)
        return capacity < 0.0 ? help("lowerBlock") : named;
    // This test and the next leave only NaN for the loop below, since NaN fails both comparisons.
    if (capacity >= 0.0)
        return named;
    if (capacity < 0.0)
        return help("tinyValue");
    // No number: fine as soon as another processing destination of the range has one.
    for (Id other : wrapper_->getDestinationIds())
        if (isProcess(other) && capacityAt(rows, row, 0, other) >= 0.0)
            return named;
    return help("missingTotal");
}
