/*
 * Holds the density and slope choice of one block model as editable texts, judges them and writes
 * them to the project on request. The constructor loads the model and its configuration and fills
 * the two settings from them; later edits change only these settings. writeConfiguration turns the
 * field names back into ids through a name map and stores the result, provided an editor is
 * active. configuration_ is the last record loaded or written, and reloadFields returns the
 * settings to it.
 */
#include "data/ConstraintsModel.h"

#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "data/FailureText.h"
#include "data/oldbWrapper.h"

#include <optional>

using oldb::Id;

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

}  // namespace

bool ConstraintsModel::isValidDensity(double value)
{
    return value > 0.0 && value <= 10.0;
}

bool ConstraintsModel::isValidSlope(double value)
{
    return value > 0.0 && value < 90.0;
}

ConstraintsModel::ConstraintsModel(QObject* parent, std::shared_ptr<oldb::IProject> project, Id modelId,
                                   oldbWrapper* reporter)
    : QObject(parent), project_(std::move(project)), modelId_(modelId), reporter_(reporter)
{
    // Without a project both settings stay empty and invalid, and model_ stays null, which the
    // later methods check for.
    if (!project_)
        return;
    // If the configuration cannot be read, configuration_ keeps its initial values, density 2.5
    // and slope 45 without fields, and the object remains usable.
    try {
        model_ = project_->getModel(modelId_);
        configuration_ = project_->getConfigurationSettings(modelId_);
    } catch (...) {
        reportFailure(QStringLiteral("Error read model: "));
    }
    // The choice lists are still empty at this point, so only the default text is taken over and
    // the field name is dropped. The field appears when reloadFields runs after the lists have
    // been set.
    if (configuration_.densityVariableId != 0)
        setDensity(variableName(configuration_.densityVariableId), numberText(configuration_.densityValue), true);
    if (configuration_.slopeVariableId != 0)
        setSlope(variableName(configuration_.slopeVariableId), numberText(configuration_.slopeValue), true);
    fillIdsByName();
}

void ConstraintsModel::reportFailure(const QString& title)
{
    // Called only from catch blocks, so the text is fetched first, while the exception is still
    // being handled.
    const QString text = failure::currentText();
    // The guarded pointer turns null when the reporter is destroyed, and failures then go to the
    // warning output.
    if (reporter_)
        reporter_->reportReadFailure(title, text);
    else
        qWarning().noquote() << title + text;
}

QString ConstraintsModel::variableName(Id id)
{
    try {
        if (model_ && model_->hasVariable(id))
            return fromUtf8(model_->getVariable(id)->getInfo().name);
    } catch (...) {
        reportFailure(QStringLiteral("Error read model: "));
    }
    return StaticValues::NONE;
}

void ConstraintsModel::fillIdsByName()
{
    idsByName_.clear();
    if (!model_)
        return;
    try {
        for (Id id : model_->getVariableIds()) {
            const oldb::VariableInfo info = model_->getVariable(id)->getInfo();
            // Both kinds share one map keyed by name, which is why fieldId checks the type again.
            if (info.type == oldb::VariableType::SLOPE || info.type == oldb::VariableType::DENSITY)
                idsByName_.insert(fromUtf8(info.name), id);
        }
    } catch (...) {
        reportFailure(QStringLiteral("Error read model: "));
    }
}

// ---------------------------------------------------------------- getters

QString ConstraintsModel::getDensityDefault() const { return density_.defaultText; }
QString ConstraintsModel::getSlopeDefault() const { return slope_.defaultText; }
QString ConstraintsModel::getDensityField() const
{
    return density_.field.isEmpty() ? StaticValues::NONE : density_.field;
}
QString ConstraintsModel::getSlopeField() const
{
    return slope_.field.isEmpty() ? StaticValues::NONE : slope_.field;
}
QStringList ConstraintsModel::getDensityFields() const { return density_.choices; }
QStringList ConstraintsModel::getSlopeFields() const { return slope_.choices; }
bool ConstraintsModel::isDensityDefaultValid() const { return density_.valid; }
bool ConstraintsModel::isSlopeDefaultValid() const { return slope_.valid; }
bool ConstraintsModel::isValid() const { return density_.valid && slope_.valid; }

bool ConstraintsModel::validate()
{
    // Sends the kept texts through the slots again. As the texts are unchanged, no hasEdited
    // follows; statusChanged is emitted only where the validity flips.
    slopeDefault_textChanged(slope_.defaultText);
    densityDefault_textChanged(density_.defaultText);
    return density_.valid && slope_.valid;
}

void ConstraintsModel::setActive(bool active)
{
    active_ = active;
}

void ConstraintsModel::setDensityFields(const QStringList& fields)
{
    density_.choices = fields;
    // Setting the slope list emits nothing, so when both lists change, set the slope list first
    // and listeners will find both up to date.
    emit updateFields();
}

void ConstraintsModel::setSlopeFields(const QStringList& fields)
{
    slope_.choices = fields;
}

// ---------------------------------------------------------------- editing

bool ConstraintsModel::judgeDefault(Setting& setting, const QString& text, bool (*isValid)(double))
{
    bool valid = !text.isEmpty();
    if (valid) {
        // A text that is no number stays valid here; it is simply never written.
        if (const auto number = readNumber(text))
            valid = isValid(*number);
    }
    // Compared before the flag is overwritten. The caller emits statusChanged from the result, so
    // it follows hasEdited, and by then both text and flag are new. For example, density "12"
    // after "2.5" turns valid into invalid and returns true.
    const bool validityChanged = valid != setting.valid;
    setting.valid = valid;
    if (text != setting.defaultText) {
        setting.defaultText = text;
        emit hasEdited();
    }
    return validityChanged;
}

void ConstraintsModel::densityDefault_textChanged(const QString& text)
{
    if (judgeDefault(density_, text, &ConstraintsModel::isValidDensity))
        emit statusChanged();
}

void ConstraintsModel::slopeDefault_textChanged(const QString& text)
{
    if (judgeDefault(slope_, text, &ConstraintsModel::isValidSlope))
        emit statusChanged();
}

void ConstraintsModel::densityField_currentIndexChanged(const QString& name)
{
    if (name == density_.field)
        return;
    density_.field = name;
    // The name is kept even while inactive; only the signals depend on it. Clearing the field is
    // announced in either case.
    if (active_ || name.isEmpty()) {
        emit statusChanged();
        emit hasEdited();
    }
}

void ConstraintsModel::slopeField_currentIndexChanged(const QString& name)
{
    if (name == slope_.field)
        return;
    slope_.field = name;
    // While inactive, clearing the slope field is announced only if a density field is still
    // chosen.
    if (active_ || (name.isEmpty() && getDensityField() != StaticValues::NONE)) {
        emit hasEdited();
        emit statusChanged();
    }
}

bool ConstraintsModel::applyFieldAndDefault(Setting& setting, const QString& name, const QString& defaultText,
                                            bool emitEdits)
{
    bool changed = false;
    const QString shownField = setting.field.isEmpty() ? StaticValues::NONE : setting.field;
    if (shownField != name) {
        changed = true;
        if (emitEdits)
            emit hasEdited();
    }
    if (setting.defaultText != defaultText) {
        changed = true;
        if (emitEdits)
            emit hasEdited();
    }
    const auto number = readNumber(defaultText);
    // A coarse filter, not the validity check: a slope of "95" is kept and later judged invalid,
    // while "400" or a text that is no number becomes empty.
    setting.defaultText = number && *number >= 0.0 && *number <= 360.0 ? defaultText : QString();
    const bool known = !name.isEmpty() && setting.choices.contains(name);
    setting.field = known ? name : QString();
    return changed;
}

void ConstraintsModel::setDensity(const QString& name, const QString& defaultText, bool notify)
{
    // The settings must be applied even when `notify` is false, so that call has to stay on the
    // left of the &&. The slot then only judges the validity again, since it receives the text
    // just stored.
    if (applyFieldAndDefault(density_, name, defaultText, true) && notify)
        densityDefault_textChanged(density_.defaultText);
}

void ConstraintsModel::setSlope(const QString& name, const QString& defaultText, bool notify)
{
    // Passes false so that a change of both field and default gives one hasEdited at the end,
    // where density emits one for each difference.
    if (applyFieldAndDefault(slope_, name, defaultText, false) && notify) {
        slopeDefault_textChanged(slope_.defaultText);
        emit hasEdited();
    }
}

void ConstraintsModel::reloadFields()
{
    // Works from configuration_ without reading it from the project again, so edits not yet
    // written are replaced. A field name survives only if the choice lists already contain it.
    fillIdsByName();
    const QString slopeName =
        configuration_.slopeVariableId != 0 ? variableName(configuration_.slopeVariableId) : StaticValues::NONE;
    setSlope(slopeName, numberText(configuration_.slopeValue), true);
    const QString densityName =
        configuration_.densityVariableId != 0 ? variableName(configuration_.densityVariableId) : StaticValues::NONE;
    setDensity(densityName, numberText(configuration_.densityValue), true);
}

Id ConstraintsModel::fieldId(const QString& name, oldb::VariableType type)
{
    if (name == StaticValues::NONE)
        return 0;
    const Id id = idsByName_.value(name, 0);
    // The map dates from the last reload: a field renamed or removed since then no
    // longer stands for this choice.
    try {
        if (id == 0 || !model_ || !model_->hasVariable(id))
            return 0;
        const oldb::VariableInfo info = model_->getVariable(id)->getInfo();
        return fromUtf8(info.name) == name && info.type == type ? id : 0;
    } catch (...) {
        reportFailure(QStringLiteral("Error read model: "));
        return 0;
    }
}

void ConstraintsModel::writeConfiguration()
{
    if (!active_ || !project_)
        return;
    // Starts from the last record so that an unusable default keeps its stored number: the slope
    // text "90" is outside the range, and a stored 45 stays. Field ids have no such fallback and
    // become 0.
    oldb::ConfigurationSettings next = configuration_;
    next.slopeVariableId = fieldId(getSlopeField(), oldb::VariableType::SLOPE);
    if (const auto slope = readNumber(slope_.defaultText); slope && isValidSlope(*slope))
        next.slopeValue = *slope;
    next.densityVariableId = fieldId(getDensityField(), oldb::VariableType::DENSITY);
    if (const auto density = readNumber(density_.defaultText); density && isValidDensity(*density))
        next.densityValue = *density;
    try {
        project_->setConfigurationSettings(modelId_, next);
        oldb::updateModel(project_, modelId_);
        // Reached only if both calls succeeded; after a failure reloadFields still goes back to
        // the earlier record.
        configuration_ = next;
    } catch (...) {
        reportFailure(QStringLiteral("Error update model: "));
    }
}

void ConstraintsModel::changeSetupMode(int)
{
    MessageBar* bar = MessageBar::instance();
    for (const char* key : {"densityDefault", "densityDefaultLabel", "densityField", "densityFieldLabel",
                            "slopeDefault", "slopeDefaultLabel", "slopeField", "slopeFieldLabel"})
        bar->setTooltipVariant(QString::fromLatin1(key), QStringLiteral("default"));
}
