// The scenario state's forwarders to the back-ends of its parameter tables: each
// passes its arguments on, and answers the neutral value before the back-ends exist.

#include "data/ScenarioData.h"

#include "data/ConstraintsAverage.h"
#include "data/ConstraintsEconomic.h"
#include "data/ConstraintsOperational.h"
#include "data/ConstraintsProduction.h"
#include "data/ConstraintsSum.h"

#include <limits>

using oldb::Id;

namespace {

// Callers reach the parameter tables through ScenarioData without holding a back-end or testing
// whether one exists yet. Calls take one of two routes: what the average and sum tables share goes
// through free functions on a ConstraintsBounds pointer, and what belongs to one table goes
// through the forward templates, which run a lambda on the back-end. The neutral answer fits the
// question: an infinite bound, false for validity, empty text or list, and no action for a setter.
// Nothing is cached here, so a call sees the back-end held at that moment. The geometric and
// operational checks loop over the back-ends themselves.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Result is deduced from the neutral argument alone, and the lambda's answer is converted to it.
// The neutral value must therefore carry the full return type: with a plain 0 in place of Id(0),
// an id would pass through int on its way back. The pointer is const but the object behind it is
// not, which lets const methods such as economicFlags use a mutable back-end.
template <class Backend, class Result, class Call>
Result forward(const QSharedPointer<Backend>& backend, Result neutral, Call&& call)
{
    return backend ? call(*backend) : neutral;
}

// The overload for setters, chosen by its two arguments against three above. Without a back-end
// the lambda does not run and the value is not kept for later.
template <class Backend, class Call>
void forward(const QSharedPointer<Backend>& backend, Call&& call)
{
    if (backend)
        call(*backend);
}

}  // namespace

// An id without an entry gives a null pointer, and value() does not insert one. Callers have to
// test for null; isUnconstrained creates a temporary back-end in that case.
QSharedPointer<ConstraintsOperational> ScenarioData::getOperational(Id modelId) const
{
    return operationals_.value(modelId);
}

// Separates a missing back-end from invalid data, which isProductionValid cannot do: it answers
// false for both.
bool ScenarioData::isProductionReady() const
{
    return !production_.isNull();
}

// Covers the columns from MiningWidth to VerticalAdvance, so the result depends on the order of
// that enum: a column placed between the two is checked as well, one moved outside is not. Null
// entries are skipped, and with no back-end at all the answer is true.
bool ScenarioData::areGeometricsValid() const
{
    for (const QSharedPointer<ConstraintsOperational>& operational : operationals_) {
        if (!operational)
            continue;
        const int rows = operational->rowCount();
        // A table without rows has to fail here, since the loop below would run zero times and let
        // it pass.
        if (rows == 0)
            return false;
        for (int row = 0; row < rows; ++row)
            for (int column = ConstraintsOperational::MiningWidth; column <= ConstraintsOperational::VerticalAdvance;
                 ++column)
                if (!operational->isValid(column, row))
                    return false;
    }
    return true;
}

// Leaves the verdict to each table instead of walking its cells. True means that no table
// objected, which includes the case that there is none.
bool ScenarioData::areOperationalsValid() const
{
    for (const QSharedPointer<ConstraintsOperational>& operational : operationals_)
        if (operational && !operational->isTableValid())
            return false;
    return true;
}

// ---------------------------------------------------------------- average and sum
// The operations both tables share go to whichever back-end is asked.

namespace {

// Takes the common ConstraintsBounds pointer so that average_ and sum_, which have different
// types, can share one function. An unset shared pointer yields null from data(), and the empty
// flags answered then leave a Qt cell neither enabled nor editable.
Qt::ItemFlags boundsFlags(ConstraintsBounds* b, int row, bool guarded)
{
    return b ? b->flags(row, guarded) : Qt::ItemFlags();
}

// With an empty list, a caller that loops over the variables, as isUnconstrained does, finds no
// bound to check.
std::vector<Id> boundsVariables(ConstraintsBounds* b, Id modelId)
{
    return b ? b->getVariables(modelId) : std::vector<Id>{};
}

bool isBoundsVariableValid(ConstraintsBounds* b, Id modelId, Id variableId)
{
    return b && b->isVariableValid(modelId, variableId);
}

// Row, route type, route, model, variable and simulations together address one range, and the
// functions below take them in the same order. Three ids stand side by side, so arguments in the
// wrong order would still compile.
bool isBoundsRangeValid(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId,
                        bool simulations)
{
    return b && b->isRangeValid(row, routeType, routeId, modelId, variableId, simulations);
}

// Plus infinity stands for no upper limit. isUnconstrained compares with exactly this value, so
// another neutral answer would make a scenario without a back-end look constrained.
double boundsMaximum(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId,
                     bool simulations)
{
    return b ? b->getMaximum(row, routeType, routeId, modelId, variableId, simulations) : kInf;
}

// Minus infinity rather than 0, because 0 would be a real lower limit that excludes negative
// values.
double boundsMinimum(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId,
                     bool simulations)
{
    return b ? b->getMinimum(row, routeType, routeId, modelId, variableId, simulations) : -kInf;
}

QString boundsToolTip(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId, int kind,
                      bool simulations)
{
    return b ? b->getToolTip(row, routeType, routeId, modelId, variableId, kind, simulations) : QString();
}

// The value comes last, right after a bool. The two types convert into each other silently, so a
// swapped pair would compile and set a bound of 0 or 1.
void setBoundsMaximum(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId,
                      bool simulations, double value)
{
    if (b)
        b->setMaximum(row, routeType, routeId, modelId, variableId, simulations, value);
}

// The value is not compared with the maximum at this level; it goes on as given, infinities
// included.
void setBoundsMinimum(ConstraintsBounds* b, int row, int routeType, Id routeId, Id modelId, Id variableId,
                      bool simulations, double value)
{
    if (b)
        b->setMinimum(row, routeType, routeId, modelId, variableId, simulations, value);
}

}  // namespace

Qt::ItemFlags ScenarioData::averageFlags(int row, bool guarded) const
{
    return boundsFlags(average_.data(), row, guarded);
}

Qt::ItemFlags ScenarioData::sumFlags(int row, bool guarded) const
{
    return boundsFlags(sum_.data(), row, guarded);
}

std::vector<Id> ScenarioData::averageVariables(Id modelId)
{
    return boundsVariables(average_.data(), modelId);
}

std::vector<Id> ScenarioData::sumVariables(Id modelId)
{
    return boundsVariables(sum_.data(), modelId);
}

bool ScenarioData::isAverageVariableValid(Id modelId, Id variableId)
{
    return isBoundsVariableValid(average_.data(), modelId, variableId);
}

bool ScenarioData::isSumVariableValid(Id modelId, Id variableId)
{
    return isBoundsVariableValid(sum_.data(), modelId, variableId);
}

bool ScenarioData::isAverageRangeValid(int row, int routeType, Id routeId, Id modelId, Id variableId,
                                       bool simulations)
{
    return isBoundsRangeValid(average_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

bool ScenarioData::isSumRangeValid(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return isBoundsRangeValid(sum_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

// The run driver passes route type 0 with destination ids and 1 with group ids, so a route id has
// meaning only together with its type.
double ScenarioData::averageMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return boundsMaximum(average_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

double ScenarioData::sumMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return boundsMaximum(sum_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

double ScenarioData::averageMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return boundsMinimum(average_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

double ScenarioData::sumMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations)
{
    return boundsMinimum(sum_.data(), row, routeType, routeId, modelId, variableId, simulations);
}

QString ScenarioData::averageToolTip(int row, int routeType, Id routeId, Id modelId, Id variableId, int kind,
                                     bool simulations)
{
    return boundsToolTip(average_.data(), row, routeType, routeId, modelId, variableId, kind, simulations);
}

QString ScenarioData::sumToolTip(int row, int routeType, Id routeId, Id modelId, Id variableId, int kind,
                                 bool simulations)
{
    return boundsToolTip(sum_.data(), row, routeType, routeId, modelId, variableId, kind, simulations);
}

void ScenarioData::setAverageMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                     double value)
{
    setBoundsMaximum(average_.data(), row, routeType, routeId, modelId, variableId, simulations, value);
}

void ScenarioData::setSumMaximum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                 double value)
{
    setBoundsMaximum(sum_.data(), row, routeType, routeId, modelId, variableId, simulations, value);
}

void ScenarioData::setAverageMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                     double value)
{
    setBoundsMinimum(average_.data(), row, routeType, routeId, modelId, variableId, simulations, value);
}

void ScenarioData::setSumMinimum(int row, int routeType, Id routeId, Id modelId, Id variableId, bool simulations,
                                 double value)
{
    setBoundsMinimum(sum_.data(), row, routeType, routeId, modelId, variableId, simulations, value);
}

// ---------------------------------------------------------------- average only

bool ScenarioData::isAverageRecoveryValid(bool excluded, Id destinationId, Id modelId, Id variableId)
{
    // Passes average_ itself, not the shared base pointer, because the lambda needs the
    // ConstraintsAverage type. Capturing by reference is sound since forward runs the lambda
    // before it returns.
    return forward(average_, false, [&](ConstraintsAverage& b) {
        return b.isRecoveryValid(excluded, destinationId, modelId, variableId);
    });
}

Id ScenarioData::averageWeightVariable(int row, int routeType, Id routeId, Id modelId, Id variableId)
{
    // The run driver's isSetId counts 0 as no id, so a missing back-end reads as no weight
    // variable.
    return forward(average_, Id(0), [&](ConstraintsAverage& b) {
        return b.getWeightVariable(row, routeType, routeId, modelId, variableId);
    });
}

QList<QPair<Id, QString>> ScenarioData::averageVariableNames(Id modelId)
{
    return forward(average_, QList<QPair<Id, QString>>(),
                   [&](ConstraintsAverage& b) { return b.getVariableNames(modelId); });
}

QString ScenarioData::averageWeightVariableName(int row, int routeType, Id routeId, Id modelId, Id variableId)
{
    return forward(average_, QString(), [&](ConstraintsAverage& b) {
        return b.getWeightVariableName(row, routeType, routeId, modelId, variableId);
    });
}

void ScenarioData::setAverageWeightVariable(int row, int routeType, Id routeId, Id modelId, Id variableId,
                                            Id weightVariableId)
{
    forward(average_, [&](ConstraintsAverage& b) {
        b.setWeightVariable(row, routeType, routeId, modelId, variableId, weightVariableId);
    });
}

// ---------------------------------------------------------------- economic values

Id ScenarioData::economicValueVariable(int row, Id destinationId, Id modelId)
{
    // Id(0) does two jobs: it is the answer without a back-end and it fixes the template's result
    // type.
    return forward(economic_, Id(0),
                   [&](ConstraintsEconomic& b) { return b.getValueVariable(row, destinationId, modelId); });
}

// Destination and model are part of the question here, unlike in averageFlags and sumFlags, which
// go by row alone.
Qt::ItemFlags ScenarioData::economicFlags(int row, Id destinationId, Id modelId, bool guarded) const
{
    return forward(economic_, Qt::ItemFlags(),
                   [&](ConstraintsEconomic& b) { return b.flags(row, destinationId, modelId, guarded); });
}

bool ScenarioData::isEconomicValueValid(int row, Id destinationId, Id modelId)
{
    return forward(economic_, false,
                   [&](ConstraintsEconomic& b) { return b.isValueValid(row, destinationId, modelId); });
}

QList<QPair<Id, QString>> ScenarioData::economicVariableNames(Id modelId)
{
    return forward(economic_, QList<QPair<Id, QString>>(),
                   [&](ConstraintsEconomic& b) { return b.getVariableNames(modelId); });
}

QString ScenarioData::economicValueName(int row, Id destinationId, Id modelId)
{
    return forward(economic_, QString(),
                   [&](ConstraintsEconomic& b) { return b.getValueName(row, destinationId, modelId); });
}

QString ScenarioData::economicToolTip(int row, Id destinationId, Id modelId)
{
    return forward(economic_, QString(),
                   [&](ConstraintsEconomic& b) { return b.getToolTip(row, destinationId, modelId); });
}

void ScenarioData::setEconomicValue(int row, Id destinationId, Id modelId, Id variableId)
{
    forward(economic_, [&](ConstraintsEconomic& b) { b.setValue(row, destinationId, modelId, variableId); });
}

// Behaves like a setter when there is no back-end: the request is dropped and `expected` goes
// unused.
void ScenarioData::recheckEconomicValue(int row, Id destinationId, Id modelId, bool expected)
{
    forward(economic_, [&](ConstraintsEconomic& b) { b.recheckValue(row, destinationId, modelId, expected); });
}

// ---------------------------------------------------------------- production

bool ScenarioData::isProductionValid() const
{
    // False without a back-end, so a caller that needs valid production data also waits until the
    // table exists.
    return forward(production_, false, [](ConstraintsProduction& b) { return b.isValid(); });
}

Qt::ItemFlags ScenarioData::productionFlags(int row, int routeType, Id routeId, bool guarded) const
{
    return forward(production_, Qt::ItemFlags(),
                   [&](ConstraintsProduction& b) { return b.flags(row, routeType, routeId, guarded); });
}

QString ScenarioData::productionToolTip(int row, bool total, Id destinationId)
{
    return forward(production_, QString(),
                   [&](ConstraintsProduction& b) { return b.getToolTip(row, total, destinationId); });
}

double ScenarioData::productionCapacity(int row, int routeType, Id routeId)
{
    // Minus infinity, not the plus infinity that boundsMaximum answers. It is not finite, so a
    // missing back-end can be told from a real capacity such as 0.
    return forward(production_, -kInf,
                   [&](ConstraintsProduction& b) { return b.getCapacity(row, routeType, routeId); });
}

void ScenarioData::refreshProduction()
{
    forward(production_, [](ConstraintsProduction& b) { b.refresh(); });
}

bool ScenarioData::isProductionComplete()
{
    return forward(production_, false, [](ConstraintsProduction& b) { return b.isComplete(); });
}

void ScenarioData::setProductionCapacity(int row, int routeType, Id routeId, double value)
{
    forward(production_, [&](ConstraintsProduction& b) { b.setCapacity(row, routeType, routeId, value); });
}

// ---------------------------------------------------------------- sum only

QStringList ScenarioData::sumVariableNames(Id modelId)
{
    // Yields names without ids, unlike averageVariableNames, so a caller cannot get from an entry
    // of this list back to its variable.
    return forward(sum_, QStringList(), [&](ConstraintsSum& b) { return b.getVariableNames(modelId); });
}
