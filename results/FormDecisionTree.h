#pragma once
// The decision-tree page: one tab per decision tree with the table of its scenarios, a
// chart across the scenarios of the shown tree, and what a planner does with trees and
// scenarios there: create, copy, rename, move, delete, queue, export and import.

#include "data/ProjectData.h"
#include "oldb/Types.h"
#include "results/DecisionTreeChartData.h"

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <memory>

class DecisionTreeChartGenerator;
class QAction;
class QMenu;
class QTableView;
class QTimer;
class QVTKOpenGLStereoWidget;
class ScenarioDelegate;
class ScenarioTable;
class vtkChartXY;
class vtkRenderWindow;

namespace Ui {
class FormDecisionTree;
}

/// Created by the scenarios ribbon page, one per open project (the project may be null:
/// the page then shows only the "+" tab and does nothing). Tabs are mapped to trees by
/// the page widget's "treeId" property, never by name; the "+" tab, always last, adds a
/// tree. Operations act on the project's current scenario, which the page follows.
///
/// The chart is drawn into a vtkChartXY that always exists; the VTK widget that shows it
/// is made only where the platform offers OpenGL windows (not offscreen), so everything
/// but the drawing itself works without a display.
///
/// Export and import: the page emits `exportRequested` (the preselection) and
/// `importRequested`; the host opens its export or import dialog and hands the user's
/// choice back through `exportSelection` / `importSelection`, then shows its result box.
///
/// GUI thread only: its delays are single-shot timers owned by the page, so none fires
/// once the page is gone. No exception leaves a slot.
class FormDecisionTree : public QWidget {
    Q_OBJECT
public:
    /// The widgets and models of one tree's tab; the page owns them.
    struct TreeTab {
        QPointer<QWidget> page;
        QPointer<QTableView> view;
        QPointer<ScenarioTable> table;
        QPointer<ScenarioDelegate> delegate;
    };

    /// The title of the cumulative chart, drawn as lines over the years.
    static const QString kCumulativeTitle;

    FormDecisionTree(QWidget* parent, QSharedPointer<ProjectData> project);
    ~FormDecisionTree() override;

    /// Shows or hides the chart's VTK widget (while the backstage covers the window);
    /// nothing else changes. Nothing without a widget.
    void setVtkWidgetVisible(bool visible);
    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedProject project() const { return project_; }

    // ---- tabs
    /// 0 for an index outside the tabs, the "+" tab or a tab without a tree.
    oldb::Id treeIdOfTab(int index) const;
    /// The tree of the current tab, 0 when it has none.
    oldb::Id currentTabTreeId() const;
    /// The tab index of the tree, -1 when it has no tab.
    int tabIndexOfTree(oldb::Id treeId) const;
    /// Null when the tree has no tab.
    QTableView* viewOfTree(oldb::Id treeId) const;
    ScenarioTable* tableOfTree(oldb::Id treeId) const;
    /// The tab the tab menu, "Rename", "Delete" and "Export" act on.
    int lastClickedTab() const { return lastTabIndex; }

    // ---- chart pane
    /// Whether this platform can host the VTK widget (not so offscreen or without a
    /// windowing system with OpenGL).
    static bool canHostChartWidget();
    /// Null where the platform cannot host it.
    QVTKOpenGLStereoWidget* chartWidget() const;
    /// Null without the chart widget.
    vtkRenderWindow* renderWindow() const;
    /// The chart the pane draws into; always there.
    vtkChartXY* chart() const;
    const DecisionTreeChartData& chartRecord() const { return currentChart; }
    QString chartAttribute() const { return currentAttribute; }
    bool isChartShown() const { return chartShown; }
    bool isMultiSeriesChart() const { return multiSeriesChart; }
    /// The plot that marks the active scenario in a parameter chart, -1 when none.
    int highlightPlot() const { return highlightPlotIndex; }
    /// Makes the record the current chart and draws it; a record without series hides
    /// the pane as an empty one does.
    void showChart(const DecisionTreeChartData& record);
    /// Positions below count where both xs and ys are finite; a missing entry is not.
    static int countFinitePairs(const QVector<double>& xs, const QVector<double>& ys, int count);

    // ---- names
    /// "scenario-01", or the first free number (two digits at least) above it.
    static QString proposedScenarioName(const QStringList& takenNames);
    /// "Base-01" for "Base", or the first free number above it.
    static QString proposedCopyName(const QString& name, const QStringList& takenNames);

    // ---- export and import, completed by the host's dialogs
    /// A relative path lies in the folder of the project's file (when the project has a
    /// path); the result is absolute.
    static QString resolveExportPath(const QString& chosen, const SharedProject& project);
    /// Writes the selection (tree id -> scenario ids) to the file chosen in the export
    /// dialog; `writtenPath` receives the absolute path. False, with the database's
    /// warning, when nothing was written.
    bool exportSelection(const QString& chosenPath, const oldb::Selection& selection, QString* writtenPath = nullptr);
    /// Imports the selection of the source project chosen in the import dialog; new
    /// trees get their tabs when the project reports the change. A refusal (nothing
    /// imported: a scenario does not fit this project) goes to `refusal` when given.
    bool importSelection(std::shared_ptr<oldb::IProject> source, const oldb::Selection& selection,
                         QString* refusal = nullptr);

signals:
    void editScenarioSended(SharedScenario scnData);
    void showScenarioSended(SharedScenario scnData);
    /// 10 ms after an abandoned click on "+".
    void showLastTabScenarioIndex();
    /// A table click that no double click followed.
    void itemScenarioClicked();
    /// Just before each editScenarioSended and showScenarioSended.
    void sendScenario(SharedScenario scnData);
    void setFocusViewer();
    void viewerItem(const QString& item);
    void startWizardValidation();
    /// Before a scenario is deleted, moved to another tree or queued by "Run all": its
    /// scenario tabs must close.
    void removeScnTabBar(oldb::Id scnId);
    /// "Export" or "Export Tree" (all scenarios of the tree) or "Export Scenario" (that
    /// one): the host opens the export dialog with this preselection, both options
    /// checked, and completes through exportSelection.
    void exportRequested(oldb::Id treeId, const QList<oldb::Id>& scenarioIds);
    /// "Import": the host opens the import dialog and completes through importSelection.
    void importRequested();

public slots:
    void singleScenarioClicked();
    /// Rebuilds the current chart's attribute for the current tab's tree.
    void refreshChart();
    /// Tabs for trees that have none, and a repaint of every table.
    void refreshTable();
    /// The refresh timer's work: refreshTable while the queue holds entries and the
    /// tabs are visible.
    void updateProgress();
    /// Adds the tree's tab when the project has the tree and it has no tab yet.
    void ensureTreeTabExists(oldb::Id treeId);

private slots:
    // ---- trees and tabs (FormDecisionTree.cpp)
    void addTable(oldb::Id treeId);
    void on_tabScenario_tabBarClicked(int index);
    /// -1: the tab at lastTabIndex.
    void on_tabScenario_tabBarDoubleClicked(int index = -1);
    void focusLastTabScenarioIndex();
    void onTabScenarioDelete();
    void onTabScenarioCustomContextMenuRequested(const QPoint& pos);
    void onTabScenarioTabMoved(int from, int to);
    void orderTreeChange(int logicalIndex, Qt::SortOrder order);
    void setFocusTree(oldb::Id treeId);
    bool callShareTree();
    bool callShareScenario();
    void on_exportTo_clicked();
    void on_importFrom_clicked();
    void on_pb_validation_clicked();
    /// Forgets a removed scenario in the footer and the chart, whoever removed it.
    void onScenarioRemoved(oldb::Id treeId, oldb::Id scnId);

    // ---- scenarios (FormDecisionTreeOperations.cpp)
    bool addNewScenarioInProject();
    void onTableScenarioClicked(const QModelIndex& index);
    void onTableScenarioDoubleClicked(const QModelIndex& index);
    void onTableScenarioCustomContextMenuRequested(const QPoint& pos);
    void itemScenarioClickedEvent();
    void activeScenario(oldb::Id treeId, oldb::Id scnId);
    void onRenameScenario();
    void moveScenarioToTree(oldb::Id scnId, oldb::Id treeOldId, oldb::Id treeNewId);
    void onMoveToTree();
    void onMoveToTreeMulti();
    bool deleteItemFilesTypeScenario();
    void openScenarioFolder();
    void on_pb_viewScenario_clicked();
    void on_pb_openScenario_clicked();
    void duplicateScenario();
    void deleteScenarioResults();
    void deleteSelectedScenarios();
    void runSelectedScenarios();
    void on_duplicate_clicked();
    void on_addNew_clicked();
    void onReloadXMLclicked();

    // ---- chart pane (FormDecisionTreeChart.cpp)
    void onAttributeSelected(const QString& attributeId);
    void simulateScrollDown();
    void onSelectParamClicked();
    void on_splitter_splitterMoved(int pos, int index);

private:
    struct ChartObjects;
    /// Defined beside the chart code, where the VTK types are complete.
    struct ChartObjectsDeleter {
        void operator()(ChartObjects* objects) const;
    };

    // ---- trees and tabs
    void ensureAddTab();
    /// Makes the tab current; a tree's tab also becomes the remembered one.
    void showTab(int index);
    bool isAddTab(int index) const;
    const TreeTab* treeTab(oldb::Id treeId) const;
    /// Whether a scenario of the tree waits in the queue or runs; such a tree stays.
    bool isTreeBusy(oldb::Id treeId);
    void removeTreeTab(int index, oldb::Id treeId);
    void handleTreeBarRelease();
    void showScenarioPathElided();

    // ---- scenarios
    bool currentScenarioExists();
    SharedScenario currentScenario();
    QModelIndex selectScenarioRow(oldb::Id treeId, oldb::Id scnId);
    bool openScenarioRow(oldb::Id treeId, oldb::Id scnId);
    void waitForDoubleClick();
    void setScenarioButtons(bool enabled, bool duplicateAllowed);
    /// The tree the dialog chose: found by name or made when its name is not that of
    /// its id; the fallback when it chose none. 0 when none can be had.
    oldb::Id resolveDialogTree(const QString& treeName, oldb::Id treeId, const QString& fallbackName,
                               oldb::Id fallbackId);
    /// The "Move to" submenu of every tree but `exceptTree`; null when there is none.
    QMenu* buildMoveMenu(QMenu* parent, oldb::Id exceptTree, bool multi);
    QList<int> selectedRows(QTableView* view) const;
    void showScenarioMenu(QTableView* view, const QPoint& pos, oldb::Id treeId);
    void showSelectionMenu(QTableView* view, const QPoint& pos, oldb::Id treeId, const QList<int>& rows);
    /// Emits exportRequested and returns whether the host's export wrote the file (the
    /// host completes through exportSelection before the emit returns).
    bool requestExport(oldb::Id treeId, const QList<oldb::Id>& scenarioIds);

    // ---- chart pane
    void createChartView();
    void releaseChartView();
    bool isChartWidgetObject(QObject* watched) const;
    void showTreeChart(oldb::Id treeId);
    /// Shows the record; its attribute becomes the one a refresh draws again.
    void showAndKeepChart(const DecisionTreeChartData& record);
    void buildChartTable(const DecisionTreeChartData& record);
    void buildParameterChart();
    void buildCumulativeChart();
    void setChartSelection(oldb::Id treeId, oldb::Id scnId);
    void updateChartHighlight();
    void highlightPoint(oldb::Id scnId, const QString& label);
    void highlightSeries(oldb::Id scnId);
    void renderChart();
    /// Fits the axes to the data with one wheel step of margin, and fixes them.
    void fitAxesWithMargin();
    QMenu* buildChartMenu();
    bool handleChartMouse(QEvent* event);

    std::unique_ptr<Ui::FormDecisionTree> ui_;
    SharedProject project_;
    QMap<oldb::Id, TreeTab> treeTabs_;
    QTimer* refreshTimer_ = nullptr;
    DecisionTreeChartGenerator* generator_ = nullptr;
    std::unique_ptr<ChartObjects, ChartObjectsDeleter> chartObjects_;
    QPoint rightPressPosition_;
    /// The button of the last press on the tab bar, which reports presses of any button.
    Qt::MouseButton lastBarPressButton_ = Qt::LeftButton;
    /// Whether the last exportSelection wrote its file.
    bool lastExportWritten_ = false;

    // Page state; a pending single click runs only while armed and not interrupted.
    bool singleClickArmed = true;
    bool clickInterrupted = false;
    int lastTabIndex = 0;
    QString currentAttribute = QStringLiteral("npv");
    QList<int> storedSplitterSizes;
    bool chartShown = false;
    DecisionTreeChartData currentChart;
    bool multiSeriesChart = false;
    int highlightPlotIndex = -1;
    oldb::Id selectedTreeId = 0;
    oldb::Id selectedScenarioId = 0;
    /// A chart redraw after removals is due; several removals redraw once.
    bool chartRefreshPending_ = false;
};
