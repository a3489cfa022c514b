/*
 * Puts one block model behind a Qt object, turning database exceptions into neutral return values
 * for queries and into result records for expression work. Field queries go through variableInfo
 * and grid queries through grid(), which keeps the grid after the first successful read. Changes
 * go to the database first and are then announced by a signal; updatedColumn in turn rebuilds the
 * density and slope choices of the constraints back-end. An expression is evaluated, checked for
 * values that rounding would change, converted if the type stores whole numbers, and only then
 * stored. The model is obtained only when there is a database, so code that has found a model may
 * use the database unchecked.
 */
#include "data/ModelFileWrapper.h"

#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "data/ConstraintsModel.h"
#include "data/FailureText.h"
#include "data/oldbWrapper.h"
#include "oldb/parse/Expression.h"

#include <QRegularExpression>

#include <algorithm>

using oldb::Id;

namespace {

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text)
{
    // The length is passed explicitly, so the conversion does not stop at a zero byte inside the
    // text.
    return QString::fromUtf8(text.data(), int(text.size()));
}

const QString kReadTitle = QStringLiteral("Error read model: ");

}  // namespace

ModelFileWrapper::ModelFileWrapper(QObject* parent, QSharedPointer<oldbWrapper> database, Id modelId)
    : QObject(parent), modelId_(modelId), database_(std::move(database))
{
    if (database_) {
        model_ = database_->getModel(modelId_);
        connect(database_.data(), &oldbWrapper::updateDataBase, this, &ModelFileWrapper::updateOLDB);
    }
    // The back-end is built even without a database, with null pointers in its place, so the
    // methods below can work on it in either case. It receives the database as a raw pointer and
    // therefore takes no share in keeping it alive.
    constraintsModel_ = QSharedPointer<ConstraintsModel>(
        new ConstraintsModel(this, database_ ? database_->project : nullptr, modelId_, database_.data()));
    connect(constraintsModel_.data(), &ConstraintsModel::hasEdited, this, &ModelFileWrapper::updateGeneral);
    updateConstraintsModel();
    constraintsModel_->reloadFields();
    // The density and slope choices follow every field added or removed. A pool job
    // announces its change from its own thread; the lists are rebuilt here, queued.
    connect(this, &ModelFileWrapper::updatedColumn, this, [this] { updateConstraintsModel(); });
}

// Members are released before QObject's destructor deletes the remaining children. If someone
// still holds a pointer from getConstraintsModel at that moment, the back-end outlives this
// wrapper, and it must no longer be a child by then or it would be deleted twice.
ModelFileWrapper::~ModelFileWrapper()
{
    // The back-end is a child for Qt but owned by its shared pointer: take it out of
    // the children before they are deleted.
    if (constraintsModel_)
        constraintsModel_->setParent(nullptr);
}

// Called from catch blocks only: the text comes from the failure being handled, which is why no
// exception is passed in. Without a database to carry the warning, title and text go to the debug
// log.
void ModelFileWrapper::reportFailure(const QString& title)
{
    const QString text = failure::currentText();
    if (database_)
        database_->reportReadFailure(title, text);
    else
        qWarning().noquote() << title + text;
}

// ---------------------------------------------------------------- queries

QString ModelFileWrapper::getProjectPath() const
{
    return database_ ? database_->getProjectPath() : QString();
}

// Falls back to the id given at construction when there is no model or its info cannot be read, so
// callers get a usable id in those cases too.
Id ModelFileWrapper::getModelId()
{
    try {
        return model_ ? model_->getInfo().id : modelId_;
    } catch (...) {
        reportFailure(kReadTitle);
        return modelId_;
    }
}

QString ModelFileWrapper::getName()
{
    try {
        return model_ ? fromUtf8(model_->getInfo().name) : QString();
    } catch (...) {
        reportFailure(kReadTitle);
        return QString();
    }
}

QSharedPointer<ConstraintsModel> ModelFileWrapper::getConstraintsModel() const
{
    return constraintsModel_;
}

// Returns a reference either to the cached grid or to a shared empty one, so the accessors below
// need no null checks. Only a successful read is cached: after a failure the next call tries
// again, and reports again if it fails again.
const oldb::GridInfo& ModelFileWrapper::grid()
{
    static const oldb::GridInfo empty;
    if (grid_)
        return *grid_;
    if (!model_)
        return empty;
    try {
        // The assignment happens only once getInfo has returned, so an exception leaves grid_
        // unset.
        grid_ = model_->getGrid()->getInfo();
        return *grid_;
    } catch (...) {
        reportFailure(kReadTitle);
        return empty;
    }
}

double ModelFileWrapper::getAzimuth() { return grid().azimuth; }
oldb::Vector3d ModelFileWrapper::getSpacings() { return grid().spacings; }
double ModelFileWrapper::getSpacingX() { return grid().spacings.x; }
double ModelFileWrapper::getSpacingY() { return grid().spacings.y; }
double ModelFileWrapper::getSpacingZ() { return grid().spacings.z; }
oldb::Vector3d ModelFileWrapper::getOrigins() { return grid().origins; }
double ModelFileWrapper::getOriginX() { return grid().origins.x; }
double ModelFileWrapper::getOriginY() { return grid().origins.y; }
double ModelFileWrapper::getOriginZ() { return grid().origins.z; }
oldb::Vector3s ModelFileWrapper::getSizes() { return grid().sizes; }
size_t ModelFileWrapper::getSizeX() { return grid().sizes.x; }
size_t ModelFileWrapper::getSizeY() { return grid().sizes.y; }
size_t ModelFileWrapper::getSizeZ() { return grid().sizes.z; }

std::shared_ptr<oldb::IVariable> ModelFileWrapper::getVariable(Id id)
{
    try {
        return model_ ? model_->getVariable(id) : nullptr;
    } catch (...) {
        reportFailure(kReadTitle);
        return nullptr;
    }
}

bool ModelFileWrapper::hasVariable(Id id)
{
    try {
        return model_ && model_->hasVariable(id);
    } catch (...) {
        reportFailure(kReadTitle);
        return false;
    }
}

std::vector<Id> ModelFileWrapper::getVariableIds()
{
    try {
        return model_ ? model_->getVariableIds() : std::vector<Id>{};
    } catch (...) {
        reportFailure(kReadTitle);
        return {};
    }
}

int ModelFileWrapper::getVariableCount()
{
    return int(getVariableIds().size());
}

// The common base of the field queries. An unknown id or a missing model gives nullopt silently,
// while an exception is reported first; callers see the same empty result for both and turn it
// into their own neutral value.
std::optional<oldb::VariableInfo> ModelFileWrapper::variableInfo(Id id)
{
    try {
        // Asking hasVariable first keeps an unknown id an ordinary answer instead of depending on
        // how getVariable treats it.
        if (!model_ || !model_->hasVariable(id))
            return std::nullopt;
        return model_->getVariable(id)->getInfo();
    } catch (...) {
        reportFailure(kReadTitle);
        return std::nullopt;
    }
}

// Reads the info of each field in turn, so the cost grows with the number of fields. A field whose
// info cannot be read is left out of the count.
int ModelFileWrapper::countVariablesOfType(oldb::VariableType type)
{
    int count = 0;
    for (Id id : getVariableIds()) {
        const auto info = variableInfo(id);
        if (info && info->type == type)
            ++count;
    }
    return count;
}

QString ModelFileWrapper::getVariableName(Id id)
{
    const auto info = variableInfo(id);
    return info ? fromUtf8(info->name) : QString();
}

Id ModelFileWrapper::getVariableId(const QString& name)
{
    // The wanted name is converted once and compared as UTF-8 bytes, the form in which the
    // database hands out names, so case and spacing must match exactly.
    const std::string wanted = utf8(name);
    for (Id id : getVariableIds()) {
        const auto info = variableInfo(id);
        if (info && info->name == wanted)
            return id;
    }
    // 0 serves as "no such field", so callers must test for it before using the result as an id.
    return 0;
}

oldb::VariableUnit ModelFileWrapper::getVariableUnit(Id id)
{
    const auto info = variableInfo(id);
    return info ? info->unit : oldb::VariableUnit::UNDEFINED;
}

uint64_t ModelFileWrapper::getColumnCount(Id id)
{
    const auto info = variableInfo(id);
    return info ? info->nColumns : 0;
}

QString ModelFileWrapper::getExpression(Id id)
{
    const auto info = variableInfo(id);
    // Expressions refer to fields by id in the database; the names are put in at each call, so a
    // renamed field shows its current name.
    return info ? replaceIdsByNames(fromUtf8(info->expression)) : QString();
}

QStringList ModelFileWrapper::getVariableNames(oldb::VariableType type)
{
    QStringList names;
    for (Id id : getVariableIds()) {
        const auto info = variableInfo(id);
        if (!info || info->type != type)
            continue;
        const QString name = fromUtf8(info->name);
        // The comparison is exact and case-sensitive: a field called "isvalid" would still be
        // listed.
        if (name != QLatin1String("IsValid"))
            names << name;
    }
    return names;
}

QList<oldb::VariableType> ModelFileWrapper::getVariableTypes()
{
    using T = oldb::VariableType;
    return {T::X,       T::Y,   T::Z,
            T::AVERAGE, T::DENSITY, T::ECONOMIC,
            T::RECOVERY, T::SLOPE, T::SUM,
            T::PREDEFINED_DESTINATIONS, T::OTHER, T::SKIP};
}

bool ModelFileWrapper::hasSurface(Id surfaceId)
{
    try {
        return model_ && model_->hasSurface(surfaceId);
    } catch (...) {
        reportFailure(kReadTitle);
        return false;
    }
}

// Works in two passes: the first collects the references that resolve to a named field, the second
// rewrites a copy of the text. A reference to an unknown field, or to one whose name is empty or
// unreadable, is left as written.
QString ModelFileWrapper::replaceIdsByNames(const QString& expression)
{
    // The lazy match ends at the nearest closing bracket; a greedy one would take "[3] * [12]" as
    // a single reference.
    static const QRegularExpression reference(QStringLiteral("\\[(.*?)\\]"));
    struct Replacement {
        int start;
        int length;
        QString text;
    };
    std::vector<Replacement> replacements;
    auto matches = reference.globalMatch(expression);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Text that is not a number converts to 0, and hasVariable then decides whether it is
        // replaced.
        const Id id = Id(match.captured(1).toULongLong());  // low 32 bits, as stored ids are
        const QString name = hasVariable(id) ? getVariableName(id) : QString();
        if (!name.isEmpty())
            replacements.push_back({match.capturedStart(), match.capturedLength(), '[' + name + ']'});
    }
    QString shown = expression;
    // Goes from the last match to the first because the stored offsets refer to the original text.
    // In "[3] * [12]" the second reference starts at 6; replacing "[3]" by "[Au]" first would move
    // it to 7 and the stored offset would miss it.
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it)
        shown.replace(it->start, it->length, it->text);
    return shown;
}

int ModelFileWrapper::parseErrorIndex(const QString& message)
{
    static const QRegularExpression position(QStringLiteral("\\[(\\d+)\\]"));
    const QRegularExpressionMatch match = position.match(message);
    if (!match.hasMatch())
        return -1;
    // Digits alone do not guarantee an int: "[99999999999]" matches the pattern but overflows, and
    // gives -1 like a text without a position.
    bool ok = false;
    const int index = match.captured(1).toInt(&ok);
    return ok ? index : -1;
}

// ---------------------------------------------------------------- changes

void ModelFileWrapper::setVariableUnit(Id id, oldb::VariableUnit unit)
{
    try {
        if (!model_ || !model_->hasVariable(id))
            return;
        std::shared_ptr<oldb::IVariable> variable = model_->getVariable(id);
        // The settings are read, changed in one member and written back whole, so the other
        // settings keep their values.
        oldb::VariableSettings settings = variable->getSettings();
        settings.unit = unit;
        variable->setSettings(settings);
    } catch (...) {
        reportFailure(QStringLiteral("Error update model: "));
    }
}

namespace {

/// The expression failure as the editor shows it: the text and its position.
ErrorCalculator failureResult(bool withPosition)
{
    ErrorCalculator result;
    result.message = failure::currentMessage();
    // A bracketed number is taken as a position only when the caller says the failure came from
    // evaluating the expression. In a storage failure such a number could mean something else, so
    // those callers pass false.
    const int position = withPosition ? ModelFileWrapper::parseErrorIndex(result.message) : -1;
    result.status = position >= 0 ? position : ErrorCalculator::FailureWithoutPosition;
    return result;
}

/// The doubles of a one-column field of decimals.
const double* decimalsOf(const std::shared_ptr<oldb::IColumn>& column, size_t* size)
{
    // The type is checked before the cast below, since the raw data comes without a type and
    // reading other data as doubles would be undefined.
    const oldb::ColumnInfo info = column->getInfo();
    if (info.dataType != oldb::DataType::DOUBLE)
        throw oldb::IException(oldb::ErrorCode::INVALID_ARGUMENT, "The computed field holds no decimals.");
    *size = size_t(info.size);
    // The pointer refers to memory of the column, so the caller must hold the column for as long
    // as it reads the values.
    return static_cast<const double*>(column->getRawData());
}

}  // namespace

// Needs a non-null model and lets database exceptions through; createVariable has checked the one
// and catches the other. Blocks are scanned in index order and the scan stops at the first change,
// so the caller can ask about one concrete block.
std::optional<WholeNumberChange> ModelFileWrapper::firstWholeNumberChange(const double* values, size_t size)
{
    const std::shared_ptr<oldb::IColumn> valid = model_->getVariable(oldb::IModel::IS_VALID_ID)->readColumn(0);
    const oldb::ColumnInfo validInfo = valid->getInfo();
    // Bounded by the shorter of the two columns, so neither array is read past its end.
    const size_t blocks = std::min(size, size_t(validInfo.size));
    const void* flags = valid->getRawData();
    for (size_t i = 0; i < blocks; ++i) {
        // The validity flags may be stored as integers or as decimals, and the raw data must be
        // read in the matching type. Only exactly 1 counts as valid.
        const bool isValid = validInfo.dataType == oldb::DataType::INT ? static_cast<const int32_t*>(flags)[i] == 1
                                                                       : static_cast<const double*>(flags)[i] == 1.0;
        if (!isValid)
            continue;
        const int32_t stored = oldb::roundToInt(values[i]);
        // Comparing after the way back to double finds any loss: 2.0 is stored as 2 and passes,
        // 2.5 is stored as 3 and is reported. NaN equals nothing, so a valid block holding it is
        // reported as well.
        if (double(stored) == values[i])
            continue;
        WholeNumberChange change;
        change.block = i;
        change.centroid = model_->getGrid()->get3DCoords(i);
        change.computed = values[i];
        change.stored = stored;
        return change;
    }
    return std::nullopt;
}

// Rounds all values, those of invalid blocks included, so the new column keeps the size of the
// computed one. `info` is a copy: changing its data type leaves the caller's field description as
// it was.
std::shared_ptr<oldb::IVariable> ModelFileWrapper::asWholeNumbers(oldb::VariableInfo info, const double* values,
                                                                  size_t size)
{
    std::vector<int32_t> whole(size);
    for (size_t i = 0; i < size; ++i)
        whole[i] = oldb::roundToInt(values[i]);
    info.dataType = oldb::DataType::INT;
    return oldb::createDetachedVariable(info, {oldb::createColumn(std::move(whole))});
}

// Runs in three stages with a catch block each: evaluate, round if needed, store. The field
// reaches the database only in the last, so a failure or refusal before it leaves nothing stored.
// Only the first stage can report a position in the expression.
ErrorCalculator ModelFileWrapper::createVariable(const QString& name, oldb::VariableType type,
                                                 const QString& expression, std::function<bool()> aborted,
                                                 std::function<bool(const WholeNumberChange&)> storeWholeNumbers)
{
    oldb::ProgressCallbacks callbacks;
    // The two reporting lambdas capture nothing and get the wrapper back through this context
    // pointer, so the wrapper must outlive the evaluation.
    callbacks.context = this;
    callbacks.progress = [](void* context, double value) {
        emit static_cast<ModelFileWrapper*>(context)->setProgress(value);
    };
    callbacks.info = [](void* context, const std::string& text) {
        emit static_cast<ModelFileWrapper*>(context)->setInfo(fromUtf8(text));
    };
    if (aborted)
        callbacks.aborted = [aborted](void*) { return aborted(); };
    // Every way out ends the texts reported so far; emitted after them, so a queued
    // receiver sees the end last.
    struct Finish {
        ModelFileWrapper* wrapper;
        ~Finish() { emit wrapper->creationFinished(); }
    } finish{this};

    // The first data type listed for the field type is the one used; a type that is absent from
    // the table or has an empty list is computed as decimals.
    const auto types = oldb::VARIABLES_VALID_DATA_TYPES.find(type);
    const oldb::DataType dataType =
        types != oldb::VARIABLES_VALID_DATA_TYPES.end() && !types->second.empty() ? types->second.front()
                                                                                   : oldb::DataType::DOUBLE;
    // Whole numbers are computed as decimals first: the planner saw decimals in the
    // preview and is asked before any of them is rounded away.
    const bool wholeNumbers = dataType == oldb::DataType::INT;
    std::shared_ptr<oldb::IVariable> variable;
    try {
        // Thrown inside the try block so that a missing model leaves by the same path as an
        // evaluation failure and reaches the caller as a result, not as an exception.
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        variable = oldb::parseExpression(utf8(name), type, wholeNumbers ? oldb::DataType::DOUBLE : dataType,
                                         utf8(expression), model_, &callbacks);
    } catch (...) {
        return failureResult(true);
    }
    try {
        if (variable && wholeNumbers) {
            // The database's own rounding, so that the question shows what is stored.
            size_t size = 0;
            // This local reference keeps the memory behind `values` alive until asWholeNumbers has
            // copied it, even though `variable` is replaced at the end of the block.
            const std::shared_ptr<oldb::IColumn> column = variable->readColumn(0);
            const double* values = decimalsOf(column, &size);
            if (const std::optional<WholeNumberChange> change = firstWholeNumberChange(values, size)) {
                // Without a callback nobody can agree to the rounding, so that counts as a
                // refusal. The question is put at most once, for the first changed block, and a
                // yes covers the whole column.
                if (!storeWholeNumbers || !storeWholeNumbers(*change)) {
                    ErrorCalculator declined;
                    declined.status = ErrorCalculator::Declined;
                    declined.message = QStringLiteral("Block %1 computes %2, which a whole-number field stores as %3.")
                                           .arg(change->block)
                                           .arg(change->computed, 0, 'g', 6)
                                           .arg(change->stored);
                    return declined;
                }
            }
            variable = asWholeNumbers(variable->getInfo(), values, size);
        }
    } catch (...) {
        return failureResult(false);
    }
    try {
        if (variable) {
            // Using database_ unchecked is fine here: a variable exists only if model_ was set,
            // and model_ is obtained only from a database.
            oldb::createVariable(database_->project, model_->getInfo().id, variable, &callbacks);
            database_->updateModel(modelId_);
        }
    } catch (...) {
        return failureResult(false);
    }
    // Sent before the function returns, so receivers hear of the change ahead of creationFinished,
    // which the local `finish` emits on the way out.
    emit updatedColumn();
    return ErrorCalculator{};
}

// Evaluates at a single position and stores nothing. The result is asked for as a decimal whatever
// type the field will have, so a whole-number field previews its unrounded value.
ErrorCalculator ModelFileWrapper::previewExpression(const oldb::Vector3d& position, const QString& expression)
{
    try {
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        const oldb::Data value =
            oldb::parseExpressionPreview(position, 0, oldb::DataType::DOUBLE, utf8(expression), model_);
        // Tested before std::get, which would throw on any other alternative; the caller gets a
        // plain failure without a position instead.
        if (!std::holds_alternative<double>(value)) {
            ErrorCalculator result;
            result.message = QStringLiteral("bad variant access");
            result.status = ErrorCalculator::FailureWithoutPosition;
            return result;
        }
        ErrorCalculator result;
        result.value = std::get<double>(value);
        return result;
    } catch (...) {
        return failureResult(true);
    }
}

bool ModelFileWrapper::removeVariable(Id variableId)
{
    // The signal below is sent only after a successful removal, so listeners do not rebuild their
    // lists for nothing.
    if (!database_ || !database_->eraseVariable(modelId_, variableId))
        return false;
    emit updatedColumn();
    return true;
}

bool ModelFileWrapper::eraseSurface(Id surfaceId)
{
    // hasSurface is true only with a model, and a model implies a database, so database_ needs no
    // check of its own.
    if (!hasSurface(surfaceId) || !database_->eraseSurface(modelId_, surfaceId))
        return false;
    // Drops only the cached reference, and only after the database has erased the surface; a
    // refused removal leaves the cached view in place.
    surfaceViews_.remove(surfaceId);
    emit surfaceRemoved();
    return true;
}

// Runs at construction and after each updatedColumn. It collects the names in one pass over the
// fields, then offers each list with the "none" entry first.
bool ModelFileWrapper::updateConstraintsModel()
{
    if (!constraintsModel_)
        return false;
    constraintsModel_->changeSetupMode(0);

    QStringList slopeNames;
    QStringList densityNames;
    for (Id id : getVariableIds()) {
        const auto info = variableInfo(id);
        if (info && info->type == oldb::VariableType::SLOPE)
            slopeNames << fromUtf8(info->name);
        else if (info && info->type == oldb::VariableType::DENSITY)
            densityNames << fromUtf8(info->name);
    }

    ConstraintsModel& defaults = *constraintsModel_;
    {
        // Field and default are read before the list is replaced, so what is re-applied below is
        // the choice that held before the change.
        const QString field = defaults.getSlopeField();
        const QString value = defaults.getSlopeDefault();
        QStringList choices = QStringList{StaticValues::NONE} + slopeNames;
        // Keeps the first occurrence, so the "none" entry stays at the top even if a field bears
        // the same name.
        choices.removeDuplicates();
        defaults.setSlopeFields(choices);
        // A field that was removed or is no longer of this kind is not re-applied. The density
        // block below follows the same steps.
        if (slopeNames.contains(field))
            defaults.setSlope(field, value, true);
    }
    {
        const QString field = defaults.getDensityField();
        const QString value = defaults.getDensityDefault();
        QStringList choices = QStringList{StaticValues::NONE} + densityNames;
        choices.removeDuplicates();
        defaults.setDensityFields(choices);
        if (densityNames.contains(field))
            defaults.setDensity(field, value, true);
    }
    return true;
}

void ModelFileWrapper::refreshFieldLists()
{
    if (constraintsModel_)
        constraintsModel_->reloadFields();
}

void ModelFileWrapper::updateGeneral()
{
    if (constraintsModel_)
        constraintsModel_->writeConfiguration();
}

void ModelFileWrapper::updateOLDB()
{
    // Passes the database's change signal on as the wrapper's own, so listeners need to watch one
    // signal for both local and outside changes. It also triggers the rebuild of the density and
    // slope choices.
    emit updatedColumn();
}

// ---------------------------------------------------------------- free functions

QString getVariableUnitName(oldb::VariableUnit unit)
{
    // Uses find because indexing a map would insert the missing key, or not compile on a constant
    // one.
    const auto it = oldb::VARIABLES_UNITS_NAMES.find(unit);
    return it == oldb::VARIABLES_UNITS_NAMES.end() ? QStringLiteral("Unknown") : fromUtf8(it->second);
}

QString getVariableTypeName(oldb::VariableType type)
{
    const auto it = oldb::VARIABLES_TYPES_NAMES.find(type);
    return it == oldb::VARIABLES_TYPES_NAMES.end() ? QStringLiteral("Unknown") : fromUtf8(it->second);
}

// A failed read gives an invalid QVariant without a report, as this free function has no wrapper
// to report through.
QVariant columnDataToVariant(std::shared_ptr<oldb::IColumn> column, uint64_t index)
{
    try {
        const oldb::Data value = column->getData(index);
        // Text cells show their text; the number helper knows numbers only.
        if (const auto* text = std::get_if<std::string>(&value))
            return fromUtf8(*text);
        return variantToQVariant(value);
    } catch (...) {
        return QVariant();
    }
}
