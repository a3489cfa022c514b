#pragma once
// Page 5, the last page of the new-project wizard: opens the new project, asks for the
// unit of every average field and saves the units into it.

#include "oldb/IModel.h"
#include "oldb/IProject.h"
#include "project/VariableModel.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWizardPage>

#include <memory>
#include <vector>

class QTableView;

/// Lists the average fields of the project's first model with "SELECT UNIT"; once every
/// field has a unit the units are written and the project saved, and both ways out
/// ("&Setup", "View &Model") open. A project that cannot be read or holds no model gives
/// the reason, an empty table and an incomplete page.
class WizardModel : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardModel(QWidget* parent = nullptr);

    void initializePage() override;
    /// Back to the import page: the project is closed (see the .cpp).
    void cleanupPage() override;
    bool isComplete() const override;
    bool validatePage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<oldb::IProject> getProject() const { return project_; }
    VariableModel* variableModel() const { return variableModel_; }
    QTableView* table() const { return table_; }

public slots:
    void changeStatusTable(bool cellValid);
    void clickedViewModel();

signals:
    void runViewModel();

private:
    /// complete := valid; while complete, writes every listed unit and saves the
    /// project; the "View &Model" button follows.
    void refreshComplete();
    bool saveUnits();
    void showTable(const QStringList& names, const QStringList& units);
    void warn(const QString& title, const QString& text);

    std::shared_ptr<oldb::IProject> project_;
    std::shared_ptr<oldb::IModel> model_;
    QString projectPath_;
    std::vector<oldb::Id> averageIds_;
    bool valid_ = false;
    bool complete_ = false;
    QTableView* table_ = nullptr;
    QPointer<VariableModel> variableModel_;
    QPointer<VariableDelegate> delegate_;
    // The wizard's "view model" button, taken as the page is entered: an editor closing
    // with the wizard commits here while the wizard is half destroyed.
    QPointer<QAbstractButton> viewButton_;
};
