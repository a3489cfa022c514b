#pragma once
// One tab of the average and sum pages: the constraint table of one route, and what the
// two pages share in building and marking their tabs.

#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QString>
#include <QWidget>

#include <functional>

class CopyPasteTableView;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QGridLayout;
class QTabWidget;
class RouteBoundsModel;

/// The table (a copy-and-paste view named after its catalog key) alone in a box layout,
/// with a two-level header. Delete gives every selected cell an empty text: bounds
/// become unconstrained, weights are cleared, period-range cells stay. GUI thread only.
class RouteTab : public QWidget {
    Q_OBJECT
public:
    RouteTab(QAbstractItemModel* model, QAbstractItemDelegate* delegate, QWidget* parent, const QString& tableName);
    ~RouteTab() override;

    CopyPasteTableView* table() const { return table_; }
    /// Whether every cell of the table answers true for role 258.
    bool isTableValid() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    CopyPasteTableView* table_ = nullptr;
};

namespace routetabs {

/// The style of the pages' tab widgets: pane, tabs, then the selected and hovered tab.
extern const QString kPaneStyle;
extern const QString kTabStyle;
extern const QString kSelectedTabStyle;
QString tabWidgetStyleSheet();

/// The pages' tab widget "constraintDestinationTabs", put into the group box's layout.
QTabWidget* addTabWidget(QWidget* form, QGridLayout* layout);
/// Calls `addRouteTab` (route id, route type) for every destination, then every group of
/// the scenario, each in the scenario's order; a failure goes out through the warning.
void addScenarioRoutes(ScenarioData* scenario, const QString& title,
                       const std::function<void(oldb::Id, int)>& addRouteTab);
/// The model lays its rows out again whenever the scenario's period ranges change.
void followRanges(ScenarioData* scenario, RouteBoundsModel* model);
/// Appends the route's tab titled with the destination's or the group's name.
void appendTab(QTabWidget* tabs, RouteTab* tab, ScenarioData* scenario, oldb::Id routeId, int routeType);
/// Gives each tab whose table holds an invalid cell the warning icon, the others none;
/// true when no table holds one.
bool markInvalidTabs(QTabWidget* tabs);

}  // namespace routetabs
