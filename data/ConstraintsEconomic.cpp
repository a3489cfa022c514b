/*
 * Assigns an economic field to each destination per period range and model, and checks that no two
 * destinations share one. A write enters at setValue(), which turns exceptions into warnings, and
 * runs in change(), which skips unchanged values, refuses when there are results, stores, and then
 * has the scenario update its economics. Validity depends on the other destinations' cells too, so
 * a change in one can alter another; recheckValue() lets a caller catch that.
 */
#include "data/ConstraintsEconomic.h"

#include "common/MessageBar.h"
#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "data/PeriodRows.h"
#include "data/ScenarioData.h"
#include "data/ScenarioWrapper.h"

#include <QCollator>
#include <QDebug>

#include <algorithm>

using oldb::Id;

namespace {

const QString kHelpKey = QStringLiteral("economic");
const QString kFailureTitle = QStringLiteral("Error update economic values");

}  // namespace

ConstraintsEconomic::ConstraintsEconomic(ScenarioData* scenario)
    : scenario_(scenario), wrapper_(scenario->getScenarioWrapper())
{
}

Id ConstraintsEconomic::getValueVariable(int row, Id destinationId, Id modelId)
{
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    if (!rows.contains(row))
        return 0;
    const oldb::PeriodEconomicKey key{rows.from(row), destinationId, modelId};
    // Asked in this order so that a cell without a record reads as 0.
    return wrapper_->hasEconomic(key) ? wrapper_->getEconomicId(key) : Id(0);
}

Qt::ItemFlags ConstraintsEconomic::flags(int, Id, Id, bool guarded) const
{
    const Qt::ItemFlags readOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // An edit guard keeps the cell editable even with results; change() still refuses a different
    // field then.
    return guarded || !scenario_->hasResult() ? readOnly | Qt::ItemIsEditable : readOnly;
}

// Valid means the cell has a record and no other destination holds the same field for that period
// and model. With destinations 1 and 2 both on field 7, both cells are invalid; moving 2 to an
// otherwise unused field 8 makes both valid.
bool ConstraintsEconomic::isValueValid(int row, Id destinationId, Id modelId)
{
    const PeriodRows rows = PeriodRows::read(*wrapper_);
    if (!rows.contains(row))
        return false;
    const oldb::Period from = rows.from(row);
    if (!wrapper_->hasEconomic({from, destinationId, modelId}))
        return false;
    // The rows are read once: the tooltip and the chain ask this for every cell.
    const Id own = wrapper_->getEconomicId({from, destinationId, modelId});
    for (Id other : wrapper_->getDestinationIds()) {
        // Destinations without a record for this period are passed over and cannot clash.
        if (other != destinationId && wrapper_->hasEconomic({from, other, modelId}) &&
            wrapper_->getEconomicId({from, other, modelId}) == own)
            return false;
    }
    return true;
}

QList<QPair<Id, QString>> ConstraintsEconomic::getVariableNames(Id modelId)
{
    // Id 0 stands for the scenario's own model.
    if (modelId == 0)
        modelId = scenario_->getModelId();
    QList<QPair<Id, QString>> names;
    if (!wrapper_->hasModel(modelId))
        return names;
    const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    // The ids come from the scenario and the names from the model file, so the list stays empty
    // when either is absent.
    if (!model)
        return names;
    for (Id id : wrapper_->getVariableIdsByType(modelId, oldb::VariableType::ECONOMIC))
        names.append({id, model->getVariableName(id)});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, which puts "Field 2" ahead of "Field 10".
    collator.setNumericMode(true);
    std::stable_sort(names.begin(), names.end(), [&](const QPair<Id, QString>& a, const QPair<Id, QString>& b) {
        const int order = collator.compare(a.second, b.second);
        // Names the collator holds equal, such as "Grade" and "GRADE", fall back to their ids, so
        // their order does not depend on how the database lists them.
        return order != 0 ? order < 0 : a.first < b.first;
    });
    return names;
}

QString ConstraintsEconomic::getValueName(int row, Id destinationId, Id modelId)
{
    const QSharedPointer<ModelFileWrapper> model = scenario_->getModel(modelId);
    const Id variableId = getValueVariable(row, destinationId, modelId);
    // A stored id may name a field that the model or the scenario lacks; it then shows as empty.
    if (!model || isInvalidId(variableId) || !model->hasVariable(variableId) ||
        !wrapper_->hasVariable(modelId, variableId))
        return QString();
    return model->getVariableName(variableId);
}

QString ConstraintsEconomic::getToolTip(int row, Id destinationId, Id modelId)
{
    // The invalid text covers both causes, a cell without a record and a field shared with another
    // destination.
    return MessageBar::instance()->textFor(
        kHelpKey, isValueValid(row, destinationId, modelId) ? QStringLiteral("economic")
                                                            : QStringLiteral("invalidEconomic"));
}

void ConstraintsEconomic::setValue(int row, Id destinationId, Id modelId, Id variableId)
{
    // The handlers run from specific to general: the database's exception comes first so that its
    // code reaches the user, as in "message Code[12]", and the last one takes whatever is left.
    try {
        change(row, destinationId, modelId, variableId);
    } catch (const oldb::IException& e) {
        const QString text = QString::fromStdString(e.message()) + QStringLiteral(" Code[%1]").arg(e.code());
        qDebug().noquote() << "Error to get periods: " + text;
        emit scenario_->callWarning(kFailureTitle, text);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error to get periods: " + QString::fromUtf8(e.what());
        emit scenario_->callWarning(kFailureTitle, QString::fromUtf8(e.what()));
    } catch (...) {
        qDebug() << "erro ao setar valor economico";
        emit scenario_->callWarning(kFailureTitle, QStringLiteral("unknown error."));
    }
}

void ConstraintsEconomic::change(int row, Id destinationId, Id modelId, Id variableId)
{
    PeriodRows rows = PeriodRows::read(*wrapper_);
    if (!rows.contains(row))
        return;
    // Tested before the results check, so picking the current field again raises no warning.
    if (wrapper_->getEconomicId({rows.from(row), destinationId, modelId}) == variableId)
        return;
    if (scenario_->hasResult()) {
        emit scenario_->callWarning(QStringLiteral("Scenario has results"),
                                    QStringLiteral("Economic values cannot be changed while this scenario has results."));
        return;
    }
    // The rows are filled again here, and the key below is built from these, not from the first
    // read.
    if (!PeriodRows::readForWriting(wrapper_, scenario_->getRanges().data(), row, &rows))
        return;
    // A failed write leaves the scenario unmarked and its economics not updated.
    if (!wrapper_->updateEconomicValues({rows.from(row), destinationId, modelId}, variableId))
        return;
    scenario_->editedValues();
    scenario_->updatedEconomics(true);
}

void ConstraintsEconomic::recheckValue(int row, Id destinationId, Id modelId, bool expected)
{
    // `expected` is the validity the caller assumes. The update runs only when the cell now
    // differs, for instance when another destination has taken the same field, so a recheck that
    // finds no difference triggers nothing.
    if (isValueValid(row, destinationId, modelId) != expected)
        scenario_->updatedEconomics(true);
}
