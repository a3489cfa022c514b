#pragma once
// The material-flow page of a scenario: the production capacities of every destination
// and group of destinations per period range.

#include "data/ScenarioData.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class AsynchronousToolTip;
class CopyPasteTableView;
class ProductionDelegate;
class ProductionModel;

namespace Ui {
class FormProduction;
}

/// Created by the scenario tab over one scenario; keeps no copy of its data. Period
/// ranges are added and removed on the economics page; here their To and Timeframe and
/// the capacities are edited. Put under the edit lock. A scenario that has no period
/// range stored yet gets its first range stored when the page opens while it may be
/// edited. GUI thread only.
class FormProduction : public QWidget {
    Q_OBJECT
public:
    FormProduction(QWidget* parent, SharedScenario scenario);
    ~FormProduction() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedScenario scenario() const { return scenario_; }
    ProductionModel* model() const { return model_; }
    ProductionDelegate* delegate() const { return delegate_; }
    CopyPasteTableView* table() const;

signals:
    void formStatusChanged();
    void showToolTipInOverview(QString text);
    void changeToolTipsTable(QString text);
    void sendMaxProductionNames(QStringList names, QVector<bool> isProcess);

public slots:
    void showTooltip(const QString& text);
    void statusChange();

private:
    void handleTableEvent(QEvent* event);

    std::unique_ptr<Ui::FormProduction> ui_;
    SharedScenario scenario_;
    ProductionModel* model_ = nullptr;
    ProductionDelegate* delegate_ = nullptr;
    AsynchronousToolTip* toolTip_ = nullptr;
    bool onboardingShown_ = false;
};
