/*
 * Serves a project's trees and scenarios to Qt views as a two-level model with a check box on each
 * row. The constructor runs build() once, which creates a DashboardItem for each row; the model
 * functions then answer from those items, and each index carries a pointer to its item. The root
 * item is not a row: it stands for the invalid index and its text is the column header. After the
 * build, setData changes only check states.
 */
#include "results/AbstractDashboardTree.h"

#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "results/DashboardItem.h"

#include <QDebug>
#include <QFileInfo>

#include <exception>

namespace {

/// Role 257: the item's text read as a path, made absolute.
constexpr int kAbsolutePathRole = 257;

}  // namespace

AbstractDashboardTree::AbstractDashboardTree(QObject* parent, SharedProject project)
    : QAbstractItemModel(parent), project_(std::move(project))
{
    // Built in the constructor: a failure leaves the items read so far rather than
    // reaching whoever made the model.
    try {
        build();
    } catch (const std::exception& e) {
        qWarning() << "Error build dashboard tree:" << e.what();
    } catch (...) {
        qWarning() << "Error build dashboard tree: unknown error.";
    }
}

// Defined here, where DashboardItem is a complete type, as deleting root_ requires.
AbstractDashboardTree::~AbstractDashboardTree() = default;

void AbstractDashboardTree::build()
{
    // Made before the early returns, so a model without a project still has a root and reports
    // zero rows.
    root_ = std::make_unique<DashboardItem>(QStringList{project_ ? project_->getName() : QString()},
                                            DashboardItem::ProjectItem);
    if (!project_)
        return;
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    if (!database)
        return;
    for (oldb::Id treeId : project_->getTreeIds()) {
        std::shared_ptr<oldb::ITree> tree = database->getTree(treeId);
        // An unreadable tree still gets its row; the data layer has logged why.
        const QString treeName = tree ? QString::fromStdString(tree->getInfo().name) : QString();
        auto* treeItem = new DashboardItem({treeName}, DashboardItem::TreeItem);
        // Appended before its scenarios are read, so the row is kept if reading them throws.
        root_->appendChild(treeItem);
        if (!tree)
            continue;
        for (oldb::Id scenarioId : tree->getScenarioIds()) {
            SharedScenario scenario = project_->getScenario(treeId, scenarioId);
            treeItem->appendChild(
                new DashboardItem({scenario ? scenario->getName() : QString()}, DashboardItem::ScenarioItem));
            // Runs after the row is added; a throw here ends the build but keeps this row.
            if (scenario && !scenario->isLoaded())
                scenario->setupConstraints();
        }
    }
}

DashboardItem* AbstractDashboardTree::itemAt(const QModelIndex& index) const
{
    // The pointer was stored by createIndex in index() or parent(), so only indexes of this model
    // may be passed in.
    return index.isValid() ? static_cast<DashboardItem*>(index.internalPointer()) : nullptr;
}

QModelIndex AbstractDashboardTree::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount, which also rejects negative
    // numbers.
    if (!root_ || !hasIndex(row, column, parent))
        return QModelIndex();
    DashboardItem* parentItem = parent.isValid() ? itemAt(parent) : root_.get();
    DashboardItem* child = parentItem->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex AbstractDashboardTree::parent(const QModelIndex& index) const
{
    DashboardItem* item = itemAt(index);
    DashboardItem* parentItem = item ? item->parentItem() : nullptr;
    // Tree rows hang from the root and so have no parent index. A scenario row gets its tree's
    // index.
    if (!parentItem || parentItem == root_.get())
        return QModelIndex();
    // Column 0, because rowCount gives children to that column only.
    return createIndex(parentItem->row(), 0, parentItem);
}

int AbstractDashboardTree::rowCount(const QModelIndex& parent) const
{
    if (!root_ || parent.column() > 0)
        return 0;
    const DashboardItem* item = parent.isValid() ? itemAt(parent) : root_.get();
    return item->childCount();
}

int AbstractDashboardTree::columnCount(const QModelIndex& parent) const
{
    if (!root_)
        return 0;
    const DashboardItem* item = parent.isValid() ? itemAt(parent) : root_.get();
    return item->columnCount();
}

QVariant AbstractDashboardTree::data(const QModelIndex& index, int role) const
{
    const DashboardItem* item = itemAt(index);
    if (!item)
        return QVariant();
    const QString text = item->text(index.column());
    switch (role) {
    // Two states only, as an int: there is no partial state for a tree whose scenarios differ.
    case Qt::CheckStateRole: return int(item->isChecked() ? Qt::Checked : Qt::Unchecked);
    case Qt::ToolTipRole: return text;
    // baseName drops the directory and everything from the first dot: "runs/Mine.v2.h5" is shown
    // as "Mine", while the tool tip keeps the full text.
    case Qt::DisplayRole: return QFileInfo(text).baseName();
    // A relative text is resolved against the current working directory.
    case kAbsolutePathRole: return QFileInfo(text).absoluteFilePath();
    default: return QVariant();
    }
}

bool AbstractDashboardTree::setData(const QModelIndex& index, const QVariant& value, int role)
{
    DashboardItem* item = itemAt(index);
    if (!item || role != Qt::CheckStateRole)
        return false;
    // Qt::Checked (2) and Qt::PartiallyChecked (1) both read as true.
    item->setChecked(value.toBool());
    // Tells attached views to redraw this item. Its parent and children keep their own check
    // states.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant AbstractDashboardTree::headerData(int section, Qt::Orientation orientation, int role) const
{
    // root_ is tested first, since the bounds check reads it. The project name is given whole
    // here, not cut as in data().
    if (root_ && orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < root_->columnCount())
        return root_->text(section);
    return QVariant();
}

Qt::ItemFlags AbstractDashboardTree::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
}
