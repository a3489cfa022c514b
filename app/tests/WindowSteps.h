#pragma once
// Steps the real-window tests share: running a tutorial scenario to a result, answering a
// modal widget, editing a table cell as a planner does, and finding a destination's row or
// column by name.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "scenario/DestinationModel.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace apptest {

/// Opens the tutorial and runs the named scenario to a result under a 5 s limit, then
/// closes the completion dialog; `scenario` is the scenario that ran.
inline void runTutorialScenario(RealWindow& real, const QString& name, SharedScenario& scenario)
{
    ASSERT_TRUE(real.openTutorial());
    scenario = real.openScenario(name);
    ASSERT_TRUE(scenario);
    ASSERT_TRUE(real.runToResult(scenario, 5)) << "status " << scenario->getStatus();
    if (real.window.completionDialog())
        real.window.completionDialog()->close();
}

/// Runs the step once the modal widget it waits for is up; the step closes it.
inline void whenModal(std::function<void(QWidget*)> step)
{
    QTimer::singleShot(0, [step] {
        ASSERT_TRUE(fixtures::waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
        step(QApplication::activeModalWidget());
    });
}

/// Opens the cell's editor as a double click does.
inline QWidget* openEditor(QTableView* table, const QModelIndex& index)
{
    table->setFocus();
    table->setCurrentIndex(index);
    table->edit(index);
    settle();
    return table->indexWidget(index) ? table->indexWidget(index) : table->viewport()->focusWidget();
}

/// Types into a line-edit editor and closes it with Return.
inline void typeInto(QWidget* editor, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    ASSERT_TRUE(edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
}

/// The column of the named destination in a table whose columns map to destinations.
template <class Model>
int columnOfDestination(const Model& model, const SharedScenario& scenario, const QString& name)
{
    for (int column = 0; column < model.columnCount(); ++column)
        if (model.destinationAt(column) != 0 && scenario->getDestinationName(model.destinationAt(column)) == name)
            return column;
    return -1;
}

/// The row whose first cell shows the name; -1 when absent.
inline int rowNamed(const QAbstractItemModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return row;
    return -1;
}

/// The destinations table's column of a recovery field; -1 when absent.
inline int recoveryColumn(const DestinationModel* model, const QString& field)
{
    for (int column = 0; column < model->columnCount(); ++column)
        if (model->columnKind(column) == DestinationModel::RecoveryColumn &&
            model->scenario()->getModel(0)->getVariableName(model->recoveryFieldAt(column)) == field)
            return column;
    return -1;
}

}  // namespace apptest
