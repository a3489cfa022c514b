#pragma once
// The sum constraints page of a scenario: one tab per destination and per group of
// destinations, each with the sum constraints table of that route.

#include "data/ScenarioData.h"
#include "oldb/Types.h"
#include "scenario/RouteTab.h"

#include <QList>
#include <QWidget>

#include <memory>

class QTabWidget;
class SumDelegate;
class SumModel;

namespace Ui {
class FormSum;
}

/// One route's tab: the table over the form's model; the tab shares its delegate with
/// the form, and the last of the two to go takes it along.
class TabSum : public RouteTab {
    Q_OBJECT
public:
    TabSum(SumModel* model, std::shared_ptr<SumDelegate> delegate, QWidget* parent);
    /// The table goes before the delegate it paints with.
    ~TabSum() override;

    SumModel* model() const { return model_; }
    SumDelegate* delegate() const { return delegate_.get(); }

private:
    SumModel* model_;
    std::shared_ptr<SumDelegate> delegate_;
};

/// Created by the scenario tab over one scenario; keeps no copy of its data. Built as the
/// average constraints page, without a calculator: the sum table has no weight. GUI
/// thread only.
class FormSum : public QWidget {
    Q_OBJECT
public:
    FormSum(QWidget* parent, SharedScenario scenario);
    ~FormSum() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void addRouteTab(oldb::Id routeId, int routeType);

    SharedScenario scenario() const { return scenario_; }
    QTabWidget* tabs() const { return tabs_; }
    QList<TabSum*> routeTabs() const;
    bool isValid() const { return valid_; }

public slots:
    void changeStatus();

private:
    std::unique_ptr<Ui::FormSum> ui_;
    SharedScenario scenario_;
    QTabWidget* tabs_ = nullptr;
    bool valid_ = true;
    bool onboardingShown_ = false;
    /// The delegate of the tab made last; each delegate has no QObject parent.
    std::shared_ptr<SumDelegate> delegate_;
};
