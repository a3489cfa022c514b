#pragma once
// One node of the viewer's tree: a model, a field, a decision tree, a scenario, a group
// or a drawable result or surface.

#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <vector>

/// The kinds of node; the numbers are stored in item data and compared by the viewer.
enum ViewerItemType {
    ProjectRoot = 1001,
    ModelItem = 1002,
    PropertiesItem = 1003,
    DecisionTreeItem = 1004,
    ScenarioItem = 1005,
    BlocksGroup = 1008,
    SurfacePeriodsGroup = 1009,
    ForceMiningGroup = 1010,
    RestrictMiningGroup = 1011,
    ModelFieldItem = 1012,
    ResultBlocksItem = 1013,
    SurfaceItem = 1014,
};

/// Database ids 0 and all ones name nothing.
inline bool isValidId(oldb::Id id)
{
    return id != 0 && id != oldb::Id(~oldb::Id(0));
}

/// Owns its children. GUI thread only.
class ViewerItem : public QObject {
    Q_OBJECT
public:
    ViewerItem(QObject* model, const std::vector<QString>& texts, int type, ViewerItem* parentItem);
    ~ViewerItem() override;
    ViewerItem(const ViewerItem&) = delete;
    ViewerItem& operator=(const ViewerItem&) = delete;

    void appendChild(ViewerItem* child);
    /// The text of that column; invalid where the item has none.
    QVariant data(int column) const;
    void setChecked(bool checked);
    void setModel(SharedModel model) { this->model = std::move(model); }
    void setScenario(SharedScenario scenario) { this->scenario = std::move(scenario); }
    /// Position among the parent's children; 0 for the root.
    int row() const;
    /// Field, result blocks and surface items.
    bool isCheckable() const;

    std::vector<ViewerItem*> children;
    std::vector<QString> texts;
    ViewerItem* parentItem = nullptr;
    bool checked = false;
    int type = ProjectRoot;
    oldb::Id variableId = 0;
    SharedScenario scenario;
    SharedModel model;
    oldb::Id surfaceId = 0;
};
