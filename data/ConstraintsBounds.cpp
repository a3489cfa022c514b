/*
 * Reads, checks and changes bounds in tables whose cells are addressed by row, route, model and
 * field. A read turns the row into a record key and asks the derived class's storedBound(), while
 * a row outside the table answers an infinity. A write passes through setBound() to change(),
 * which calls back with the key to store and then hands the table's new validity to the scenario.
 * The functions ending in "At" take rows already read, so a check over many cells need not read
 * them again.
 */
#include "data/ConstraintsBounds.h"

#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

#include <limits>

using oldb::Id;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

ConstraintsBounds::ConstraintsBounds(ScenarioData* scenario, oldb::VariableType type, QString helpKey,
                                     QStringList kindFields, QString refusal, Revalidate revalidate)
    : scenario_(scenario),
      wrapper_(scenario->getScenarioWrapper()),
      type_(type),
      helpKey_(std::move(helpKey)),
      kindFields_(std::move(kindFields)),
      refusal_(std::move(refusal)),
      revalidate_(revalidate)
{
}

ConstraintsBounds::~ConstraintsBounds() = default;

ConstraintsBounds::Key ConstraintsBounds::keyOf(const PeriodRows& rows, int row, int routeType, Id routeId,
                                                Id modelId, Id variableId)
{
    // Records are keyed by the start of the row's period, not by the row number. The row is not
    // checked here, so callers go through contains() or readForWriting() first.
    return Key{rows.from(row), routeType == 0 ? oldb::RouteType::DESTINATION : oldb::RouteType::GROUP, routeId,
               modelId, variableId};
}

Qt::ItemFlags ConstraintsBounds::flags(int, bool guarded) const
{
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The flags add up as 1 + 32 = 33, and 2 more for editable makes 35. A guarded cell stays
    // editable with results, but change() still refuses to store.
    return guarded || !scenario_->hasResult() ? readOnly | Qt::ItemIsEditable : readOnly;
}

std::vector<Id> ConstraintsBounds::getVariables(Id modelId)
{
    return wrapper_->hasModel(modelId) ? wrapper_->getVariableIdsByType(modelId, type_) : std::vector<Id>{};
}

bool ConstraintsBounds::isVariableValid(Id modelId, Id variableId)
{
    const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    // The order of the tests matters: the pointer is checked before it is used, and the column
    // count is asked only for a field that both the model and the scenario hold.
    return model && !isInvalidId(variableId) && model->hasVariable(variableId) &&
           wrapper_->hasVariable(modelId, variableId) && model->getColumnCount(variableId) > 1;
}

double ConstraintsBounds::minimumAt(const PeriodRows& rows, int row, int routeType, Id routeId, Id modelId,
                                    Id variableId, bool simulations)
{
    // Together with the plus infinity of maximumAt(), this makes a row outside the table a valid
    // range.
    if (!rows.contains(row))
        return -kInf;
    return storedBound(keyOf(rows, row, routeType, routeId, modelId, variableId), true, simulations);
}

double ConstraintsBounds::maximumAt(const PeriodRows& rows, int row, int routeType, Id routeId, Id modelId,
                                    Id variableId, bool simulations)
{
    if (!rows.contains(row))
        return kInf;
    return storedBound(keyOf(rows, row, routeType, routeId, modelId, variableId), false, simulations);
}

double ConstraintsBounds::getMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return minimumAt(PeriodRows::read(*wrapper_), row, routeType, routeId, modelId, variableId, simulations);
}

double ConstraintsBounds::getMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return maximumAt(PeriodRows::read(*wrapper_), row, routeType, routeId, modelId, variableId, simulations);
}

bool ConstraintsBounds::isRangeValidAt(const PeriodRows& rows, int row, int routeType, Id routeId, Id modelId,
                                       Id variableId, bool simulations)
{
    // Equal bounds pass, so 5 to 5 is valid and 5 to 4 is not. Both calls are virtual, so a
    // derived class that answers other bounds is judged by those.
    return minimumAt(rows, row, routeType, routeId, modelId, variableId, simulations) <=
           maximumAt(rows, row, routeType, routeId, modelId, variableId, simulations);
}

bool ConstraintsBounds::isRangeValid(int row, int routeType, Id routeId, Id modelId, Id variableId,
                                     bool simulations)
{
    return isRangeValidAt(PeriodRows::read(*wrapper_), row, routeType, routeId, modelId, variableId, simulations);
}

bool ConstraintsBounds::isTableValid()
{
    // The rows are read once: the chain asks this for every section it passes.
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    // A table without ranges counts as invalid, although it has no cell with crossed bounds.
    if (rows.count() == 0)
        return false;
    // The numbers 0 and 1 are the route types keyOf() turns into destination and group.
    std::vector<std::pair<int, Id>> routes;
    for (Id destination : wrapper_->getDestinationIds())
        routes.emplace_back(0, destination);
    for (Id group : wrapper_->getGroupIds())
        routes.emplace_back(1, group);
    // The work grows with every factor: 3 fields, 4 rows and 5 routes, each plain and simulated,
    // make 120 checks. The first bad cell ends the search.
    for (Id modelId : wrapper_->getModelIds())
        for (Id variableId : getVariables(modelId))
            for (int row = 0; row < rows.count(); ++row)
                for (const auto& [routeType, routeId] : routes)
                    for (bool simulations : {false, true})
                        if (!isRangeValidAt(rows, row, routeType, routeId, modelId, variableId, simulations))
                            return false;
    return true;
}

QString ConstraintsBounds::getToolTip(int row, int routeType, Id routeId, Id modelId, Id variableId, int kind,
                                      bool simulations)
{
    MessageBar* bar = MessageBar::instance();
    // Only the pair asked for is checked, so a plain cell keeps its normal help while the
    // simulated bounds beside it are crossed.
    if (!isRangeValid(row, routeType, routeId, modelId, variableId, simulations))
        return bar->textFor(helpKey_, QStringLiteral("invalid"));
    // value() returns an empty string for a kind outside the list, so such a kind gets no tip
    // instead of an out-of-range access.
    const QString field = kindFields_.value(kind);
    if (field.isEmpty())
        return QString();
    try {
        const std::string name = wrapper_->getModel(modelId)->getVariable(variableId)->getInfo().name;
        return bar->textFor(helpKey_, field).arg(QString::fromUtf8(name.data(), int(name.size())));
    } catch (...) {
        return QString();  // a field the model lacks has no help
    }
}

void ConstraintsBounds::setMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                   double value)
{
    setBound(row, routeType, routeId, modelId, variableId, simulations, true, value);
}

void ConstraintsBounds::setMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                   double value)
{
    setBound(row, routeType, routeId, modelId, variableId, simulations, false, value);
}

void ConstraintsBounds::setBound(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                 bool minimum, double value)
{
    // The comparison comes before the results check in change(), so setting the value a cell
    // already has gives no warning. Clearing a cell without a limit ends here too, since equal
    // infinities compare equal.
    const double current = minimum ? getMinimum(row, routeType, routeId, modelId, variableId, simulations)
                                   : getMaximum(row, routeType, routeId, modelId, variableId, simulations);
    // A NaN on either side is a change.
    if (current == value)
        return;
    // Capturing by reference works because change() calls the function before it returns and does
    // not keep it.
    change(row, routeType, routeId, modelId, variableId,
           [&](const Key& key) { return storeBound(key, minimum, simulations, value); });
}

void ConstraintsBounds::change(int row, int routeType, Id routeId, Id modelId, Id variableId,
                               const std::function<bool(const Key&)>& store)
{
    // Refused before anything is written, including a first range.
    if (scenario_->hasResult()) {
        emit scenario_->callWarning(QStringLiteral("Scenario has results"), refusal_);
        return;
    }
    PeriodRows rows;
    // readForWriting() has to run first, because it fills the rows the key is built from. If
    // either step fails, the scenario is neither marked edited nor revalidated.
    if (!PeriodRows::readForWriting(wrapper_, scenario_->getRanges().data(), row, &rows) ||
        !store(keyOf(rows, row, routeType, routeId, modelId, variableId)))
        return;
    // Reached only after a successful store. The validity passed on is that of the whole table,
    // read afresh, so it takes in the value just written.
    scenario_->editedValues();
    (scenario_->*revalidate_)(isTableValid(), false);
}
