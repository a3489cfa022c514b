/*
 * Builds the tab that shows one route's constraint table and gives the pages the steps to fill
 * their tab widget. A page creates the widget with addTabWidget, lets addScenarioRoutes call back
 * once per route, and in that callback can connect the model with followRanges and add the tab
 * with appendTab. markInvalidTabs later asks each tab for its validity and sets the icons.
 * Scenario reads in addScenarioRoutes and appendTab run inside runGuarded, which takes the title
 * for the failure message.
 */
#include "scenario/RouteTab.h"

#include "common/CopyPasteTableView.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioWrapper.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/RouteBoundsModel.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMinimumSectionSize = 120;
constexpr int kWordMargin = 12;
const QString kWarningIcon = QStringLiteral(":/res/warning.png");

}  // namespace

// Qt's item views take ownership of neither model nor delegate, so the caller must keep both alive
// as long as the table uses them.
RouteTab::RouteTab(QAbstractItemModel* model, QAbstractItemDelegate* delegate, QWidget* parent,
                   const QString& tableName)
    : QWidget(parent), table_(new CopyPasteTableView(this))
{
    table_->setStyleSheet(QStringLiteral("QWidget{border: 1px solid #C2C7CB;}"));
    table_->setObjectName(tableName);
    MessageBar::instance()->setLabelToolTip(table_, this);
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, table_);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    // "<unconstrained>" must fit a column whatever the font.
    const int wordWidth = table_->fontMetrics().horizontalAdvance(StaticValues::UNCONSTRAINED) + kWordMargin;
    // The larger width wins: a word 90 pixels wide needs 102 and leaves the minimum at 120, one of
    // 130 pixels raises it to 142.
    header->setMinimumSectionSize(std::max(kMinimumSectionSize, wordWidth));
    // The header is installed before the model is set, so that setModel hands the model to this
    // header and not to the default one.
    table_->setHorizontalHeader(header);
    table_->setModel(model);
    table_->setItemDelegate(delegate);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    header->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    // Key presses go to the table and not to this widget; without the filter, eventFilter would
    // not see Delete.
    table_->installEventFilter(this);
}

RouteTab::~RouteTab() = default;

bool RouteTab::isTableValid() const
{
    return periodtable::isTableValid(table_->model());
}

bool RouteTab::eventFilter(QObject* watched, QEvent* event)
{
    // The models catch their own failures; nothing of a cell reaches the event loop.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
        periodtable::clearSelectedCells(table_);
    // The key press is not consumed: the base implementation returns false, so after the clearing
    // the table still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

namespace routetabs {

// A const at namespace scope is normally local to its source file; the extern declarations in the
// header make these three strings visible to other files.
const QString kPaneStyle = QStringLiteral("QTabWidget::pane{border: 1px solid #C2C7CB;}QTabWidget::tab-bar {left: 0px;}");
const QString kTabStyle = QStringLiteral(
    "QTabBar::tab {background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #E1E1E1,stop: 0.4 #DDDDDD,stop: "
    "0.5 #D8D8D8, stop: 1.0 #D3D3D3);border: 1px solid #C4C4C3;border-bottom: 0px;border-bottom-color: "
    "#C2C7CB;border-top-left-radius: 0px;border-top-right-radius: 0px;min-width: 8ex;padding: 5px;}");
const QString kSelectedTabStyle = QStringLiteral(
    "QTabBar::tab:selected, QTabBar::tab:hover {background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 "
    "#fafafa, stop: 0.4 #f4f4f4,stop: 0.5 #e7e7e7, stop: 1.0 #fafafa);}QTabBar::tab:selected {border-color: "
    "#9B9B9B;border-bottom-color: #C2C7CB;}QTabBar::tab:!selected {margin-top: 2px;}");

QString tabWidgetStyleSheet()
{
    return kPaneStyle + kTabStyle + kSelectedTabStyle;
}

QTabWidget* addTabWidget(QWidget* form, QGridLayout* layout)
{
    auto* tabs = new QTabWidget(form);
    tabs->setObjectName(QStringLiteral("constraintDestinationTabs"));
    layout->addWidget(tabs);
    return tabs;
}

void addScenarioRoutes(ScenarioData* scenario, const QString& title,
                       const std::function<void(oldb::Id, int)>& addRouteTab)
{
    // A null scenario or wrapper ends the lambda early and no tab is added. After an exception in
    // the middle, the routes already passed to the callback keep their tabs.
    periodtable::runGuarded(scenario, title, [&] {
        if (!scenario)
            return;
        // The constraints are set up first if the scenario is not loaded yet, before the route ids
        // are read.
        if (!scenario->isLoaded())
            scenario->setupConstraints();
        QSharedPointer<ScenarioWrapper> wrapper = scenario->getScenarioWrapper();
        if (!wrapper)
            return;
        for (oldb::Id destination : wrapper->getDestinationIds())
            addRouteTab(destination, int(oldb::RouteType::DESTINATION));
        for (oldb::Id group : wrapper->getGroupIds())
            addRouteTab(group, int(oldb::RouteType::GROUP));
    });
}

void followRanges(ScenarioData* scenario, RouteBoundsModel* model)
{
    if (!scenario)
        return;
    // Connects to the ranges object that the scenario holds at this moment. Qt drops the
    // connection when either side is destroyed. Call this once per model, since a second call
    // would make rangeChanged run twice per change.
    if (QSharedPointer<ConstraintsRanges> ranges = scenario->getRanges())
        QObject::connect(ranges.data(), &ConstraintsRanges::dataChanged, model, &RouteBoundsModel::rangeChanged);
}

void appendTab(QTabWidget* tabs, RouteTab* tab, ScenarioData* scenario, oldb::Id routeId, int routeType)
{
    QString title;
    // Only the name lookup is guarded. If it fails, or there is no scenario, the tab is still
    // added with an empty title. A type other than GROUP is looked up as a destination.
    periodtable::runGuarded(scenario, QStringLiteral("Error read route"), [&] {
        if (scenario)
            title = routeType == int(oldb::RouteType::GROUP) ? scenario->getGroupName(routeId)
                                                             : scenario->getDestinationName(routeId);
    });
    tabs->addTab(tab, title);
    tabs->setStyleSheet(tabWidgetStyleSheet());
}

bool markInvalidTabs(QTabWidget* tabs)
{
    bool valid = true;
    for (int i = 0; i < tabs->count(); ++i) {
        auto* tab = qobject_cast<RouteTab*>(tabs->widget(i));
        // A page that is not a RouteTab has no table to check and counts as valid.
        const bool tabValid = !tab || tab->isTableValid();
        // Setting a null icon removes a warning left by an earlier call.
        tabs->setTabIcon(i, tabValid ? QIcon() : QIcon(kWarningIcon));
        // The loop does not stop at the first invalid tab, because each icon has to be refreshed.
        // With only the second of three tabs invalid, the third still loses its old icon and the
        // result is false.
        valid = valid && tabValid;
    }
    return valid;
}

}  // namespace routetabs
