#pragma once
// What the partial export and import dialogs share: the check tree with its filter,
// bulk-check and expand buttons and the counter of checked scenarios.

#include "oldb/Types.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace oldb {
class IProject;
}
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class ScenarioCheckTree;

/// A derived dialog builds its form, then hands its shared widgets to bindControls.
/// GUI thread only; no exception leaves a slot.
class ScenarioSelectionDialog : public QDialog {
    Q_OBJECT
public:
    /// Tree id to the checked scenario ids; trees without a checked scenario left out.
    oldb::Selection selection() const;

public slots:
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onInvertSelectionClicked();
    void onFilterTextChanged(const QString& text);
    void onShowOnlySelectedChanged(int state);
    void onTreeItemChanged(QTreeWidgetItem* item, int column);
    void updateCounters();
    void expandAllTrees();
    void collapseAllTrees();
    /// Enables the accepting button; the counter calls it after each change.
    virtual void validateForm() = 0;

protected:
    struct Controls {
        ScenarioCheckTree* tree;
        QLineEdit* filter;
        QCheckBox* onlySelected;
        QLabel* counter;
        QPushButton* selectAll;
        QPushButton* deselectAll;
        QPushButton* invert;
        QPushButton* expand;
        QPushButton* collapse;
    };
    /// The shared widgets of a generated form; both forms use the same object names.
    template <class Form>
    static Controls controlsOf(Form* ui)
    {
        return {ui->scenarioTree,      ui->filterEdit,      ui->showOnlySelected,
                ui->counterLabel,      ui->selectAllButton, ui->deselectAllButton,
                ui->invertSelectionButton, ui->expandAllButton, ui->collapseAllButton};
    }

    using QDialog::QDialog;
    /// Keeps the widgets and connects them to the slots above.
    void bindControls(const Controls& controls);
    ScenarioCheckTree* tree() const { return controls_.tree; }

    /// The folder of the project's file; empty without a project or when it cannot be
    /// read (then the debug output says why).
    static QString projectFolder(const std::shared_ptr<oldb::IProject>& project);

private:
    void applyFilter();

    Controls controls_{};
};
