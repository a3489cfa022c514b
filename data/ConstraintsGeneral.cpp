/*
 * Moves the texts of the general and economics forms into a scenario and back. An edit reads the
 * whole stored record, changes only the members it concerns and writes the record back, so the
 * other settings survive. Density and slope share the same private methods, told apart by a table
 * of member pointers. Configuration writes pass through updateConfiguration and economic writes
 * through writeEconomics, and these two refuse when the scenario has results. hasEdited goes out
 * only after a successful write. The object itself remembers just the model id and the stockpile
 * check, which is never written to the scenario.
 */
#include "data/ConstraintsGeneral.h"

#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/ScenarioWrapper.h"

#include <QDebug>

#include <cmath>
#include <limits>

using oldb::ConfigurationSettings;
using oldb::EconomicSettings;
using oldb::Id;

namespace {

const QString kGeneralRefusal = QStringLiteral("General settings cannot be changed while this scenario has results.");
const QString kEconomicRefusal =
    QStringLiteral("Economic settings cannot be changed while this scenario has results.");

// Changes of the rate (a fraction) and of the costs below this are typing noise.
constexpr double kEconomicThreshold = 1e-7;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// Compares exactly, unlike the thresholds of typed defaults: it answers whether a write would
// alter the record at all, so 2.5 and 2.50001 count as different.
bool sameConfiguration(const ConfigurationSettings& a, const ConfigurationSettings& b)
{
    return a.densityValue == b.densityValue && a.densityVariableId == b.densityVariableId &&
           a.slopeValue == b.slopeValue && a.slopeVariableId == b.slopeVariableId;
}

void setDefaultTooltips(std::initializer_list<const char*> keys)
{
    MessageBar* bar = MessageBar::instance();
    for (const char* key : keys)
        bar->setTooltipVariant(QString::fromLatin1(key), QStringLiteral("default"));
}

}  // namespace

const ConstraintsGeneral::Field& ConstraintsGeneral::fieldOf(Kind kind)
{
    static const Field density{oldb::VariableType::DENSITY,
                               &ConfigurationSettings::densityVariableId,
                               &ConfigurationSettings::densityValue,
                               1e-4,
                               "Error update density default:",
                               "Error update density field:",
                               "Error update density settings:"};
    // The slope reacts to smaller changes than the density.
    static const Field slope{oldb::VariableType::SLOPE,
                             &ConfigurationSettings::slopeVariableId,
                             &ConfigurationSettings::slopeValue,
                             1e-5,
                             "Error update slope default:",
                             "Error update slope field:",
                             "Error update slope settings:"};
    return kind == Kind::Density ? density : slope;
}

ConstraintsGeneral::ConstraintsGeneral(QObject* parent, QSharedPointer<ScenarioWrapper> scenario)
    : QObject(parent), scenario_(std::move(scenario))
{
    // Gives the stockpile check its first value from the stored costs. It reads only the economic
    // record, so the model is still not looked up here.
    changeSetupMode();
    emit statusChanged(true);
}

Id ConstraintsGeneral::modelId()
{
    // 0 means "not found yet": while the scenario has no model the lookup is repeated on every
    // call, and once an id is found it is kept for the life of this object.
    if (modelId_ == 0) {
        const std::vector<Id> ids = scenario_->getModelIds();
        if (!ids.empty())
            modelId_ = ids.front();
    }
    return modelId_;
}

// Callers must test the result before using `settings`: without a model it is left untouched, and
// after a failed read it holds whatever the wrapper returned.
bool ConstraintsGeneral::readConfiguration(ConfigurationSettings* settings)
{
    const Id model = modelId();
    if (model == 0)
        return false;
    bool ok = false;
    *settings = scenario_->getConfiguration(model, &ok);
    return ok;
}

// ---------------------------------------------------------------- density and slope

QString ConstraintsGeneral::defaultText(Kind kind)
{
    ConfigurationSettings settings;
    return readConfiguration(&settings) ? numberText(settings.*fieldOf(kind).value) : QString();
}

bool ConstraintsGeneral::isDefaultValid(Kind kind, double upper)
{
    ConfigurationSettings settings;
    if (!readConfiguration(&settings))
        return false;
    const double value = settings.*fieldOf(kind).value;
    // Zero, negative values and NaN all fail the first comparison, while the upper limit itself
    // still passes.
    return value > 0.0 && value <= upper;
}

QString ConstraintsGeneral::getDensityDefault() { return defaultText(Kind::Density); }
QString ConstraintsGeneral::getSlopeDefault() { return defaultText(Kind::Slope); }
bool ConstraintsGeneral::isDensityDefaultValid() { return isDefaultValid(Kind::Density, 10.0); }
bool ConstraintsGeneral::isSlopeDefaultValid() { return isDefaultValid(Kind::Slope, 90.0); }

// An exception and a field the model lacks both end in the empty text, so callers cannot tell them
// apart and treat both as "no such field".
QString ConstraintsGeneral::variableName(Id variable)
{
    // Silent, as the wrapper's own variable lookups are.
    try {
        std::shared_ptr<oldb::IModel> model = scenario_->getModel(modelId());
        if (model && model->hasVariable(variable))
            return fromUtf8(model->getVariable(variable)->getInfo().name);
    } catch (...) {
    }
    return QString();
}

QString ConstraintsGeneral::fieldName(Kind kind)
{
    ConfigurationSettings settings;
    if (!readConfiguration(&settings))
        return QString();
    const Id variable = settings.*fieldOf(kind).variableId;
    const QString name = variableName(variable);
    // The model may still know a field that the scenario no longer has, so a name alone is not
    // enough and the scenario is asked as well.
    if (!isInvalidId(variable) && !name.isEmpty() && scenario_->hasVariable(modelId(), variable))
        return name;
    return StaticValues::NONE;
}

QString ConstraintsGeneral::getDensityField() { return fieldName(Kind::Density); }
QString ConstraintsGeneral::getSlopeField() { return fieldName(Kind::Slope); }

QStringList ConstraintsGeneral::fieldNames(Kind kind)
{
    QStringList names;
    for (Id id : scenario_->getVariableIdsByType(modelId(), fieldOf(kind).type))
        names << variableName(id);
    names << StaticValues::NONE;
    return names;
}

QStringList ConstraintsGeneral::getDensityFields() { return fieldNames(Kind::Density); }
QStringList ConstraintsGeneral::getSlopeFields() { return fieldNames(Kind::Slope); }

Id ConstraintsGeneral::fieldIdByName(Kind kind, const QString& name)
{
    for (Id id : scenario_->getVariableIdsByType(modelId(), fieldOf(kind).type))
        if (variableName(id) == name)
            return id;
    return 0;
}

bool ConstraintsGeneral::updateConfiguration(const ConfigurationSettings& settings, const QString& title)
{
    const Id model = modelId();
    if (model == 0)
        return false;
    // Checked here rather than in the edit methods, so that public callers meet the same refusal.
    // Edits that change nothing must be filtered out before this point, or they would raise the
    // warning too.
    if (scenario_->hasResult()) {
        qDebug().noquote() << title << "scenario already has result";
        emit warningText(kGeneralRefusal);
        return false;
    }
    return scenario_->updateConfiguration(model, settings);
}

void ConstraintsGeneral::changeDefault(Kind kind, const QString& text)
{
    const Field& field = fieldOf(kind);
    ConfigurationSettings settings;
    if (!readConfiguration(&settings))
        return;
    // A text that is no number counts as 0. With 2.5 stored, that writes 0, which isDefaultValid
    // then reports as invalid.
    const double number = readNumber(text).value_or(0.0);
    // Comes before the write so that a form which sets its own text again neither writes nor
    // triggers the refusal.
    if (std::abs(settings.*field.value - number) <= field.threshold)
        return;
    settings.*field.value = number;
    if (!updateConfiguration(settings, QString::fromLatin1(field.defaultTitle)))
        return;
    emit statusChanged(true);
    emit hasEdited();
}

void ConstraintsGeneral::densityDefault_textChanged(const QString& text) { changeDefault(Kind::Density, text); }
void ConstraintsGeneral::slopeDefault_textChanged(const QString& text) { changeDefault(Kind::Slope, text); }

void ConstraintsGeneral::changeField(Kind kind, const QString& name)
{
    const Field& field = fieldOf(kind);
    ConfigurationSettings current;
    if (!readConfiguration(&current))
        return;
    ConfigurationSettings next = current;
    if (name == StaticValues::NONE) {
        // Stored even when no field was chosen: the scenario then keeps its own set-up
        // instead of following the project's.
        next.*field.variableId = 0;
    } else {
        // With no field chosen the current name is the empty text, so an empty `name` returns here
        // as unchanged instead of being looked up and written.
        const Id currentId = current.*field.variableId;
        if ((currentId != 0 ? variableName(currentId) : QString()) == name)
            return;
        next.*field.variableId = fieldIdByName(kind, name);
    }
    if (sameConfiguration(current, next) && scenario_->hasResult())
        return;
    if (!updateConfiguration(next, QString::fromLatin1(field.fieldTitle)))
        return;
    emit statusChanged(true);
    emit hasEdited();
}

void ConstraintsGeneral::densityField_currentIndexChanged(const QString& name) { changeField(Kind::Density, name); }
void ConstraintsGeneral::slopeField_currentIndexChanged(const QString& name) { changeField(Kind::Slope, name); }

void ConstraintsGeneral::updateSettings(Kind kind, const QString& name, const QString& defaultValue)
{
    const Field& field = fieldOf(kind);
    // Must be worked out before the write, because both getters read the stored scenario. It
    // compares shown texts, not numbers: against a stored 2.5, shown as "2.5", the text "2.50"
    // counts as a change.
    const bool changed = fieldName(kind) != name || defaultText(kind) != defaultValue;
    ConfigurationSettings current;
    if (!readConfiguration(&current))
        return;
    ConfigurationSettings next = current;
    next.*field.variableId = fieldIdByName(kind, name);
    next.*field.value = readNumber(defaultValue).value_or(0.0);
    if (sameConfiguration(current, next) && scenario_->hasResult())
        return;
    if (!updateConfiguration(next, QString::fromLatin1(field.settingsTitle)))
        return;
    // Taking over the values already stored is not an edit, but the validity is still announced
    // once the record has been written.
    if (changed)
        emit hasEdited();
    emit statusChanged(true);
}

void ConstraintsGeneral::updateDensitySettings(const QString& name, const QString& defaultValue)
{
    updateSettings(Kind::Density, name, defaultValue);
}

void ConstraintsGeneral::updateSlopeSettings(const QString& name, const QString& defaultValue)
{
    updateSettings(Kind::Slope, name, defaultValue);
}

// ---------------------------------------------------------------- economics

QString ConstraintsGeneral::getDiscountRate()
{
    bool ok = false;
    const double rate = scenario_->getEconomicSettings(&ok).discountRate;
    // The stored rate is a fraction, so 0.08 is shown as "8". The unset marker has to be caught
    // before the conversion, or the form would show an infinity as text.
    if (!ok || rate == -std::numeric_limits<double>::infinity())
        return QString();
    return numberText(100.0 * rate);
}

QString ConstraintsGeneral::getMiningCost()
{
    bool ok = false;
    const double cost = scenario_->getEconomicSettings(&ok).miningCost;
    return ok ? doubleToText(cost) : QString();
}

QString ConstraintsGeneral::getRehandlingCost()
{
    bool ok = false;
    const double cost = scenario_->getEconomicSettings(&ok).rehandlingStock;
    return ok ? doubleToText(cost) : QString();
}

bool ConstraintsGeneral::isMiningCostValid()
{
    bool ok = false;
    const double cost = scenario_->getEconomicSettings(&ok).miningCost;
    return ok && cost >= 0.0;
}

bool ConstraintsGeneral::isRehandlingCostValid()
{
    bool ok = false;
    const double cost = scenario_->getEconomicSettings(&ok).rehandlingStock;
    return ok && cost >= 0.0;
}

bool ConstraintsGeneral::isStockPileGroupChecked() const
{
    return stockPileGroupChecked_;
}

// The counterpart of updateConfiguration for the economic record, with its own refusal text.
// Callers have already dropped changes within the threshold.
bool ConstraintsGeneral::writeEconomics(const EconomicSettings& settings)
{
    if (scenario_->hasResult()) {
        emit warningText(kEconomicRefusal);
        return false;
    }
    return scenario_->updateEconomics(settings);
}

void ConstraintsGeneral::discountRate_textChanged(const QString& text)
{
    bool ok = false;
    EconomicSettings settings = scenario_->getEconomicSettings(&ok);
    if (!ok)
        return;
    // The text "8" becomes 0.08, and the threshold applies to that fraction: going from 8 to
    // 8.000005 percent is a step of 5e-8 and is ignored. An unset rate, minus infinity, is
    // infinitely far from any finite one, so the first entry always gets through.
    const double rate = readNumber(text).value_or(0.0) / 100.0;
    if (std::abs(settings.discountRate - rate) <= kEconomicThreshold)
        return;
    settings.discountRate = rate;
    if (!writeEconomics(settings))
        return;
    // No statusChanged here, unlike for the costs: this class has no validity check for the rate.
    emit hasEdited();
}

// `cost` selects the member to edit, so both costs share the same threshold, refusal and signals.
void ConstraintsGeneral::changeCost(double EconomicSettings::*cost, const QString& text)
{
    bool ok = false;
    EconomicSettings settings = scenario_->getEconomicSettings(&ok);
    if (!ok)
        return;
    const double value = readNumber(text).value_or(0.0);
    if (std::abs(settings.*cost - value) <= kEconomicThreshold)
        return;
    settings.*cost = value;
    if (!writeEconomics(settings))
        return;
    emit hasEdited();
    emit statusChanged(true);
}

void ConstraintsGeneral::miningCost_textChanged(const QString& text)
{
    changeCost(&EconomicSettings::miningCost, text);
}

void ConstraintsGeneral::rehandlingStock_textChanged(const QString& text)
{
    changeCost(&EconomicSettings::rehandlingStock, text);
}

void ConstraintsGeneral::stockPileGroup_toggled(bool checked)
{
    if (scenario_->hasResult()) {
        // A toggle back to the remembered state, such as a form resetting its box after a refusal,
        // passes without a second warning.
        if (checked != stockPileGroupChecked_)
            emit warningText(kEconomicRefusal);
        return;
    }
    // Held only in this object and therefore no hasEdited. The next changeSetupMode replaces it
    // with the state derived from the costs.
    stockPileGroupChecked_ = checked;
    emit statusChanged(true);
}

// ---------------------------------------------------------------- set-up

void ConstraintsGeneral::changeSetupMode()
{
    emit statusChanged(true);
    // Keys ending in "Label" have no entry of their own; the catalog leaves them be.
    setDefaultTooltips({"densityDefault", "densityDefaultLabel", "densityField", "densityFieldLabel", "slopeDefault",
                        "slopeDefaultLabel", "slopeField", "slopeFieldLabel", "stockPileGroup", "miningCost",
                        "miningCostLabel", "rehandlingStock", "rehandlingStockLabel"});
    const EconomicSettings settings = scenario_->getEconomicSettings();
    // Stricter than the validity checks, which accept 0: a mining cost of 2 with a rehandling cost
    // of 0 is valid but leaves the group unchecked.
    stockPileGroupChecked_ = settings.miningCost > 0.0 && settings.rehandlingStock > 0.0;
    setDefaultTooltips({"discountRate", "discountRateLabel"});
    // The emission at the top still found the old stockpile state; this one lets listeners read
    // the new one.
    emit statusChanged(true);
}

// Only passes the news on. Settings are read afresh on each call, so nothing needs dropping, and
// the remembered model id stays as it is.
void ConstraintsGeneral::reloadedModel()
{
    emit updatedModel();
}
