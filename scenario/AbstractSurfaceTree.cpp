/*
 * Builds a tree of nodes from a project and serves it to Qt views through an item model. The
 * constructor runs build, which creates the root, the model node and the Surfaces folder, calls
 * addTree per decision tree and last fills the folder with the surfaces that no result has shown.
 * Views get nodes as raw pointers inside a QModelIndex, so a node has to outlive the indexes that
 * name it. A check made through setData or setSurfaceChecked goes to the node, whose changeChecked
 * signal reaches itemCheckedChange and leaves as itemStatusChange.
 */
#include "scenario/AbstractSurfaceTree.h"

#include "common/WindowHelpers.h"
#include "data/FailureText.h"
#include "data/ModelFileWrapper.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"

#include <QDebug>

#include <algorithm>

using oldb::Id;

namespace {

// The stored name, compared case-sensitively. It picks the surface added to the results, and
// data() shows it capitalised.
const QString kTopography = QStringLiteral("topography");

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

// ---------------------------------------------------------------- nodes

SurfaceViewerItem::SurfaceViewerItem(QVector<QString> texts, int type, SurfaceViewerItem* parent)
    : QObject(parent), texts_(std::move(texts)), parent_(parent), type_(type)
{
}

// The children are QObject children: they go with the node.
SurfaceViewerItem::~SurfaceViewerItem() = default;

// Lists the item as the last row but does not set its parent: the item must have been constructed
// with this node as parent, or row() and the ownership would disagree with the list.
void SurfaceViewerItem::appendChild(SurfaceViewerItem* item)
{
    children_.append(item);
}

// The parent pointer and the QObject ownership stay as they were, so the caller deletes the item;
// until then its row() is -1.
bool SurfaceViewerItem::takeChild(SurfaceViewerItem* item)
{
    return children_.removeOne(item);
}

// Gives -1 for a node that has a parent but is not in its list, which indexOf turns into an
// invalid index.
int SurfaceViewerItem::row() const
{
    return parent_ ? parent_->children_.indexOf(const_cast<SurfaceViewerItem*>(this)) : 0;
}

QVariant SurfaceViewerItem::data(int column) const
{
    if (column < 0 || column >= texts_.size())
        return QVariant();
    return texts_.at(column);
}

// Emits even when the flag keeps its value, so listeners must tolerate a repeated state.
void SurfaceViewerItem::setChecked(bool checked)
{
    checked_ = checked;
    emit changeChecked(checked);
}

// ---------------------------------------------------------------- building

AbstractSurfaceTree::AbstractSurfaceTree(QObject* parent, QSharedPointer<ModelFileWrapper> model,
                                         QSharedPointer<oldbWrapper> database)
    : QAbstractItemModel(parent), model_(std::move(model)), database_(std::move(database))
{
    build();
}

AbstractSurfaceTree::~AbstractSurfaceTree()
{
    // The root has no QObject parent, so it is deleted here; the nodes below go with it.
    delete root_;
}

// Dereferences the model and the surface and lets exceptions through, so callers use it inside a
// try or before they announce a row change.
QString AbstractSurfaceTree::surfaceName(Id surfaceId) const
{
    return fromUtf8(model_->model()->getSurface(surfaceId)->getInfo().name);
}

// Wires the check signal but leaves appending to the caller. Nodes made without this method are
// not connected and report no checks.
SurfaceViewerItem* AbstractSurfaceTree::surfaceNode(Id surfaceId, const QString& name, int type,
                                                    SurfaceViewerItem* parent)
{
    auto* node = new SurfaceViewerItem({name}, type, parent);
    node->setId(surfaceId);
    connect(node, &SurfaceViewerItem::changeChecked, this, &AbstractSurfaceTree::itemCheckedChange);
    return node;
}

// The fixed nodes come first, so surfaces_ exists even without a model or a database. The trees
// come next because they collect the ids that the folder then leaves out.
void AbstractSurfaceTree::build()
{
    root_ = new SurfaceViewerItem({database_ ? database_->getName() : QString()}, SurfaceViewerItem::Root, nullptr);
    std::shared_ptr<oldb::IModel> model = model_ ? model_->model() : nullptr;
    QString modelName;
    std::vector<Id> modelSurfaceIds;
    try {
        if (model) {
            modelName = fromUtf8(model->getInfo().name);
            modelSurfaceIds = model->getSurfaceIds();
        }
    } catch (...) {
        qWarning().noquote() << "Surface tree: the block model cannot be read:" << failure::currentText();
    }
    auto* modelNode = new SurfaceViewerItem({modelName}, SurfaceViewerItem::Model, root_);
    // Appended before the decision trees, which makes it row 0 under the root.
    root_->appendChild(modelNode);
    surfaces_ = new SurfaceViewerItem({QStringLiteral("Surfaces")}, SurfaceViewerItem::Folder, modelNode);
    modelNode->appendChild(surfaces_);
    if (!model || !database_)
        return;

    QList<Id> shownResultIds;
    for (Id treeId : database_->getTrees())
        addTree(treeId, modelSurfaceIds, shownResultIds);

    try {
        bool topographyListed = false;
        for (Id surfaceId : oldbWrapper::sortSurfaceIdsByName(modelSurfaceIds, model)) {
            // With model surfaces 3, 5 and 8 and result surfaces 5 and 8, the folder gets 3 alone.
            if (shownResultIds.contains(surfaceId))
                continue;
            const QString name = surfaceName(surfaceId);
            // A second "topography" would be indistinguishable in the list.
            if (name == kTopography) {
                if (topographyListed)
                    continue;
                topographyListed = true;
            }
            surfaces_->appendChild(surfaceNode(surfaceId, name, SurfaceViewerItem::ModelSurface, surfaces_));
        }
    } catch (...) {
        qWarning().noquote() << "Surface tree: the model's surfaces cannot be read:" << failure::currentText();
    }
}

// Works from the inside out: a result folder, a scenario and the tree become rows of their parents
// once they hold something, so no empty branch is shown. The ids of the result surfaces go into
// shownResultIds for build.
void AbstractSurfaceTree::addTree(Id treeId, const std::vector<Id>& modelSurfaceIds, QList<Id>& shownResultIds)
{
    // A tree or scenario that cannot be read is left out; the others still come up.
    SurfaceViewerItem* treeNode = nullptr;
    try {
        std::shared_ptr<oldb::ITree> tree = database_->getTree(treeId);
        if (!tree)
            return;
        const std::vector<Id> scenarioIds = oldbWrapper::sortScenarioIdsByName(tree->getScenarioIds(), tree);
        if (scenarioIds.empty())
            return;
        std::shared_ptr<oldb::IModel> model = model_->model();
        const Id modelId = model->getInfo().id;
        // Stays 0 when the model has no such surface; otherwise the first match in the order of
        // modelSurfaceIds is taken.
        Id topography = 0;
        for (Id surfaceId : modelSurfaceIds)
            if (surfaceName(surfaceId) == kTopography) {
                topography = surfaceId;
                break;
            }
        treeNode = new SurfaceViewerItem({fromUtf8(tree->getInfo().name)}, SurfaceViewerItem::DecisionTree, root_);
        for (Id scenarioId : scenarioIds) {
            // Confines a failure to one scenario. A scenario node made before the throw has not
            // become a row, and as a QObject child of treeNode it is freed with it.
            try {
                std::shared_ptr<oldb::IScenario> scenario = tree->getScenario(scenarioId);
                const oldb::ScenarioInfo info = scenario->getInfo();
                if (!info.hasResult)
                    continue;
                std::vector<Id> candidates = scenario->getResult()->getSurfaceIds(modelId);
                // The topography is offered with a result even when the result does not list it.
                // Erasing it first keeps it single: with topography 9, {5, 9} becomes {9, 5} and
                // {5, 7} becomes {9, 5, 7}. The sort by name then sets the final order.
                if (topography) {
                    candidates.erase(std::remove(candidates.begin(), candidates.end(), topography), candidates.end());
                    candidates.insert(candidates.begin(), topography);
                }
                candidates = oldbWrapper::sortSurfaceIdsByName(candidates, model);
                auto* scenarioNode =
                    new SurfaceViewerItem({fromUtf8(info.name)}, SurfaceViewerItem::ScenarioWithResult, treeNode);
                auto* result = new SurfaceViewerItem({QStringLiteral("Result")}, SurfaceViewerItem::Folder, scenarioNode);
                for (Id surfaceId : candidates) {
                    // Ids that the model does not hold are dropped before surfaceName looks them
                    // up.
                    if (!model->hasSurface(surfaceId))
                        continue;
                    result->appendChild(
                        surfaceNode(surfaceId, surfaceName(surfaceId), SurfaceViewerItem::ResultSurface, result));
                    if (!shownResultIds.contains(surfaceId))
                        shownResultIds << surfaceId;
                }
                // Deleting the scenario node also deletes the empty result folder, its QObject
                // child.
                if (result->childCount() == 0) {
                    delete scenarioNode;
                    continue;
                }
                scenarioNode->appendChild(result);
                treeNode->appendChild(scenarioNode);
            } catch (...) {
                qWarning().noquote() << "Surface tree: a scenario cannot be read:" << failure::currentText();
            }
        }
    } catch (...) {
        qWarning().noquote() << "Surface tree: a decision tree cannot be read:" << failure::currentText();
    }
    if (!treeNode)
        return;
    // No scenario was added, for example because none has a result. The node is not yet a row of
    // the root, so deleting it leaves no dangling entry.
    if (treeNode->childCount() == 0) {
        delete treeNode;
        return;
    }
    root_->appendChild(treeNode);
}

// ---------------------------------------------------------------- item model

SurfaceViewerItem* AbstractSurfaceTree::itemAt(const QModelIndex& index) const
{
    // The pointer was stored by createIndex, so the index must come from this model and its node
    // must still exist.
    return index.isValid() ? static_cast<SurfaceViewerItem*>(index.internalPointer()) : nullptr;
}

// Views know the root as the invalid index, so row changes directly under it are announced with an
// invalid parent.
QModelIndex AbstractSurfaceTree::indexOf(SurfaceViewerItem* item) const
{
    if (!item || item == root_)
        return QModelIndex();
    const int row = item->row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

QModelIndex AbstractSurfaceTree::index(int row, int column, const QModelIndex& parent) const
{
    // Tests the position against rowCount and columnCount, so requests out of range end here.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    SurfaceViewerItem* parentItem = parent.isValid() ? itemAt(parent) : root_;
    SurfaceViewerItem* child = parentItem ? parentItem->child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex AbstractSurfaceTree::parent(const QModelIndex& child) const
{
    SurfaceViewerItem* item = itemAt(child);
    SurfaceViewerItem* parentItem = item ? item->parentItem() : nullptr;
    // Top-level nodes report no parent, in line with indexOf; otherwise views would see an extra
    // level.
    if (!parentItem || parentItem == root_)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int AbstractSurfaceTree::rowCount(const QModelIndex& parent) const
{
    // By Qt convention children hang under column 0.
    if (parent.column() > 0)
        return 0;
    SurfaceViewerItem* item = parent.isValid() ? itemAt(parent) : root_;
    return item ? item->childCount() : 0;
}

int AbstractSurfaceTree::columnCount(const QModelIndex& parent) const
{
    SurfaceViewerItem* item = parent.isValid() ? itemAt(parent) : root_;
    return item ? item->columnCount() : 0;
}

QVariant AbstractSurfaceTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The title is the root's text, the database name; sections after the first get an empty
    // variant.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && root_)
        return root_->data(section);
    return QVariant();
}

Qt::ItemFlags AbstractSurfaceTree::flags(const QModelIndex& index) const
{
    SurfaceViewerItem* item = itemAt(index);
    if (!item)
        return Qt::NoItemFlags;
    if (item->isSurface())
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant AbstractSurfaceTree::data(const QModelIndex& index, int role) const
{
    SurfaceViewerItem* item = itemAt(index);
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        const QString text = item->data(index.column()).toString();
        // The change is for display; text(), also returned for Qt::UserRole + 1, keeps the stored
        // name.
        return text == kTopography ? QStringLiteral("Topography") : text;
    }
    case Qt::ToolTipRole:
        // Asks the block model for the current name and falls back to the node's text when the id
        // is invalid, the surface is absent or the read throws.
        try {
            if (!isInvalidId(item->id()) && model_ && model_->model() && model_->model()->hasSurface(item->id()))
                return surfaceName(item->id());
        } catch (...) {
            qWarning().noquote() << "Surface tree: a surface name cannot be read:" << failure::currentText();
        }
        return item->text();
    case Qt::CheckStateRole:
        // The empty variant keeps views from drawing a check box on folders, trees and scenarios.
        if (!item->isSurface())
            return QVariant();
        return item->isChecked() ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole + 1: return item->text();
    default: return QVariant();
    }
}

bool AbstractSurfaceTree::setData(const QModelIndex& index, const QVariant& value, int role)
{
    SurfaceViewerItem* item = itemAt(index);
    if (!item || role == Qt::EditRole)
        return false;
    if (role != Qt::CheckStateRole)
        return QAbstractItemModel::setData(index, value, role);
    // Views pass a check state: Qt::Checked is 2 and becomes true, Qt::Unchecked is 0 and becomes
    // false. The node's signal goes out before dataChanged.
    item->setChecked(value.toBool());
    emit dataChanged(index, index);
    return true;
}

// ---------------------------------------------------------------- changes

SurfaceViewerItem* AbstractSurfaceTree::findItem(Id surfaceId) const
{
    if (isInvalidId(surfaceId) || !root_)
        return nullptr;
    // Depth-first search with an explicit stack. Children are pushed last to first, so for rows A
    // and B the stack holds B, A, and the whole of A is visited before B. The Surfaces folder is
    // therefore searched before the results.
    QList<SurfaceViewerItem*> stack{root_};
    while (!stack.isEmpty()) {
        SurfaceViewerItem* item = stack.takeLast();
        if (item->id() == surfaceId)
            return item;
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack << item->child(i);
    }
    return nullptr;
}

void AbstractSurfaceTree::addSurfaceItem(Id surfaceId)
{
    // Read before beginInsertRows: a throw here leaves the tree unchanged instead of an insertion
    // that is begun and not ended.
    const QString name = surfaceName(surfaceId);
    // The node goes to the end without sorting: with 4 children present it becomes row 4.
    const int row = surfaces_->childCount();
    beginInsertRows(indexOf(surfaces_), row, row);
    surfaces_->appendChild(surfaceNode(surfaceId, name, SurfaceViewerItem::ModelSurface, surfaces_));
    endInsertRows();
}

bool AbstractSurfaceTree::removeSurfaceItem(Id surfaceId)
{
    if (isInvalidId(surfaceId)) {
        qDebug() << "Invalid surfaceId, remove action canceled";
        return false;
    }
    SurfaceViewerItem* item = findItem(surfaceId);
    if (!item) {
        qDebug() << "Item not found by surfaceId:" << surfaceId << ", remove action canceled";
        return false;
    }
    SurfaceViewerItem* parentItem = item->parentItem();
    if (!parentItem) {
        qDebug() << "Item without parent, remove action canceled";
        return false;
    }
    const int row = item->row();
    if (row < 0) {
        qDebug() << "Item from parent not found, remove action canceled";
        return false;
    }
    // The project is changed before the tree, so a refusal leaves the node and the views as they
    // were.
    if (!model_ || !model_->eraseSurface(surfaceId))
        return false;
    beginRemoveRows(indexOf(parentItem), row, row);
    if (!parentItem->takeChild(item))
        qDebug() << "Not found pointer of item to remove in children list";
    endRemoveRows();
    // Deleted after endRemoveRows, when the views have been told to drop the row that pointed to
    // it.
    delete item;
    return true;
}

void AbstractSurfaceTree::setSurfaceChecked(Id surfaceId, bool checked)
{
    SurfaceViewerItem* item = findItem(surfaceId);
    if (!item)
        return;
    // Goes through the node, so itemStatusChange is emitted just as for a click in a view.
    item->setChecked(checked);
    const QModelIndex index = indexOf(item);
    if (index.isValid())
        emit dataChanged(index, index, {Qt::CheckStateRole});
}

// Meant to be reached through a node's signal, because sender() is what identifies the node;
// without such a sender nothing is emitted.
void AbstractSurfaceTree::itemCheckedChange(bool checked)
{
    if (auto* item = qobject_cast<SurfaceViewerItem*>(sender()))
        emit itemStatusChange(checked, item);
}
