#pragma once
// The destinations page of a scenario: the destinations table with the choice of a
// predefined-destinations field, and the destination groups table; the first section
// of the scenario's run-state chain.

#include "data/ScenarioData.h"
#include "oldb/oldb.h"

#include <QFutureWatcher>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class FormDestinations;
}
class DestinationDelegate;
class DestinationModel;
class GroupDelegate;
class GroupModel;

/// Everything goes through the scenario's ScenarioData; every action asks the edit
/// lock first. New destinations come from the add-destination dialog, at most one per
/// economic-value field of the first block model. GUI thread; only the listing of a
/// predefined-destinations field's values runs on Qt's global thread pool.
class FormDestinations : public QWidget {
    Q_OBJECT
public:
    FormDestinations(QWidget* parent, SharedScenario scenario);
    ~FormDestinations() override;

    void showGroupsTab();
    /// The validation wizard's page shows only the destinations table.
    void hideTabBar();
    void hidePredefinedDestinations();
    void hideStockpileColumn();

    DestinationModel* destinationModel() const { return destinationModel_; }
    GroupModel* groupModel() const { return groupModel_; }
    /// The form's validity flag, as changeValidForm last set it.
    bool isFormValid() const { return valid_; }

    /// "Values in column: { a, b }": the distinct texts of column 0 of the field over
    /// every block of the grid, in UTF-16 order, the empty text left out. Runs on a pool
    /// thread; never throws.
    static QString listFieldValues(std::shared_ptr<oldb::IModel> model, oldb::Id fieldId);
    /// The same for a column already read; a cell that cannot be read counts as
    /// "invalid cell".
    static QString describeColumnValues(const std::shared_ptr<oldb::IColumn>& column,
                                        const std::shared_ptr<oldb::IGrid>& grid);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void formStatusChanged();
    void openCalculator();

public slots:
    void changeValidForm(bool isValid);
    void on_addProcess_clicked();
    void on_addDump_clicked();
    void on_removeDestination_clicked();
    void on_addGroup_clicked();
    void on_groups_clicked(const QModelIndex& index);
    void setWarningGroups(const QString& warning);
    void setWarningDestinations(const QString& warning);
    void on_removeGroup_clicked();
    void on_tabWidget_currentChanged(int index);
    /// Refills the predefined-destinations choice and shows the field the scenario stores.
    void updatedModel();
    void on_predefinedDestination_currentTextChanged(const QString& text);
    void runOnboarding();
    void handleFutureResult();

private:
    void addDestination(bool dump);
    /// What the page says about the destinations (red outline of an empty table, the
    /// add buttons' help, the remove button); true when there is at least one.
    bool checkStatus();
    int addLimit() const;
    oldb::Id firstModelId() const;
    void startValueListing(oldb::Id fieldId, const QString& name);
    QString boxTitle() const;

    Ui::FormDestinations* ui;
    SharedScenario scenario_;
    DestinationModel* destinationModel_ = nullptr;
    DestinationDelegate* destinationDelegate_ = nullptr;
    GroupModel* groupModel_ = nullptr;
    GroupDelegate* groupDelegate_ = nullptr;
    bool onboardingStarted_ = false;
    QFutureWatcher<QString> watcher_;
    /// The field whose values are being listed; a listing of another one is dropped.
    QString listedField_;
    bool valid_ = false;
};
