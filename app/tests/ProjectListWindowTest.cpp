// The project list's "Import Scenario" and "Export project" in the real program window on
// a virtual display: a scenario of a project with another block model refused, and an
// export typed as a relative name beside an existing project asked about and written
// there.

#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "data/ProjectData.h"
#include "data/oldbWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/tests/ProjectFiles.h"

#include <QContextMenuEvent>
#include <QFile>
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

QMessageBox* boxTitled(QWidget* modal, const char* title)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box && box->windowTitle() == QLatin1String(title) ? box : nullptr;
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

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        // Every box the import shows, answered, so that an unexpected one fails the test
        // instead of waiting for a click.
        QStringList boxes;
        QTimer answer;
        answer.setInterval(50);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxes << box->windowTitle() + ": " + box->text();
            if (boxes.size() == 1)
                real.screenshot("import_refused");
            box->buttons().first()->click();
        });
        whenModal([](QWidget* m) { return named(m, "importData"); },
                  [&](QWidget* dialog) {
                      whenModal([](QWidget* m) { return qobject_cast<QFileDialog*>(m) != nullptr; },
                                [&](QWidget* files) { pickFile(files, foreign.qpath()); });
                      dialog->findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
                      dialog->findChild<QPushButton*>(QStringLiteral("selectAllButton"))->click();
                      real.screenshot("import_chosen");
                      answer.start();
                      dialog->findChild<QPushButton*>(QStringLiteral("importButton"))->click();
                  });
        chooseInMenu(real, tutorial, QStringLiteral("Import Scenario"));
        ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty(); }, 60000));
        answer.stop();
        EXPECT_EQ(boxes, QStringList{"Import Failed: No scenario was imported; the project is unchanged.\n\nThe block "
                                     "model of 'S1' is 4 x 3 x 2 blocks of 10 m; this project's is 64 x 56 x 31 blocks "
                                     "of 20 x 20 x 15 m."});
        const SharedProject project = real.window.projectPage()->recentsModel()->project(tutorial);
        ASSERT_TRUE(project && project->isOpen());
        EXPECT_EQ(sorted(project->getScenarioNames()), (QStringList{"Plant 10 Mtpa", "Plant 15 Mtpa"}));
        EXPECT_EQ(project->getDatabase()->project->getModelIds().size(), 1u);
    });
    EXPECT_EQ(code, 0);
}

TEST(ProjectListWindow, ExportRegressionARelativeNameIsAskedAboutAndWrittenBesideTheProject)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // A closed project named like the export in the program's working folder: not the
    // file a relative name stands for, so it stays as it was.
    const QString workingFolder = work.path() + "/working";
    QDir().mkpath(workingFolder);
    projecttest::ProjectSpec kept;
    kept.projectName = "Kept";
    kept.result = false;
    const projecttest::ProjectFile inWorkingFolder((workingFolder + "/Other.h5").toStdString(), kept);
    const QByteArray keptBytes = bytesOf(inWorkingFolder.qpath());
    const QString previous = QDir::currentPath();
    const int code = RealWindow::run([&](RealWindow& real) {
        const QString tutorial = RealWindow::tutorialPath();
        const std::string tutorialName = oldb::readProjectName(tutorial.toStdString());
        // A closed project beside the tutorial, of the name the planner types.
        projecttest::ProjectSpec other;
        other.projectName = "Other";
        other.result = false;
        const QString beside = QFileInfo(tutorial).absolutePath() + "/Other.h5";
        projecttest::ProjectFile(beside.toStdString(), other);
        ASSERT_TRUE(QDir::setCurrent(workingFolder));

        QString question, result;
        whenModal([](QWidget* m) { return named(m, "exportData"); },
                  [&](QWidget* dialog) {
                      dialog->findChild<QLineEdit*>(QStringLiteral("pathEdit"))->setText(QStringLiteral("Other.h5"));
                      whenModal([](QWidget* m) { return m->findChild<QPushButton*>(QStringLiteral("exportReplace")); },
                                [&](QWidget* modal) {
                                    question = qobject_cast<QMessageBox*>(modal)->text();
                                    real.screenshot("replace_question");
                                    modal->findChild<QPushButton*>(QStringLiteral("exportReplace"))->click();
                                });
                      whenModal([](QWidget* m) { return boxTitled(m, "Export Successful"); },
                                [&](QWidget* modal) {
                                    auto* box = boxTitled(modal, "Export Successful");
                                    result = box->text();
                                    box->button(QMessageBox::Ok)->click();
                                });
                      dialog->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
                  });
        chooseInMenu(real, tutorial, QStringLiteral("Export project"));
        ASSERT_TRUE(waitFor([&] { return !result.isEmpty(); }, 120000));
        QDir::setCurrent(previous);

        EXPECT_EQ(question, beside + " already exists.\nDo you want to replace it?");
        EXPECT_EQ(result, "Project exported successfully to:\n" + beside);
        // The file asked about holds the export; the working folder's file is untouched.
        EXPECT_EQ(oldb::readProjectName(beside.toStdString()), tutorialName);
        EXPECT_EQ(oldb::readProjectName(inWorkingFolder.path), "Kept");
        EXPECT_EQ(bytesOf(inWorkingFolder.qpath()), keptBytes);
    });
    QDir::setCurrent(previous);
    EXPECT_EQ(code, 0);
}
