#pragma once
// The dialog in which a scenario is named, described and placed in a decision tree,
// new or existing. It creates nothing: the caller reads the choices back.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QDialog>
#include <QString>

#include <memory>

class RegExpValidation;
class QShowEvent;

namespace Ui {
class DialogScenario;
}

/// Created per use by the decision-tree page, preset through the setters, run with
/// exec() and read through the getters once it accepted. Scenario names are checked
/// against every tree of the project. Its one lasting effect: accepting the name of a
/// scenario with results deletes those results after the overwrite confirmation.
/// GUI thread only; no exception leaves a slot.
class DialogScenario : public QDialog {
    Q_OBJECT
public:
    /// The texts the user meets, as the tests and the caller see them.
    static const QString TYPE_NEW_TREE;    ///< "<Type new tree name...>"
    static const QString NO_TREE;          ///< "Please, select a decision tree or create a new one."
    static const QString EMPTY_NAME;       ///< "Please, insert at least 1 characters."
    static const QString NAME_TAKEN;       ///< "Scenario name already exists. Please choose a new name."

    /// `scenario` is the one edited or duplicated, null for a new scenario. Without
    /// it the project's current scenario, when there is one, only pre-fills the fields.
    DialogScenario(QWidget* parent, SharedProject project, SharedScenario scenario);
    ~DialogScenario() override;

    /// Chooses the tree of that name, appending it after the new-tree entry when the
    /// list lacks it; `id` is handed back unchanged by treeId().
    void setDecisionTree(const QString& name, oldb::Id id);
    void setScenarioName(const QString& name);
    void setDescription(const QString& description);
    /// Stored as an absolute path; an empty text stays empty, and then OK always closes
    /// the dialog (see on_pb_ok_clicked).
    void setProjectPath(const QString& path);
    /// Shows the choice "Duplicate scenario results", unchecked. Does not validate.
    void setDuplicateMode(bool duplicate);
    /// Whether the given scenario may keep its own name (true at start).
    void setAllowCurrentName(bool allow);

    /// The accepted name; empty when the scenario is duplicated with its results.
    QString scenarioName() const;
    QString description() const;
    /// The tree chosen, or the new name typed.
    QString treeName() const;
    /// The id preset by the constructor or setDecisionTree; choosing another tree does
    /// not change it, so the caller compares treeName() with this tree's name.
    oldb::Id treeId() const;
    /// Duplicate mode and "Duplicate scenario results" checked.
    bool duplicateResults() const;

    /// A press on the suggested name copies it into the name field.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    /// Just before the overwrite confirmation is shown.
    void confirmedDialog();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_decisionTree_activated(int index);
    void on_decisionTree_currentIndexChanged(const QString& text);
    void on_decisionTree_currentTextChanged(const QString& text);
    void on_scenarioName_textChanged(const QString& text);
    void on_copyResults_toggled(bool checked);
    void on_pb_cancel_clicked();
    /// Without a project path the dialog is rejected first, so OK always closes it; an
    /// accepted name of a scenario with results asks before those results go.
    void on_pb_ok_clicked();

private:
    void prefill(const SharedScenario& subject);
    void validate();
    void showWarning(const QString& text, QWidget* widget);
    void setSuggestionVisible(bool visible);
    bool isNameAcceptable(const QString& name) const;
    /// True when the scenario of that name may be overwritten: it has no results, or
    /// the user agreed and they were deleted.
    bool confirmOverwrite(const QString& name);

    std::unique_ptr<Ui::DialogScenario> ui_;
    RegExpValidation* validation_ = nullptr;
    SharedProject project_;
    SharedScenario scenario_;
    QString projectPath_;
    QString acceptedName_;
    QString treeName_;
    oldb::Id treeId_ = 0;
    QString rememberedName_;
    bool allowCurrentName_ = true;
    bool duplicateMode_ = false;
};
