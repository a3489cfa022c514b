#pragma once
// The period ranges of a scenario as a list with buttons that add and remove ranges,
// and below it the chart of elapsed years per period.

#include "data/ScenarioData.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class AsynchronousToolTip;
class PeriodChart;
class PeriodsDelegate;
class PeriodsModel;
class QQuickWidget;
class QTableView;

namespace Ui {
class FormPeriods;
}

/// Over one scenario; keeps no copy of its data. Put under the edit lock: a queued,
/// running or optimised scenario is never written. A scenario without a stored range
/// gets its first range stored when the form opens while it may be edited. The chart
/// is drawn again on every change of the ranges. GUI thread only.
class FormPeriods : public QWidget {
    Q_OBJECT
public:
    FormPeriods(QWidget* parent, SharedScenario scenario);
    ~FormPeriods() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedScenario scenario() const { return scenario_; }
    PeriodsModel* model() const { return model_; }
    PeriodsDelegate* delegate() const { return delegate_; }
    QTableView* table() const;
    QQuickWidget* chartView() const { return chartView_; }
    PeriodChart* chart() const { return chart_; }
    /// Whether the ranges were valid when the status was last taken.
    bool isValid() const { return valid_; }

signals:
    void formStatusChanged();
    void changeToolTipsTable(QString text);
    void showToolTipInOverview(QString text);
    /// Declared as on the other parameter forms; this form has no capacities to name.
    void sendMaxProductionNames(QStringList names, QVector<bool> isProcess);

public slots:
    /// At the current cell while the table is shown, else to the overview.
    void showTooltip(const QString& msg);
    /// Takes the ranges' validity, tells the host, and draws the chart again.
    void statusChange();
    /// A range after the current row's, else one at the end; the current cell moves down.
    void on_addPeriods_clicked();
    /// Removes the current row's range after the user confirmed it.
    void on_removePeriods_clicked();
    void on_tableRange_customContextMenuRequested(const QPoint& pos);

private:
    void addRange();
    void removeRange();
    void handleTableEvent(QEvent* event);
    /// After every change of the ranges: their validity, and the chart drawn again.
    void followRanges();

    std::unique_ptr<Ui::FormPeriods> ui_;
    SharedScenario scenario_;
    PeriodsModel* model_ = nullptr;
    PeriodsDelegate* delegate_ = nullptr;
    bool valid_ = false;
    AsynchronousToolTip* toolTip_ = nullptr;
    PeriodChart* chart_ = nullptr;
    QQuickWidget* chartView_ = nullptr;
};
