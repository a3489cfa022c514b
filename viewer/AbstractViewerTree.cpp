/*
 * Builds the whole item tree in the constructor, then answers Qt's model queries from it. build()
 * adds a branch per model first and then goes through the pairs of model and decision tree, where
 * a tree or scenario with nothing to list is dropped. An index carries a plain pointer to its
 * ViewerItem, so it is good only as long as that item lives. Reads of single variables, scenarios
 * and period ranges are caught where they happen, so a failure costs little more than its own
 * entry. A check mark set through setData() is announced by updateItemStatus; one cleared by
 * uncheckBelow() is not.
 */
#include "viewer/AbstractViewerTree.h"

#include "data/FailureText.h"
#include "data/ScenarioWrapper.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"

#include <QDebug>

#include <algorithm>
#include <memory>

using oldb::Id;

namespace {

const QString kReadTitle = QStringLiteral("Error read viewer tree: ");

// The length is passed along, so the conversion does not depend on a terminating zero.
QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

/// Deletes a node that was not attached, with its children.
void discard(ViewerItem* item)
{
    delete item;
}

}  // namespace

AbstractViewerTree::AbstractViewerTree(QObject* parent, SharedProject project)
    : QAbstractItemModel(parent), project_(std::move(project))
{
    // The root has no index and no row of its own; its first text, the project name, is what
    // headerData() gives as the title of column 0. It is made before build(), so a failed build
    // still leaves a model that can be queried.
    root_ = new ViewerItem(this, {project_ ? project_->getName() : QString()}, ProjectRoot, nullptr);
    try {
        // An exception that gets past the inner handlers, such as one from getScenarioIds(), ends
        // the build here. The branches attached up to then stay in the tree.
        build();
    } catch (...) {
        reportFailure(failure::currentText());
    }
}

AbstractViewerTree::~AbstractViewerTree()
{
    delete root_;
    root_ = nullptr;
}

void AbstractViewerTree::reportFailure(const QString& what)
{
    // Without a project or database there is no wrapper to raise the warning, so the text goes to
    // the log instead.
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (database)
        database->reportReadFailure(kReadTitle, what);
    else
        qWarning().noquote() << kReadTitle + what;
}

// ---------------------------------------------------------------- building

void AbstractViewerTree::build()
{
    if (!project_)
        return;
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    if (!database)
        return;
    const std::vector<Id> modelIds = database->getModels();
    std::vector<SharedModel> models;
    for (Id id : modelIds)
        if (SharedModel model = project_->getModel(int(id)))
            models.push_back(model);
    // The model branches are attached before the decision trees, so with at least one model row 0
    // is a model. FormVisualization::expandItem() starts its search at that row.
    for (const SharedModel& model : models)
        addModelNode(model);
    const QList<Id> treeIds = project_->getTreeIds();
    // A decision tree gets a separate node for each model: 2 models and 3 trees give up to 6
    // nodes, the three of the first model before the three of the second.
    for (const SharedModel& model : models)
        for (Id treeId : treeIds)
            addTreeNode(treeId, model);
}

void AbstractViewerTree::addModelNode(const SharedModel& model)
{
    auto* modelItem = new ViewerItem(this, {model->getName(), QStringLiteral("Model")}, ModelItem, root_);
    // Both nodes are attached before the variables are read, so they belong to the root whatever
    // fails later. A model without listed fields still shows its Properties node.
    root_->appendChild(modelItem);
    auto* properties = new ViewerItem(this, {QStringLiteral("Properties")}, PropertiesItem, modelItem);
    modelItem->appendChild(properties);
    for (Id variableId : model->getVariableIds()) {
        // Caught per variable: one that cannot be read is reported and the loop goes on with the
        // next.
        try {
            std::shared_ptr<oldb::IVariable> variable = model->getVariable(variableId);
            if (!variable)
                continue;
            const oldb::VariableInfo info = variable->getInfo();
            const QString name = fromUtf8(info.name);
            // Result variables are not fields of the model branch; addResultItems() lists its
            // three kinds of result under the scenarios.
            if (name == QLatin1String("isValid") || info.source == oldb::VariableSource::RESULT)
                continue;
            auto* field = new ViewerItem(this, {name, getVariableTypeName(info.type)}, ModelFieldItem, properties);
            // The variable id and the model are what FormVisualization::loadBlockObject() needs
            // later to find or read the values.
            field->variableId = variableId;
            field->setModel(model);
            properties->appendChild(field);
        } catch (...) {
            reportFailure(failure::currentText());
        }
    }
}

void AbstractViewerTree::addTreeNode(Id treeId, const SharedModel& model)
{
    QList<Id> scenarioIds = project_->getScenarioIds(treeId);
    struct Named {
        Id id;
        QString name;
    };
    // Names are fetched once before sorting, so the comparison asks the project for nothing.
    // Scenarios the project does not return are dropped here.
    std::vector<Named> named;
    for (Id id : scenarioIds) {
        SharedScenario scenario = project_->getScenario(treeId, id);
        if (scenario)
            named.push_back({id, scenario->getName()});
    }
    // Case is ignored and equal names keep the project's order: "pit b", "Pit A", "pit B" becomes
    // "Pit A", "pit b", "pit B".
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });

    // The node knows the root as its parent, but the root does not list it until a scenario has
    // been kept. Until then this method has to free it.
    auto* treeItem = new ViewerItem(this, {project_->getTreeName(treeId), QStringLiteral("Decision Tree")},
                                    DecisionTreeItem, root_);
    bool kept = false;
    for (const Named& n : named) {
        try {
            // The call stands left of the ||, so it runs for every scenario. The other way round,
            // the first kept scenario would keep the rest from being added.
            kept = addScenarioNode(treeItem, treeId, n.id, model) || kept;
        } catch (...) {
            reportFailure(failure::currentText());
        }
    }
    if (kept)
        root_->appendChild(treeItem);
    else
        discard(treeItem);
}

// Returns true only when the scenario was attached to treeItem. Until then unique_ptr holds the
// nodes, so an early return or an exception frees them.
bool AbstractViewerTree::addScenarioNode(ViewerItem* treeItem, Id treeId, Id scenarioId, const SharedModel& model)
{
    SharedScenario scenario = project_->getScenario(treeId, scenarioId);
    if (!scenario)
        return false;
    std::unique_ptr<ViewerItem> scenarioItem(
        new ViewerItem(this, {scenario->getName(), QStringLiteral("Scenario")}, ScenarioItem, treeItem));
    // A scenario that names no model is given the one being listed, before its constraints and
    // results are read for that model.
    if (scenario->getModelName().isEmpty())
        scenario->addModel(model);
    if (!scenario->isLoaded())
        scenario->setupConstraints();

    // The four groups start without a parent and are attached further down only if something was
    // put into them.
    std::unique_ptr<ViewerItem> force(new ViewerItem(this, {QStringLiteral("Force Mining")}, ForceMiningGroup, nullptr));
    std::unique_ptr<ViewerItem> restrict(
        new ViewerItem(this, {QStringLiteral("Restrict Mining")}, RestrictMiningGroup, nullptr));
    addMiningSurfaces(scenario, model, force.get(), restrict.get());

    std::unique_ptr<ViewerItem> blocks(new ViewerItem(this, {QStringLiteral("Blocks")}, BlocksGroup, nullptr));
    std::unique_ptr<ViewerItem> periods(
        new ViewerItem(this, {QStringLiteral("Surface Periods")}, SurfacePeriodsGroup, nullptr));
    // A scenario without a result skips this step and can still be listed for its mining surfaces.
    // One that claims a result which cannot be fetched is dropped, mining surfaces included.
    if (scenario->hasResult() && !addResultItems(scenario, model, blocks.get(), periods.get()))
        return false;

    // The order of this list is the order of the groups on screen. release() hands a filled group
    // to the scenario; an empty one is freed with its unique_ptr.
    for (std::unique_ptr<ViewerItem>* group : {&blocks, &periods, &force, &restrict})
        if (!(*group)->children.empty())
            scenarioItem->appendChild(group->release());
    if (scenarioItem->children.empty())
        return false;
    treeItem->appendChild(scenarioItem.release());
    return true;
}

ViewerItem* AbstractViewerTree::surfaceItem(const SharedScenario& scenario, const SharedModel& model, Id surfaceId,
                                            ViewerItem* parent)
{
    // A surface the model lacks is not listed; asking the model for it would throw.
    if (!isValidId(surfaceId) || !model->hasSurface(surfaceId) || !model->model())
        return nullptr;
    const oldb::SurfaceInfo info = model->model()->getSurface(surfaceId)->getInfo();
    auto* item = new ViewerItem(this, {fromUtf8(info.name)}, SurfaceItem, parent);
    item->setModel(model);
    item->setScenario(scenario);
    // FormVisualization::surfaceObjectOf() asks the scenario for the surface's view by this id.
    item->surfaceId = info.id;
    parent->appendChild(item);
    return item;
}

void AbstractViewerTree::addMiningSurfaces(const SharedScenario& scenario, const SharedModel& model,
                                           ViewerItem* force, ViewerItem* restrict)
{
    QSharedPointer<ScenarioWrapper> wrapper = scenario->getScenarioWrapper();
    if (!wrapper)
        return;
    std::vector<oldb::Period> starts = wrapper->getPeriodFroms();
    // Sorted so that the surfaces appear in the order of their period ranges. A surface used by
    // two ranges is listed once for each.
    std::sort(starts.begin(), starts.end());
    const Id modelId = model->getModelId();
    for (oldb::Period start : starts) {
        try {
            const oldb::OperationalConstraintSettings settings =
                wrapper->getScenario()->getOperationalConstraintSettings(oldb::PeriodOperationalKey{start, modelId});
            if (isValidId(settings.forceMiningId))
                surfaceItem(scenario, model, settings.forceMiningId, force);
            if (isValidId(settings.restrictMiningId))
                surfaceItem(scenario, model, settings.restrictMiningId, restrict);
        } catch (...) {
            // A range without settings has nothing to list; anything else is a fault.
            const QString text = failure::currentText();
            // The quiet case is told apart by the message text alone, so this depends on the
            // wording failure::currentText() gives.
            if (!text.contains(QLatin1String("Code[5]")))
                reportFailure(text);
        }
    }
}

// Only a missing result gives false. Later failures are reported, and what could be read stays
// listed.
bool AbstractViewerTree::addResultItems(const SharedScenario& scenario, const SharedModel& model, ViewerItem* blocks,
                                        ViewerItem* periods)
{
    std::shared_ptr<oldb::IResult> result = scenario->getResult();
    if (!result)
        return false;
    const Id modelId = model->getModelId();
    using Type = oldb::ResultVariableType;
    // These texts are more than labels: FormVisualization passes them to the scenario as the name
    // of the result table, and expandItem() looks for "Period Mined". Changing one here breaks
    // those lookups.
    const struct {
        Type type;
        const char* text;
    } kinds[] = {{Type::PERIOD_MINED, "Period Mined"},
                 {Type::PERIOD_PROCESSED, "Period Processed"},
                 {Type::DESTINATION, "Destination"}};
    for (const auto& kind : kinds) {
        try {
            const Id id = result->getVariableId(oldb::ResultVariableKey{modelId, kind.type});
            if (!isValidId(id) || !model->hasVariable(id))
                continue;
            std::shared_ptr<oldb::IVariable> variable = model->getVariable(id);
            if (!variable || variable->getInfo().nColumns < 1)
                continue;
            auto* item = new ViewerItem(this, {QString::fromLatin1(kind.text)}, ResultBlocksItem, blocks);
            item->setModel(model);
            item->setScenario(scenario);
            blocks->appendChild(item);
        } catch (...) {
            reportFailure(failure::currentText());
        }
    }

    std::vector<Id> surfaceIds;
    int periodCount = 0;
    // The ids and the period count are needed together. If the count fails after the ids were
    // read, the ids are dropped again, so no view is made with a count of 0.
    try {
        surfaceIds = result->getSurfaceIds(modelId);
        periodCount = int(result->getInfo().nPeriods);
    } catch (...) {
        reportFailure(failure::currentText());
        surfaceIds.clear();
    }
    int added = 0;
    // Skipped surfaces take no place on the ramp. With ids 7, 8 and 9, of which the model lacks 8,
    // surface 7 gets place 0 and surface 9 place 1.
    for (Id surfaceId : surfaceIds) {
        try {
            if (!surfaceItem(scenario, model, surfaceId, periods))
                continue;
            // The place among the scenario's period surfaces fixes the colour on the ramp.
            model->makeSurfaceView(surfaceId, periodCount, added);
            ++added;
        } catch (...) {
            reportFailure(failure::currentText());
        }
    }
    return true;
}

// ---------------------------------------------------------------- item model

ViewerItem* AbstractViewerTree::itemOf(const QModelIndex& index)
{
    // The index must come from this model, because the pointer is cast without a check.
    return index.isValid() ? static_cast<ViewerItem*>(index.internalPointer()) : nullptr;
}

QModelIndex AbstractViewerTree::indexOf(ViewerItem* item) const
{
    if (!item || item == root_ || !item->parentItem)
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

int AbstractViewerTree::columnCount(const QModelIndex&) const
{
    return 2;
}

int AbstractViewerTree::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as Qt's views expect.
    if (parent.column() > 0)
        return 0;
    ViewerItem* item = parent.isValid() ? itemOf(parent) : root_;
    return item ? int(item->children.size()) : 0;
}

QModelIndex AbstractViewerTree::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ViewerItem* item = parent.isValid() ? itemOf(parent) : root_;
    if (!item || row < 0 || size_t(row) >= item->children.size())
        return QModelIndex();
    return createIndex(row, column, item->children[size_t(row)]);
}

QModelIndex AbstractViewerTree::parent(const QModelIndex& index) const
{
    ViewerItem* item = itemOf(index);
    // Children of the root report an invalid parent, since the root itself has no index. Other
    // parents are given in column 0, which matches rowCount().
    if (!item || !item->parentItem || item->parentItem == root_)
        return QModelIndex();
    return createIndex(item->parentItem->row(), 0, item->parentItem);
}

QVariant AbstractViewerTree::data(const QModelIndex& index, int role) const
{
    ViewerItem* item = itemOf(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::CheckStateRole:
        // For other cells the invalid value tells a view that there is no check box at all, which
        // differs from an unchecked one.
        if (index.column() == 0 && item->isCheckable())
            return item->checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DisplayRole:
    case Qt::UserRole + 1:
        return item->data(index.column());
    case Qt::ToolTipRole:
        return item->data(index.column()).toString();
    default:
        return QVariant();
    }
}

Qt::ItemFlags AbstractViewerTree::flags(const QModelIndex& index) const
{
    ViewerItem* item = itemOf(index);
    // The second column is neither enabled nor selectable; only column 0 reacts to the user.
    if (!item || index.column() != 0)
        return Qt::NoItemFlags;
    if (item->isCheckable())
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool AbstractViewerTree::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ViewerItem* item = itemOf(index);
    if (!item || role == Qt::EditRole)
        return false;
    if (role != Qt::CheckStateRole)
        return QAbstractItemModel::setData(index, value, role);
    // Check states and plain booleans both work: Qt::Unchecked is 0 and turns into false,
    // Qt::Checked is 2 and turns into true.
    const bool state = value.toBool();
    // The new state is stored before the signal, because FormVisualization::updateItemStatus()
    // reads item->checked. Setting the state an item already has announces nothing, so it starts
    // no second load.
    if (state != item->checked) {
        item->checked = state;
        emit updateItemStatus(index);
    }
    emit dataChanged(index, index);
    return true;
}

QVariant AbstractViewerTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && root_)
        return root_->data(section);
    return QVariant();
}

void AbstractViewerTree::uncheckAll()
{
    uncheckBelow(QModelIndex());
}

// Goes through the children of unchecked items too, since a mark can sit at any depth. dataChanged
// makes views repaint, but nothing is taken out of the scene: the caller has to clear that itself.
void AbstractViewerTree::uncheckBelow(const QModelIndex& parent)
{
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        ViewerItem* item = itemOf(child);
        if (item && item->checked) {
            item->checked = false;
            emit dataChanged(child, child);
        }
        uncheckBelow(child);
    }
}
