/*
 * Wires the shared widgets of a scenario dialog to one check tree. Bulk buttons and single ticks
 * change the tree and then reach updateCounters, which rewrites the counter and ends in the
 * derived dialog's validateForm; the filter box, the tick box and the expand buttons change just
 * the view. The slots and selection() go through controls_, whose pointers are null until
 * bindControls has run, so a derived dialog must call that first.
 */
#include "project/ScenarioSelectionDialog.h"

#include "data/FailureText.h"
#include "oldb/IProject.h"
#include "project/ScenarioCheckTree.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

oldb::Selection ScenarioSelectionDialog::selection() const
{
    return tree()->selection();
}

void ScenarioSelectionDialog::bindControls(const Controls& controls)
{
    // Stored before the connections, since the slots find their widgets through controls_ and not
    // through the argument.
    controls_ = controls;
    connect(controls.selectAll, &QPushButton::clicked, this, &ScenarioSelectionDialog::onSelectAllClicked);
    connect(controls.deselectAll, &QPushButton::clicked, this, &ScenarioSelectionDialog::onDeselectAllClicked);
    connect(controls.invert, &QPushButton::clicked, this, &ScenarioSelectionDialog::onInvertSelectionClicked);
    connect(controls.expand, &QPushButton::clicked, this, &ScenarioSelectionDialog::expandAllTrees);
    connect(controls.collapse, &QPushButton::clicked, this, &ScenarioSelectionDialog::collapseAllTrees);
    connect(controls.filter, &QLineEdit::textChanged, this, &ScenarioSelectionDialog::onFilterTextChanged);
    connect(controls.onlySelected, &QCheckBox::stateChanged, this, &ScenarioSelectionDialog::onShowOnlySelectedChanged);
    connect(controls.tree, &QTreeWidget::itemChanged, this, &ScenarioSelectionDialog::onTreeItemChanged);
}

void ScenarioSelectionDialog::onSelectAllClicked()
{
    tree()->checkAllScenarios(ScenarioCheckTree::BulkCheck::All);
    updateCounters();
}

void ScenarioSelectionDialog::onDeselectAllClicked()
{
    tree()->checkAllScenarios(ScenarioCheckTree::BulkCheck::None);
    updateCounters();
}

void ScenarioSelectionDialog::onInvertSelectionClicked()
{
    tree()->checkAllScenarios(ScenarioCheckTree::BulkCheck::Invert);
    updateCounters();
}

void ScenarioSelectionDialog::onFilterTextChanged(const QString&)
{
    applyFilter();
}

void ScenarioSelectionDialog::onShowOnlySelectedChanged(int)
{
    applyFilter();
}

void ScenarioSelectionDialog::onTreeItemChanged(QTreeWidgetItem* item, int column)
{
    // Recounts when the tree reports that the change mattered; other item changes leave the
    // counter and the form alone.
    if (tree()->followCheckChange(item, column))
        updateCounters();
}

void ScenarioSelectionDialog::updateCounters()
{
    // With 3 of 10 scenarios checked the label reads "Selected: 3 / 10 scenarios".
    controls_.counter->setText(QStringLiteral("Selected: %1 / %2 scenarios")
                                   .arg(tree()->checkedScenarioCount())
                                   .arg(tree()->scenarioCount()));
    validateForm();
}

void ScenarioSelectionDialog::expandAllTrees()
{
    tree()->expandAll();
}

void ScenarioSelectionDialog::collapseAllTrees()
{
    tree()->collapseAll();
}

void ScenarioSelectionDialog::applyFilter()
{
    // Both inputs are read afresh, so the two filter slots can ignore their arguments and text and
    // tick box apply together.
    tree()->applyFilter(controls_.filter->text(), controls_.onlySelected->isChecked());
}

QString ScenarioSelectionDialog::projectFolder(const std::shared_ptr<oldb::IProject>& project)
{
    if (!project)
        return QString();
    try {
        // For /data/pit.h5 this gives /data.
        return QFileInfo(QString::fromStdString(project->getInfo().filePath)).absolutePath();
    } catch (...) {
        // Asked inside the handler, while the exception is still the current one.
        qDebug().noquote() << QStringLiteral("Error get project info: ") + failure::currentText();
        return QString();
    }
}
