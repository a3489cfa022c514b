#pragma once
// The results viewer of one optimised scenario: its result series in a tree of check
// boxes, the checked one drawn as an XY chart and shown as a table, the run's warnings,
// and the button that opens the scenario's spreadsheet report.

#include "data/ScenarioData.h"
#include "results/ChartTableModel.h"
#include "results/DecisionTreeChartData.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <memory>

class QModelIndex;
class QTreeWidgetItem;
class vtkChartXY;
class vtkContextView;
class vtkGenericOpenGLRenderWindow;

namespace Ui {
class FormReport;
}

/// One page per scenario, built once: the series are never rebuilt. At most one series
/// is checked, and the checked one is drawn. The chart is drawn into a VTK widget only
/// where the platform renders through OpenGL on a display (`canRenderCharts`); elsewhere
/// (offscreen) a note takes the widget's place and the chart is still filled, unrendered.
/// GUI thread only; nothing thrown reaches the event loop.
class FormReport : public QWidget {
    Q_OBJECT
public:
    FormReport(QWidget* parent, SharedScenario scenario);
    ~FormReport() override;

    /// False on platforms without an OpenGL display ("offscreen", "minimal", ...), where
    /// creating a VTK render window would crash.
    static bool canRenderCharts();

    QString currentKey() const { return currentKey_; }
    const QMap<QString, DecisionTreeChartData>& seriesMap() const { return series_; }
    /// The tree item of a series key; null when the page has no such series.
    QTreeWidgetItem* seriesItem(const QString& key) const { return items_.value(key); }
    /// The seven group items in their order ("Production" ... "NPV").
    QList<QTreeWidgetItem*> groupItems() const { return groups_; }
    ChartTableModel* tableModel() const { return table_; }
    vtkChartXY* chart() const;
    /// The render window; null where charts cannot be rendered.
    vtkGenericOpenGLRenderWindow* renderWindow() const;
    /// The widget in the chart's place: the VTK widget "vtkWidget", or the note.
    QWidget* chartWidget() const { return chartWidget_; }
    bool hasResult() const { return result_ != nullptr; }

public slots:
    void onItemChanged(QTreeWidgetItem* item, int column);
    void on_treeWidget_clicked(const QModelIndex& index);
    void on_exportXlsx_clicked();
    /// Any run state but 11 drops the result and hides the warnings; the series stay.
    void updatedScenario(int status);
    /// Hides the native chart while the backstage covers the page.
    void setVtkWidgetVisible(bool visible);

signals:
    /// Declared for the shell, which passes it on to the 3-D viewer; never emitted here.
    void viewerItem(const QString& item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupChart();
    void buildSeriesTree();
    QTreeWidgetItem* addSeriesItem(const QString& label, const QString& key, QTreeWidgetItem* group);
    void drawChart(const QString& key);
    void render();
    void fitTableColumns();
    void showWarnings();
    void fitWarningsHeight();

    std::unique_ptr<Ui::FormReport> ui_;
    SharedScenario scenario_;
    std::shared_ptr<oldb::IResult> result_;
    QMap<QString, DecisionTreeChartData> series_;
    QMap<QString, QTreeWidgetItem*> items_;
    QList<QTreeWidgetItem*> groups_;
    QString currentKey_;
    ChartTableModel* table_ = nullptr;
    QWidget* chartWidget_ = nullptr;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow_;
    vtkSmartPointer<vtkContextView> view_;
    vtkSmartPointer<vtkChartXY> chart_;
    /// Set while the page unchecks the other series itself.
    bool updatingChecks_ = false;
    /// The series under the last press and its check state then: a click that the check
    /// box already toggled is not toggled again.
    QString pressedKey_;
    int pressedState_ = -1;
};
