#pragma once
// The overview page of a scenario: its general parameters, its destinations and every
// per-period parameter in one table.

#include "data/ScenarioData.h"

#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <memory>

class ConstraintsGeneral;
class DestinationDelegate;
class DestinationModel;
class PeriodDelegate;
class PeriodModel;
class QLineEdit;
class QTableView;
class RegExpValidation;

namespace Ui {
class FormSchedule;
}

/// Created by the scenario tab over one scenario; keeps no copy of its data. Put under
/// the edit lock: a locked scenario ignores edits of the general fields, and the buttons
/// ask the lock's question. Ranges added or removed here revalidate the scenario as the
/// economics page does. GUI thread only.
class FormSchedule : public QWidget {
    Q_OBJECT
public:
    FormSchedule(QWidget* parent, SharedScenario scenario);
    ~FormSchedule() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    SharedScenario scenario() const { return scenario_; }
    PeriodModel* periodModel() const { return periodModel_; }
    PeriodDelegate* periodDelegate() const { return periodDelegate_; }
    DestinationModel* destinationModel() const { return destinationModel_; }
    QTableView* periodTable() const;
    QTableView* destinationTable() const;

    /// Enables the destination buttons by the add limit and outlines an empty table.
    void updateDestinationButtons();

signals:
    void formStatusChanged();
    void showDestination(bool showGroups);
    void showSurfaceLimits();

public slots:
    void updateStatus(int status);
    void on_discountRate_textChanged(const QString& text);
    void on_miningCost_textChanged(const QString& text);
    void on_rehandlingStock_textChanged(const QString& text);
    void densityDefault_textChanged(const QString& text);
    void densityField_currentIndexChanged(const QString& text);
    void slopeDefault_textChanged(const QString& text);
    void slopeField_currentIndexChanged(const QString& text);
    void on_addProcess_clicked();
    void on_addDump_clicked();
    void on_removeDestination_clicked();
    void on_addPeriods_clicked();
    void on_removePeriods_clicked();
    void on_destinations_doubleClicked(const QModelIndex& index);
    void on_tableConstraint_doubleClicked(const QModelIndex& index);
    void showToolTip(const QString& text);

private:
    void loadGeneral();
    void setupDestinationsTable();
    void addDestination(bool process);
    void removeDestination();
    void addRange();
    void removeRange();
    void setLineStyle(QLineEdit* edit, bool valid);
    /// Writes a general setting, false when the scenario may not be edited; a failure is
    /// warned.
    bool writeGeneral(const std::function<void(ConstraintsGeneral&)>& write);
    int economicFieldCount() const;

    std::unique_ptr<Ui::FormSchedule> ui_;
    SharedScenario scenario_;
    PeriodModel* periodModel_ = nullptr;
    PeriodDelegate* periodDelegate_ = nullptr;
    DestinationModel* destinationModel_ = nullptr;
    DestinationDelegate* destinationDelegate_ = nullptr;
    RegExpValidation* validation_ = nullptr;
    QMetaObject::Connection densityDefault_, densityField_, slopeDefault_, slopeField_;
};
