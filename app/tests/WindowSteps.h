#pragma once
// Steps the real-window tests share: the pages' onboarding wizards switched off, a tutorial
// scenario opened in its tab or run to a result, a page of the tab shown, a modal widget
// or the field calculator's dialog answered, a table cell edited as a planner does, a
// destination's row or column found by name, the plant's copper recovery of the tutorial
// typed in, and a CSV surface over a model's grid.

#include "app/ScenarioTab.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "common/ComboBoxRecovery.h"
#include "common/StaticValues.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "oldb/oldb.h"
#include "scenario/DestinationModel.h"
#include "scenario/FormDestinations.h"
#include "testsupport/fixtures/OnDisk.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

namespace apptest {

/// Switches the named onboarding wizards off, so that none starts over the pages.
inline void hideOnboarding(std::initializer_list<const char*> wizards)
{
    for (const char* wizard : wizards)
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + "/" + wizard, true);
}

/// Opens the tutorial and the named scenario in its tab; `scenario` and `tab` are what
/// opened.
inline void openTutorialScenario(RealWindow& real, const QString& name, SharedScenario& scenario, ScenarioTab*& tab)
{
    ASSERT_TRUE(real.openTutorial());
    scenario = real.openScenario(name);
    ASSERT_TRUE(scenario);
    tab = real.window.scenarioTabs()->currentScenarioTab();
    ASSERT_TRUE(tab);
}

/// Shows the tab's page as its ribbon button does; the page as `Form`, nullptr when
/// another shows.
template <class Form>
Form* showPage(ScenarioTab* tab, FormsType page)
{
    tab->setFocusForm(page);
    settle();
    return qobject_cast<Form*>(tab->currentForm());
}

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

/// Hands each modal widget to `take` until it takes one (returns true), looking every
/// 10 ms from timers of their own, so that the look also happens inside modal loops: for
/// a question that comes later, or not at all. The looks end with `context` or after
/// `tries`.
inline void whenModalTaken(std::function<bool(QWidget*)> take, QObject* context = qApp,
                           int tries = fixtures::kRunWaitMs / 10)
{
    QTimer::singleShot(10, context, [take, context, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if ((!modal || !take(modal)) && tries > 0)
            whenModalTaken(take, context, tries - 1);
    });
}

/// Runs the step once the field calculator's dialog is up, looked for after `delayMs` and
/// then every 100 ms (other windows may come first); the step closes it.
inline void whenCalculatorShown(std::function<void(QDialog*)> step, int delayMs = 300)
{
    QTimer::singleShot(delayMs, [step] {
        QDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "calculatorDialog" && top->isVisible())
                dialog = qobject_cast<QDialog*>(top);
        if (!dialog) {
            whenCalculatorShown(step, 100);
            return;
        }
        step(dialog);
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

/// Where a test changed the tutorial: the plant's copper recovery of "Plant 10 Mtpa".
struct RecoveryCell {
    oldb::Id tree = 0, scenario = 0, plant = 0, model = 0, field = 0;

    /// The value in the project file, as a copy or another reader sees it.
    double storedValue(const QString& file = RealWindow::tutorialPath()) const
    {
        auto project = oldb::readProject(file.toStdString());
        return read(project);
    }
    /// The value the file and its journal hold while the program has the project open.
    double onDisk(const QString& file = RealWindow::tutorialPath()) const
    {
        return fixtures::readOnDisk(file.toStdString(), [this](const oldb::P& project) { return read(project); });
    }

private:
    double read(const oldb::P& project) const
    {
        return project->getTree(tree)->getScenario(scenario)->getRecoverySettings({plant, model, field}).value;
    }
};

/// Types a new copper recovery into its cell on the destinations page of "Plant 10 Mtpa",
/// without saving the scenario; leaves the cell unless `stayInTheCell`.
inline void editRecovery(RealWindow& real, const QString& value, RecoveryCell& cell, bool stayInTheCell = false)
{
    SharedScenario plant = real.openScenario(QStringLiteral("Plant 10 Mtpa"));
    ASSERT_TRUE(plant);
    ScenarioTab* tab = real.window.scenarioTabs()->currentScenarioTab();
    ASSERT_TRUE(tab && tab->action(DestinationsForm));
    tab->action(DestinationsForm)->trigger();
    auto* form = qobject_cast<FormDestinations*>(tab->currentForm());
    ASSERT_TRUE(form);
    ASSERT_TRUE(fixtures::waitFor([&] { return form->isVisible(); }, 5000));
    auto* table = form->findChild<QTableView*>(QStringLiteral("destinations"));
    DestinationModel* model = form->destinationModel();
    const int row = rowNamed(model, QStringLiteral("Plant"));
    const int column = recoveryColumn(model, QStringLiteral("CU"));
    ASSERT_GE(row, 0);
    ASSERT_GE(column, 0);
    cell = {plant->getTreeId(), plant->getScenarioId(), model->destinationAt(row), plant->getModelId(),
            model->recoveryFieldAt(column)};
    const QModelIndex index = model->index(row, column);
    table->setFocus();
    table->setCurrentIndex(index);
    table->edit(index);
    auto* editor = table->viewport()->findChild<ComboBoxRecovery*>();
    ASSERT_TRUE(editor);
    const QString before = index.data().toString();
    ASSERT_NE(before, value);
    editor->lineEdit()->selectAll();
    QTest::keyClicks(editor->lineEdit(), value);
    if (stayInTheCell) {
        ASSERT_EQ(index.data().toString(), before) << "the value is only in the cell's editor";
        ASSERT_EQ(table->indexWidget(index), editor);
        return;
    }
    table->setCurrentIndex(model->index(row, 0));  // leaving the cell commits it to the page
    ASSERT_EQ(index.data().toString(), value);
    ASSERT_TRUE(plant->isModified()) << "edited, not saved";
}

/// A surface over an unturned model grid, one X, Y, Z row per column of blocks: flat at
/// the model's top, or a bowl whose middle sinks `depth` times the model's height below it.
inline QString writeGridSurface(const QString& path, ModelFileWrapper& model, double depth = 0.0)
{
    const oldb::Vector3s sizes = model.getSizes();
    const oldb::Vector3d spacing = model.getSpacings();
    const oldb::Vector3d origin = model.getOrigins();
    const double top = origin.z + double(sizes.z) * spacing.z;
    const double sink = depth * double(sizes.z) * spacing.z;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "X,Y,Z\n";
    for (size_t j = 0; j < sizes.y; ++j)
        for (size_t i = 0; i < sizes.x; ++i) {
            const double u = (double(i) + 0.5) / double(sizes.x) * 2.0 - 1.0;
            const double v = (double(j) + 0.5) / double(sizes.y) * 2.0 - 1.0;
            const double z = top - sink * std::max(0.0, 1.0 - u * u - v * v);
            text += QByteArray::number(origin.x + (double(i) + 0.5) * spacing.x, 'f', 3) + "," +
                    QByteArray::number(origin.y + (double(j) + 0.5) * spacing.y, 'f', 3) + "," +
                    QByteArray::number(z, 'f', 3) + "\n";
        }
    file.write(text);
    return path;
}

}  // namespace apptest
