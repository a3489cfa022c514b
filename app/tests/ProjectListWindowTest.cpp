// The project list's "Import Scenario" in the real program window on a virtual display:
// a scenario of a project with another block model refused.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/tests/ProjectFiles.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using apptest::RealWindow;
using fixtures::waitFor;

namespace {

QTableView* listOf(RealWindow& real)
{
    return real.window.projectPage()->findChild<QTableView*>(QStringLiteral("recentsViewers"));
}

/// Runs `act` on the modal widget `wanted` accepts once it shows, polling by single-shot
/// timers of their own so that they fire inside whatever loop runs meanwhile.
void whenModal(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act, int tries = 400)
{
    QTimer::singleShot(50, [wanted = std::move(wanted), act = std::move(act), tries]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && wanted(modal))
            act(modal);
        else if (tries > 0)
            whenModal(std::move(wanted), std::move(act), tries - 1);
        else
            ADD_FAILURE() << "no such modal widget came";
    });
}

bool named(QWidget* modal, const char* name)
{
    return modal->objectName() == QLatin1String(name);
}

/// Chooses the entry of the list's menu once it shows.
void chooseFromMenu(const QString& entry, int tries = 100)
{
    QTimer::singleShot(50, [entry, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (tries > 0)
                chooseFromMenu(entry, tries - 1);
            return;
        }
        for (QAction* action : menu->actions())
            if (action->text() == entry) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        ADD_FAILURE() << "no menu entry " << entry.toStdString();
        menu->close();
    });
}

/// Opens the list's menu on the row as a right click does and chooses the entry.
void chooseInMenu(RealWindow& real, const QString& path, const QString& entry)
{
    QTableView* list = listOf(real);
    const AbstractRecentsProjects* model = real.window.projectPage()->recentsModel();
    const QModelIndex index = model->index(model->projectPaths().indexOf(path), 1);
    ASSERT_TRUE(index.isValid()) << path.toStdString();
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    chooseFromMenu(entry);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    apptest::settle();
}

/// Types an absolute file name into Qt's file dialog and accepts it.
void pickFile(QWidget* modal, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

}  // namespace

TEST(ProjectListWindow, ImportRegressionAScenarioOfAnotherBlockModelIsRefused)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A project of its own 4 x 3 x 2 grid of 10 m blocks, with a scenario "S1" and its result.
    const projecttest::ProjectFile foreign((work.path() + "/Foreign.h5").toStdString());
    const int code = RealWindow::run([&](RealWindow& real) {
        const QString tutorial = RealWindow::tutorialPath();
        QString title, text;
        whenModal([](QWidget* m) { return named(m, "importData"); },
                  [&](QWidget* dialog) {
                      whenModal([](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; },
                                [&](QWidget* files) { pickFile(files, foreign.qpath()); });
                      dialog->findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
                      dialog->findChild<QPushButton*>(QStringLiteral("selectAllButton"))->click();
                      real.screenshot("import_chosen");
                      whenModal([](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; },
                                [&](QWidget* modal) {
                                    auto* box = qobject_cast<QMessageBox*>(modal);
                                    title = box->windowTitle();
                                    text = box->text();
                                    real.screenshot("import_refused");
                                    box->buttons().first()->click();
                                });
                      dialog->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
                  });
        chooseInMenu(real, tutorial, QStringLiteral("Import Scenario"));
        ASSERT_TRUE(waitFor([&] { return !title.isEmpty(); }, 60000));
        EXPECT_EQ(title, "Import Failed");
        EXPECT_EQ(text, "No scenario was imported; the project is unchanged.\n\nThe block model of 'S1' is 4 x 3 x 2 "
                        "blocks of 10 m; this project's is 64 x 56 x 31 blocks of 20 x 20 x 15 m.");
        const SharedProject project = real.window.projectPage()->recentsModel()->project(tutorial);
        ASSERT_TRUE(project && project->isOpen());
        EXPECT_EQ(sorted(project->getScenarioNames()), (QStringList{"Plant 10 Mtpa", "Plant 15 Mtpa"}));
        EXPECT_EQ(project->getDatabase()->project->getModelIds().size(), 1u);
    });
    EXPECT_EQ(code, 0);
}
