#pragma once
// The economics page of a scenario: discount rate, stockpiling costs, and the economic
// values table with the buttons that add and remove period ranges.

#include "data/ScenarioData.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <memory>

class AsynchronousToolTip;
class EconomicsDelegate;
class EconomicsModel;
class QLineEdit;
class QTableView;
class RegExpValidation;

namespace Ui {
class FormEconomics;
}

/// Created by the scenario tab (and by the validation wizard, which hides the general
/// fields) over one scenario; keeps no copy of its data. Put under the edit lock: a
/// queued, running or optimised scenario is never written. A scenario that has no
/// period range stored yet gets its first range stored when the page opens while it
/// may be edited, so that it validates as the table shows it. GUI thread only.
class FormEconomics : public QWidget {
    Q_OBJECT
public:
    FormEconomics(QWidget* parent, SharedScenario scenario);
    ~FormEconomics() override;

    /// Shows the table alone: no general fields, no Timeframe and Description columns
    /// (until a structural change rebuilds the columns).
    void hideGeneralGroups();

    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedScenario scenario() const { return scenario_; }
    EconomicsModel* model() const { return model_; }
    EconomicsDelegate* delegate() const { return delegate_; }
    QTableView* table() const;

signals:
    void formStatusChanged();
    /// The user asked for a new economic field ("Add New" in a table editor).
    void openCalculator();
    void showToolTipInOverview(QString text);
    void changeToolTipsTable(QString text);
    void sendMaxProductionNames(QStringList names, QVector<bool> isProcess);

public slots:
    void on_discountRate_textChanged(const QString& text);
    void on_miningCost_textChanged(const QString& text);
    void on_rehandlingStock_textChanged(const QString& text);
    /// A copy of the current row's range, else a first or further range at the end.
    void on_addPeriods_clicked();
    /// Removes the current row's range after the user confirmed it.
    void on_removePeriods_clicked();
    void on_tableEconomics_customContextMenuRequested(const QPoint& position);
    void forwardOpenCalculator();
    void showTooltip(const QString& text);
    void statusChange();

private:
    void addRange();
    void removeRange();
    void loadGeneralFields();
    void applyCostStyles();
    void showWarning(const QString& text);
    void handleTableEvent(QEvent* event);
    void handleLineEditFocus(QLineEdit* edit, QEvent* event);

    std::unique_ptr<Ui::FormEconomics> ui_;
    SharedScenario scenario_;
    EconomicsModel* model_ = nullptr;
    EconomicsDelegate* delegate_ = nullptr;
    AsynchronousToolTip* toolTip_ = nullptr;
    bool onboardingShown_ = false;
    RegExpValidation* validation_ = nullptr;
};
