// The project page's file work in the real program window on a virtual display: the
// list's menu over the tutorial's row, a legacy project converted and opened, a
// read-only project copied with its notice, and a legacy scenario file opened through
// "Open Project"; the program's end while a read-only project is being copied, from the
// window, its title bar's close button or the tray; a write-protected project's copy
// opened, and the title bar's close button while the copy's error box is up.

#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/ScenarioPagesHarness.h"
#include "app/tests/WindowSteps.h"
#include "common/X11Events.h"
#include "optcore/Kavrik.h"
#include "data/ScenarioData.h"
#include "project/AbstractRecentsProjects.h"
#include "project/DialogConversionProgress.h"
#include "project/DialogGif.h"
#include "project/tests/HeldCopy.h"
#include "project/tests/LegacyProjectFiles.h"
#include "testsupport/QtPrinters.h"

#include <QAbstractNativeEventFilter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using apptest::RealWindow;
using fixtures::waitFor;

namespace {

QWidget* waitForModal(const std::function<bool(QWidget*)>& wanted, int timeoutMs = 20000)
{
    QWidget* found = nullptr;
    waitFor(
        [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && wanted(modal))
                found = modal;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

QTableView* listOf(RealWindow& real)
{
    return real.window.projectPage()->findChild<QTableView*>(QStringLiteral("recentsViewers"));
}

QPoint rowPoint(RealWindow& real, const QString& path)
{
    QTableView* list = listOf(real);
    const AbstractRecentsProjects* model = real.window.projectPage()->recentsModel();
    const QModelIndex index = model->index(model->projectPaths().indexOf(path), 1);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void doubleClickRow(RealWindow& real, const QString& path)
{
    const QPoint at = rowPoint(real, path);
    QTest::mouseClick(listOf(real)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(listOf(real)->viewport(), Qt::LeftButton, {}, at);
}

/// Back to the backstage's project page, as "File" does.
void showProjectPage(RealWindow& real)
{
    real.window.backstageView()->open();
    apptest::settle();
}

bool pickInFileDialog(QWidget* modal, const QString& path)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog)
        return false;
    // Typed as a planner would: an absolute name needs no listing of the folder first.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

}  // namespace

TEST(ProjectFilesWindow, MenuConversionRelocationAndScenarioFile)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString root = work.path();
    const int code = RealWindow::run([&](RealWindow& real) {
        FormProjects* page = real.window.projectPage();
        const QString tutorial = RealWindow::tutorialPath();

        // ---- the list's menu over the tutorial's row
        QStringList entries;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                entries << action->text();
            real.screenshot("menu");
            menu->close();
        });
        const QPoint at = rowPoint(real, tutorial);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, listOf(real)->viewport()->mapToGlobal(at));
        QApplication::sendEvent(listOf(real)->viewport(), &menuEvent);
        EXPECT_EQ(entries, (QStringList{"Open project", "Show in explorer", "Remove from list", "Delete project",
                                        "Export project", "Import Scenario"}));

        // ---- a legacy project converted with the progress dialog and opened
        const projecttest::LegacyProject legacy(root + "/legacy", "Pit", 1,
                                                {{"Older", 1}, {"Current", getKvscnSupportedVersion()}});
        page->recentsModel()->addProject(legacy.path);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DialogConversionProgress*>(waitForModal([](QWidget* modal) {
                auto* d = qobject_cast<DialogConversionProgress*>(modal);
                return d && d->buttonBox()->isVisible();
            }));
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->succeeded()) << dialog->statusLabel()->text().toStdString();
            real.screenshot("conversion");
            dialog->buttonBox()->buttons().first()->click();
        });
        doubleClickRow(real, legacy.path);
        const QString h5 = QFileInfo(legacy.h5()).absoluteFilePath();
        ASSERT_TRUE(waitFor([&] { return real.project() && real.project()->getPath() == h5; }, 60000));
        EXPECT_EQ(real.project()->getScenarioNames().size(), 2);
        real.screenshot("converted_open");

        // ---- a read-only project copied into a writable folder, with its notice
        showProjectPage(real);
        QDir().mkpath(root + "/ro/S9");
        const QString readOnly = root + "/ro/" + QFileInfo(tutorial).fileName();
        ASSERT_TRUE(QFile::copy(tutorial, readOnly));
        projecttest::writeText(root + "/ro/~" + QFileInfo(tutorial).completeBaseName(), "");
        projecttest::writeText(root + "/ro/S9/S9.kvscn", "<config version=\"3\"><period to=\"end\"/></config>");
        QDir().mkpath(root + "/writable");
        page->recentsModel()->addProject(readOnly);
        QTimer::singleShot(0, [&] {
            auto* notice = qobject_cast<DialogGif*>(waitForModal([](QWidget* m) { return qobject_cast<DialogGif*>(m); }));
            ASSERT_TRUE(notice);
            QTest::qWait(600);  // a few frames of the animation
            real.screenshot("readonly_notice");
            notice->findChild<QPushButton*>(QStringLiteral("close"))->click();
            QTimer::singleShot(0, [&] {
                QWidget* folder = waitForModal([](QWidget* m) { return qobject_cast<QFileDialog*>(m); });
                ASSERT_TRUE(folder);
                real.screenshot("readonly_folder");
                pickInFileDialog(folder, root + "/writable");
            });
        });
        doubleClickRow(real, readOnly);
        const QString copy =
            root + "/writable/" + QFileInfo(tutorial).completeBaseName() + "/" + QFileInfo(tutorial).fileName();
        ASSERT_TRUE(waitFor([&] { return real.project() && real.project()->getPath() == copy; }, 120000));
        EXPECT_FALSE(page->recentsModel()->projectPaths().contains(readOnly));
        real.screenshot("relocated_open");

        // ---- a legacy scenario file opened through "Open Project"
        const QString scenarioFile = QFileInfo(copy).absolutePath() + "/S9/S9.kvscn";
        QTimer::singleShot(0, [&] {
            QWidget* open = waitForModal([](QWidget* m) { return m->objectName() == QLatin1String("openFileDialog"); });
            ASSERT_TRUE(open);
            pickInFileDialog(open, scenarioFile);
        });
        real.window.openNewFile();
        ASSERT_TRUE(waitFor(
            [&] {
                const SharedProject project = real.project();
                if (!project || project->getPath() != copy)
                    return false;
                const SharedScenario scenario =
                    project->getScenario(project->currentTreeId(), project->currentScenarioId());
                return scenario && scenario->getName() == QLatin1String("S9");
            },
            60000));
        apptest::settle();
        real.screenshot("scenario_file_open");
    });
    EXPECT_EQ(code, 0);
}

namespace {

// The title bar's close goes through the X server, as a person's click does; with a tray
// on the desktop (a TrayHost of the test's) the window asks first.
enum class WayOut { WindowClose, TrayClose, TitleBarClose, TitleBarCloseAskingFirst };

std::string nameOf(WayOut way)
{
    switch (way) {
    case WayOut::WindowClose: return "TheWindowsClose";
    case WayOut::TrayClose: return "TheTraysClose";
    case WayOut::TitleBarClose: return "TheTitleBarsClose";
    case WayOut::TitleBarCloseAskingFirst: return "TheTitleBarsCloseWithATray";
    }
    return "Unknown";
}

/// Hands the window's "Confirm Exit" to `answer` once it is the modal widget, for as long
/// as the copy may be held and the program take to end, and no longer than the window
/// lives.
void whenQuestion(QWidget* window, std::function<void(CloseConfirmationDialog*)> answer)
{
    apptest::whenModalTaken(
        [answer](QWidget* modal) {
            auto* question = qobject_cast<CloseConfirmationDialog*>(modal);
            if (question)
                answer(question);
            return question != nullptr;
        },
        window);
}

void PrintTo(WayOut way, std::ostream* out)
{
    *out << nameOf(way);
}

/// The tutorial's project as a read-only share holds it: in root/ro, taken (its probe file
/// is there), listed. With `writeProtected` the file and its folder lose their write bits
/// as well, as in an unpacked archive. The planner's folder root/writable is there.
QString listReadOnlyTutorial(RealWindow& real, const QString& root, projecttest::Modes& modes, bool writeProtected)
{
    const QString tutorial = RealWindow::tutorialPath();
    const QString readOnly = root + "/ro/" + QFileInfo(tutorial).fileName();
    QDir().mkpath(root + "/ro");
    QDir().mkpath(root + "/writable");
    if (!QFile::copy(tutorial, readOnly))
        return QString();
    projecttest::writeText(root + "/ro/~" + QFileInfo(tutorial).completeBaseName(), "");
    if (writeProtected && !(modes.set(readOnly, 0444) && modes.set(root + "/ro", 0555)))
        return QString();
    real.window.projectPage()->recentsModel()->addProject(readOnly);
    return readOnly;
}

QString copyOf(const QString& root, const QString& readOnly)
{
    return root + "/writable/" + QFileInfo(readOnly).completeBaseName() + "/" + QFileInfo(readOnly).fileName();
}

/// The folder dialog, once it is up, is given the planner's folder.
void chooseWritableFolder(const QString& root)
{
    QTimer::singleShot(0, [root] {
        QWidget* folder = waitForModal([](QWidget* m) { return qobject_cast<QFileDialog*>(m); });
        ASSERT_TRUE(folder);
        pickInFileDialog(folder, root + "/writable");
    });
}

/// A read-only share and the planner's folder under a folder of the test's own; the read-only
/// notice is not shown.
class ReadOnlyShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        root = work.path();
        StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, true);
    }

    QTemporaryDir work;
    QString root;
    projecttest::Modes modes;  // put back before the folder goes
};

class ProjectFilesWindowRegression : public ReadOnlyShare, public ::testing::WithParamInterface<WayOut> {};
class ProjectFilesWindowCopyRegression : public ReadOnlyShare {};

}  // namespace

TEST_P(ProjectFilesWindowRegression, QuittingDuringTheReadOnlyCopyStopsItAndKeepsNothingOfIt)
{
    QString readOnly;
    QStringList source;
    QStringList writable;
    bool returned = false;
    bool held = false;
    bool stopHeard = false;
    int stepsAfterHold = -1;
    QStringList listed;
    SharedProject bound;
    bool asked = false;
    std::optional<apptest::TrayHost> tray;
    if (GetParam() == WayOut::TitleBarCloseAskingFirst) {
        tray.emplace();
        ASSERT_TRUE(tray->isReady());
    }
    const int code = RealWindow::run([&](RealWindow& real) {
        FormProjects* page = real.window.projectPage();
        readOnly = listReadOnlyTutorial(real, root, modes, false);
        ASSERT_FALSE(readOnly.isEmpty());
        // A model file of several pieces: the program ends while it is being copied.
        projecttest::writeText(root + "/ro/Blocks.bin", QByteArray(3 << 20, 'b'));
        source = projecttest::contentOf(root + "/ro");
        projecttest::writeText(root + "/writable/notes.txt", "the planner's own");
        writable = projecttest::contentOf(root + "/writable");
        chooseWritableFolder(root);
        const projecttest::HeldCopy copy(&real.window, [&] {
            real.screenshot("copying");
            switch (GetParam()) {
            case WayOut::WindowClose: real.closeWindow(); break;
            case WayOut::TrayClose: real.quitFromTray(); break;
            case WayOut::TitleBarCloseAskingFirst:
                whenQuestion(&real.window, [&](CloseConfirmationDialog* question) {
                    asked = true;
                    (void)QTest::qWaitForWindowExposed(question);
                    apptest::settle();
                    real.screenshot("confirm-exit");
                    question->findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
                });
                real.closeFromTitleBar();
                break;
            case WayOut::TitleBarClose: real.closeFromTitleBar(); break;
            }
        }, 60000);  // the way out first ends the Python side
        doubleClickRow(real, readOnly);
        returned = true;
        held = copy.held();
        stopHeard = copy.stopHeard();
        stepsAfterHold = copy.stepsAfterHold();
        listed = page->recentsModel()->projectPaths();
        bound = real.project();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(returned) << "the copy's wait came back";
    EXPECT_EQ(asked, GetParam() == WayOut::TitleBarCloseAskingFirst) << "the close asked first where there is a tray";
    ASSERT_TRUE(held);
    EXPECT_TRUE(stopHeard) << "the way out stopped the copy";
    EXPECT_EQ(stepsAfterHold, 0) << "the copy stopped within its file";
    EXPECT_TRUE(listed.contains(readOnly)) << listed.join(", ").toStdString();
    EXPECT_FALSE(listed.contains(copyOf(root, readOnly)));
    EXPECT_FALSE(bound) << "nothing was opened";
    EXPECT_EQ(projecttest::contentOf(root + "/writable"), writable) << "the partial copy went, the planner's file stayed";
    EXPECT_EQ(projecttest::contentOf(root + "/ro"), source);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ProjectFilesWindowRegression,
                         ::testing::Values(WayOut::WindowClose, WayOut::TrayClose, WayOut::TitleBarClose,
                                           WayOut::TitleBarCloseAskingFirst),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return nameOf(info.param); });

namespace {

/// Lets whatever the events handled so far have posted run: two rounds of posted events.
bool postedEventsRun()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection); },
        Qt::QueuedConnection);
    return waitFor([&] { return ran; }, 10000);
}

}  // namespace

TEST_F(ProjectFilesWindowCopyRegression, AWriteProtectedProjectsCopyIsListedAndOpens)
{
    const int code = RealWindow::run([&](RealWindow& real) {
        const QString readOnly = listReadOnlyTutorial(real, root, modes, true);
        ASSERT_FALSE(readOnly.isEmpty());
        chooseWritableFolder(root);
        // A box that says why the copy does not open is noted and closed.
        QStringList refusals;
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&refusals] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refusals << box->windowTitle() + ": " + box->text();
                box->buttons().first()->click();
            }
        });
        boxes.start(20);
        doubleClickRow(real, readOnly);
        const QString copy = copyOf(root, readOnly);
        waitFor([&] { return !refusals.isEmpty() || (real.project() && real.project()->getPath() == copy); }, 120000);
        boxes.stop();
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
        ASSERT_TRUE(real.project() && real.project()->getPath() == copy);
        EXPECT_EQ(projecttest::modeOf(copy), mode_t(0644));
        EXPECT_EQ(projecttest::modeOf(QFileInfo(copy).absolutePath()), mode_t(0755));
        const QStringList listed = real.window.projectPage()->recentsModel()->projectPaths();
        EXPECT_TRUE(listed.contains(copy) && !listed.contains(readOnly)) << listed.join(", ").toStdString();
        apptest::settle();
        real.screenshot("write_protected_copy_open");
    });
    EXPECT_EQ(code, 0);
}

TEST_F(ProjectFilesWindowCopyRegression, TheTitleBarsCloseOverTheCopysErrorBoxIsRefusedAsForAnyModalBox)
{
    bool boxShown = false;
    bool requestHeard = false;
    bool windowStayed = false;
    bool boxStayed = false;
    bool returned = false;
    const int code = RealWindow::run([&](RealWindow& real) {
        const QString readOnly = listReadOnlyTutorial(real, root, modes, false);
        ASSERT_FALSE(readOnly.isEmpty());
        // An earlier copy is there: the copy reports its file and the box says so.
        projecttest::writeText(copyOf(root, readOnly), "an earlier copy");
        chooseWritableFolder(root);
        // The box, once it is up: the title bar's close button, through the X server.
        apptest::whenModalTaken(
            [&](QWidget* modal) {
                QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->windowTitle() != QLatin1String("Error copying file(s)"))
                    return false;
                boxShown = true;
                (void)QTest::qWaitForWindowExposed(box);
                apptest::CloseRequests requests(real.window);
                real.closeFromTitleBar();
                requestHeard = waitFor([&] { return requests.count > 0; }, 10000);
                postedEventsRun();
                windowStayed = real.window.isVisible();
                boxStayed = box && box->isVisible();
                apptest::settle();
                real.screenshot("close_over_copy_error");
                if (box)
                    box->buttons().first()->click();
                return true;
            },
            &real.window);
        doubleClickRow(real, readOnly);
        returned = true;
        const QStringList listed = real.window.projectPage()->recentsModel()->projectPaths();
        EXPECT_TRUE(listed.contains(readOnly)) << listed.join(", ").toStdString();
        EXPECT_FALSE(real.project()) << "nothing was opened";
        EXPECT_TRUE(real.window.isVisible());
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(requestHeard) << "the close request reached the program";
    EXPECT_TRUE(windowStayed) << "the blocked window took no close";
    EXPECT_TRUE(boxStayed);
    EXPECT_TRUE(returned);
}
