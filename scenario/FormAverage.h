#pragma once
// The average constraints page of a scenario: one tab per destination and per group of
// destinations, each with the average constraints table of that route.

#include "data/ScenarioData.h"
#include "oldb/Types.h"
#include "scenario/RouteTab.h"

#include <QList>
#include <QWidget>

#include <memory>

class AverageDelegate;
class AverageModel;
class QTabWidget;

namespace Ui {
class FormAverage;
}

/// One route's tab: the table over the form's model and delegate (both owned by the form).
class TabAverage : public RouteTab {
    Q_OBJECT
public:
    TabAverage(AverageModel* model, AverageDelegate* delegate, QWidget* parent);
    ~TabAverage() override;

    AverageModel* model() const { return model_; }
    AverageDelegate* delegate() const { return delegate_; }

private:
    AverageModel* model_;
    AverageDelegate* delegate_;
};

/// Created by the scenario tab over one scenario; keeps no copy of its data. The tabs are
/// the scenario's destinations, then its groups, each in the scenario's order, fixed when
/// the page is built. A tab whose table holds an invalid cell carries the warning icon.
/// Put under the edit lock. GUI thread only.
class FormAverage : public QWidget {
    Q_OBJECT
public:
    FormAverage(QWidget* parent, SharedScenario scenario);
    ~FormAverage() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void addRouteTab(oldb::Id routeId, int routeType);

    SharedScenario scenario() const { return scenario_; }
    QTabWidget* tabs() const { return tabs_; }
    /// The route tabs in tab order.
    QList<TabAverage*> routeTabs() const;
    /// No table held an invalid cell at the last changeStatus.
    bool isValid() const { return valid_; }

signals:
    /// The user asked for a new field ("Add New" in a weight editor).
    void openCalculator();

public slots:
    void callCalculator();
    void changeStatus();

private:
    std::unique_ptr<Ui::FormAverage> ui_;
    SharedScenario scenario_;
    QTabWidget* tabs_ = nullptr;
    bool valid_ = true;
    bool onboardingShown_ = false;
};
