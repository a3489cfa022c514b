#pragma once
// The geometric constraints page of a scenario: per period range the mining width and
// length, the bottom width and the vertical rate of advance of its block model.

#include "data/ScenarioData.h"

#include <QWidget>

#include <memory>

class CopyPasteTableView;
class OperationalDelegate;
class OperationalModel;

namespace Ui {
class FormGeometric;
}

/// Created by the scenario tab over one scenario; keeps no copy of its data. A scenario
/// without a block model gets no table model: the page is then invalid and writes
/// nothing. Put under the edit lock. GUI thread only.
class FormGeometric : public QWidget {
    Q_OBJECT
public:
    FormGeometric(QWidget* parent, SharedScenario scenario);
    ~FormGeometric() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setupTable(SharedScenario scenario);

    SharedScenario scenario() const { return scenario_; }
    /// Null for a scenario without a block model.
    OperationalModel* model() const { return model_; }
    OperationalDelegate* delegate() const { return delegate_; }
    CopyPasteTableView* table() const;
    /// Every cell of the table was valid at the last statusChange.
    bool isValid() const { return valid_; }

signals:
    void formStatusChanged();

public slots:
    void statusChange();

private:
    void handleTableKey(QKeyEvent* key);

    std::unique_ptr<Ui::FormGeometric> ui_;
    SharedScenario scenario_;
    OperationalModel* model_ = nullptr;
    OperationalDelegate* delegate_ = nullptr;
    bool onboardingShown_ = false;
    bool valid_ = true;
};
