// The 3-D objects a scenario shows: its model's surface views and the volumes of its
// result columns (mining period, destination, processing period).

#include "data/ScenarioData.h"

#include "common/vtk/VtkVolume.h"
#include "data/FailureText.h"
#include "data/ModelFileWrapper.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"

using oldb::Id;

namespace {

/// The model's field the result generated for that type; null when it has none.
std::shared_ptr<oldb::IVariable> resultVariable(oldb::IResult& result, ModelFileWrapper& model, Id modelId,
                                                oldb::ResultVariableType type)
{
    const Id id = result.getVariableId(oldb::ResultVariableKey{modelId, type});
    // There are two ways to miss: the result generated no variable of this type, or the model does
    // not have the id the result names. Testing both here keeps getVariable from being asked for a
    // field the model lacks.
    if (id == oldb::UNDEFINED_ID || !model.hasVariable(id))
        return nullptr;
    return model.getVariable(id);
}

}  // namespace

// Asks getModel for 0, whereas the result functions below pass the id from getModelId.
QSharedPointer<SurfaceView> ScenarioData::getSurfaceView(Id surfaceId)
{
    QSharedPointer<ModelFileWrapper> model = getModel(0);
    return model ? model->getSurfaceView(surfaceId) : nullptr;
}

QSharedPointer<VtkObject> ScenarioData::getResultView(const QString& name)
{
    return getResultTable(name);
}

// Finds the cache slot for a display name by case-sensitive substring, so "Destination" and
// "Destinations" reach the same slot and columnName receives "Destinations" for both. It returns
// the address of the member, which lets callers fill the slot as well as read it. An unknown name
// gives null and leaves both outputs untouched.
QSharedPointer<VtkObject>* ScenarioData::resultView(const QString& name, oldb::ResultVariableType* type,
                                                   QString* columnName)
{
    using Type = oldb::ResultVariableType;
    const auto chosen = [&](QSharedPointer<VtkObject>* view, Type t, const QString& n) {
        if (type)
            *type = t;
        if (columnName)
            *columnName = n;
        return view;
    };
    if (name.contains(QLatin1String("Destination")))
        return chosen(&destinationView_, Type::DESTINATION, QStringLiteral("Destinations"));
    if (name.contains(QLatin1String("Period Mined")))
        return chosen(&periodMinedView_, Type::PERIOD_MINED, QStringLiteral("Period Mined"));
    if (name.contains(QLatin1String("Period Processed")))
        return chosen(&periodProcessedView_, Type::PERIOD_PROCESSED, QStringLiteral("Period Processed"));
    return nullptr;
}

QSharedPointer<VtkObject> ScenarioData::getResultTable(const QString& name)
{
    QSharedPointer<VtkObject>* view = resultView(name);
    if (!view)
        return nullptr;
    // The slot is read again after the build, because buildResultTables writes into the member it
    // points at. A build that yields nothing leaves it null, and the next call tries again.
    if (!*view)
        buildResultTables();
    return *view;
}

// Does not build anything: null means an unknown name or a volume that is not there yet. The
// const_cast is needed because resultView hands out a writable slot; nothing is written through it
// here.
QSharedPointer<VtkObject> ScenarioData::cachedResultTable(const QString& name) const
{
    QSharedPointer<VtkObject>* view = const_cast<ScenarioData*>(this)->resultView(name);
    return view ? *view : nullptr;
}

// Works out which model and which variable ids a result column is read from, without reading
// values. keepResultTable takes values that have already been read and stores their volume.
BlockSource ScenarioData::resultSource(const QString& name)
{
    oldb::ResultVariableType type{};
    QString columnName;
    if (!resultView(name, &type, &columnName) || !hasResult())
        return {};
    std::shared_ptr<oldb::IResult> result = getResult();
    if (!result)
        return {};
    const Id modelId = getModelId();
    QSharedPointer<ModelFileWrapper> model = getModel(modelId);
    if (!model)
        return {};
    try {
        std::shared_ptr<oldb::IVariable> minedField =
            resultVariable(*result, *model, modelId, oldb::ResultVariableType::MINED_BLOCK);
        std::shared_ptr<oldb::IVariable> field = resultVariable(*result, *model, modelId, type);
        // An incomplete match gives an empty source, not one with only some of its ids set.
        if (!minedField || !field || field->getInfo().nColumns < 1)
            return {};
        BlockSource source;
        source.model = model->model();
        source.valuesId = field->getInfo().id;
        source.minedId = minedField->getInfo().id;
        source.name = columnName;
        return source;
    } catch (...) {
        if (database_)
            database_->reportReadFailure(QStringLiteral("Error read result: "), failure::currentText());
        return {};
    }
}

QSharedPointer<VtkObject> ScenarioData::keepResultTable(const QString& name, const BlockValues& read)
{
    QSharedPointer<VtkObject>* view = resultView(name);
    if (!view)
        return nullptr;
    // The first volume stored wins: a read that arrives later is dropped, and holders of the
    // earlier volume keep sharing the same object.
    if (*view)
        return *view;
    // The failure is reported but does not end the method; buildVolume still decides what goes
    // into the slot.
    if (read.outcome == BlockValues::Outcome::Failed && database_)
        database_->reportReadFailure(QStringLiteral("Error read model: "), read.failure);
    *view = ModelFileWrapper::buildVolume(read);
    return *view;
}

// Fills the three slots in one pass although one was asked for, so the MINED_BLOCK column is read
// once and shared by the volumes. Slots already filled are replaced too, and volumes stored before
// an exception stay.
void ScenarioData::buildResultTables()
{
    if (!hasResult())
        return;
    std::shared_ptr<oldb::IResult> result = getResult();
    if (!result)
        return;
    const Id modelId = getModelId();
    QSharedPointer<ModelFileWrapper> model = getModel(modelId);
    if (!model)
        return;
    using Type = oldb::ResultVariableType;
    try {
        std::shared_ptr<oldb::IVariable> minedField = resultVariable(*result, *model, modelId, Type::MINED_BLOCK);
        if (!minedField)
            return;
        std::shared_ptr<oldb::IColumn> mined = minedField->readColumn(0);
        const struct {
            Type type;
            QString name;
            QSharedPointer<VtkObject>* view;
        } columns[] = {
            {Type::PERIOD_MINED, QStringLiteral("Period Mined"), &periodMinedView_},
            {Type::DESTINATION, QStringLiteral("Destinations"), &destinationView_},
            {Type::PERIOD_PROCESSED, QStringLiteral("Period Processed"), &periodProcessedView_},
        };
        for (const auto& c : columns) {
            std::shared_ptr<oldb::IVariable> field = resultVariable(*result, *model, modelId, c.type);
            // One missing column does not stop the others, whereas a missing mined field above
            // ends the whole build.
            if (!field || field->getInfo().nColumns < 1)
                continue;
            *c.view = model->createColumnActor(c.name, field->readColumn(0), mined);
        }
    } catch (...) {
        if (database_)
            database_->reportReadFailure(QStringLiteral("Error read result: "), failure::currentText());
    }
}

// Has to run whenever the stored result changes, because getResultTable builds only into an empty
// slot and would go on answering the former volume.
void ScenarioData::clearResultCache()
{
    destinationView_.reset();
    periodMinedView_.reset();
    periodProcessedView_.reset();
}
