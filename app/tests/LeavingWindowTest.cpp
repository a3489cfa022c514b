// Ways off the open project in the real program window on a virtual display, on a disk
// that fills after an edit: the project page's rows by mouse and keys, its menu's commands
// and "Delete project", New Project while a run runs, the tray's "&Close" over a question
// already up and an ending signal while it is up. Clicks and keys go through the X server
// under a window manager (openbox), as a planner's do.

#include "app/ScenarioTab.h"
#include "app/SystemTrayManager.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "app/tests/XPointer.h"
#include "data/ScenarioData.h"
#include "project/AbstractRecentsProjects.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/fixtures/FullDisk.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <unistd.h>

using apptest::RealWindow;
using apptest::RecoveryCell;
using apptest::editRecovery;
using apptest::settle;
using fixtures::waitFor;

namespace {
const QString kQuestion = QStringLiteral("Edits Not Saved");

/// Every modal window that comes up while this lives, in order, by its title; each is
/// looked at (a screenshot) and answered: the "Edits Not Saved" question by `onQuestion`,
/// "Confirm Exit" by its "Exit Application", the deletion's confirmation by its Cancel,
/// any other box by its default button. A question that comes up over one being answered
/// is noted in `overlapping` and answered Stay.
class Modals {
public:
    explicit Modals(RealWindow& real) : real_(real)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(20);
    }

    std::function<void(QMessageBox*)> onQuestion;
    QStringList seen;
    QStringList texts;
    QStringList overlapping;

    int count(const QString& title) const { return seen.count(title); }
    static bool anyUp() { return QApplication::activeModalWidget() != nullptr; }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || handled_.contains(modal))
            return;
        handled_ << modal;
        auto* box = qobject_cast<QMessageBox*>(modal);
        const bool question = box && box->objectName() == QLatin1String("unsavedEditsQuestion");
        // A notice of the same title says a loss instead of asking about it.
        seen << (box && !question && box->windowTitle() == kQuestion ? kQuestion + QStringLiteral(" (OK only)")
                                                                      : modal->windowTitle());
        texts << (box ? box->text() : QString());
        if (depth_ > 0)
            overlapping << modal->windowTitle();
        ++depth_;
        (void)QTest::qWaitForWindowExposed(modal);
        settle();
        real_.screenshot(QStringLiteral("%1-%2").arg(seen.size()).arg(modal->windowTitle().replace(' ', '-')));
        if (question) {
            if (depth_ == 1 && onQuestion)
                onQuestion(box);
            else if (auto* stay = box->findChild<QPushButton*>(QStringLiteral("stayButton")))
                stay->click();
        } else if (auto* exit = modal->findChild<QPushButton*>(QStringLiteral("exitButton"))) {
            RealWindow::clickThroughX(exit);  // "Confirm Exit" where there is a tray
        } else if (modal->objectName() == QLatin1String("confirmOverwrite")) {
            RealWindow::clickThroughX(modal->findChild<QPushButton*>(QStringLiteral("confirmOverwriteCancel")));
        } else if (box) {
            QPushButton* button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = qobject_cast<QPushButton*>(box->buttons().first());
            if (button)
                button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
        --depth_;
    }

    RealWindow& real_;
    QTimer poll_;
    QList<QPointer<QWidget>> handled_;
    int depth_ = 0;
};

void clickQuestionButton(QMessageBox* box, const char* name)
{
    RealWindow::clickThroughX(box->findChild<QPushButton*>(QString::fromLatin1(name)));
}

QTableView* listOf(RealWindow& real)
{
    return real.window.projectPage()->findChild<QTableView*>(QStringLiteral("recentsViewers"));
}

int rowOf(RealWindow& real, const QString& path)
{
    return real.window.projectPage()->recentsModel()->projectPaths().indexOf(path);
}

/// The row's name cell, in the middle, on the screen.
QPoint rowOnScreen(RealWindow& real, const QString& path)
{
    QTableView* list = listOf(real);
    const QModelIndex index = list->model()->index(rowOf(real, path), 1);
    list->scrollTo(index);
    return list->viewport()->mapToGlobal(list->visualRect(index).center());
}

void clickRow(RealWindow& real, const QString& path, uint8_t button)
{
    const QPoint at = rowOnScreen(real, path);
    apptest::XPointer().click(at.x(), at.y(), button);
}

/// The path of the list's current row.
QString currentRowPath(RealWindow& real)
{
    return listOf(real)->currentIndex().data(AbstractRecentsProjects::PathRole).toString();
}

/// The backstage's project page, as "File" shows it.
void showProjectPage(RealWindow& real)
{
    real.window.backstageView()->open();
    ASSERT_TRUE(waitFor([&] { return listOf(real)->isVisible(); }, 10000));
    settle();
}

/// A copy of the tutorial in `folder`, listed beside it: the other project to go to.
QString listOther(RealWindow& real, const QTemporaryDir& folder)
{
    const QString other = folder.filePath(QStringLiteral("Other.h5"));
    if (!QFile::copy(RealWindow::tutorialPath(), other))
        return QString();
    real.window.projectPage()->recentsModel()->addProject(other);
    return other;
}

/// Hands the project page's menu to `choose` once it is up, from inside the menu's own
/// loop; the looks end with `context`.
void whenListMenu(QObject* context, std::function<void(QMenu*)> choose, int tries = 3000)
{
    QTimer::singleShot(10, context, [context, choose, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && menu->objectName() == QLatin1String("recentsMenu") && menu->isVisible()) {
            (void)QTest::qWaitForWindowExposed(menu);
            choose(menu);
        } else if (tries > 0) {
            whenListMenu(context, choose, tries - 1);
        }
    });
}

void saveScenario(RealWindow& real)
{
    real.window.scenarioTabs()->currentScenarioTab()->action(SaveAction)->trigger();
    settle();
}

/// What every walk here starts from: no onboarding wizard over the pages, openbox framing
/// the windows, and a folder of the test's own for the other project.
class OnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::hideOnboarding({"onboarding_destinations"});
        ASSERT_TRUE(manager_.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(folder_.isValid());
    }

    /// The tutorial open, a copy of it listed beside it as `other` when `withOther`, and
    /// 0.77 typed into the copper recovery of `plant` ("Plant 10 Mtpa") and its cell left:
    /// the edit that the disk will refuse.
    void openAndEdit(RealWindow& real, SharedProject& project, SharedScenario& plant, bool withOther = true)
    {
        if (withOther) {
            other = listOther(real, folder_);
            ASSERT_FALSE(other.isEmpty());
        }
        ASSERT_TRUE(real.openTutorial());
        project = real.project();
        plant = project->findScenarioByName(QStringLiteral("Plant 10 Mtpa"));
        ASSERT_TRUE(plant);
        editRecovery(real, QStringLiteral("0.77"), cell);
    }

    RecoveryCell cell;
    QString other;

private:
    apptest::WindowManager manager_;
    QTemporaryDir folder_;
};

}  // namespace

// ---------------------------------------------------------------- a given-up answer

namespace {

/// What came before the edit that the end is asked about: a right click on another
/// project's row (its menu closed with Esc), or New Project while a run runs.
enum class Earlier { RightClickOnAnotherProject, NewProjectWhileARunRuns };
enum class Ending { TitleBarClose, Terminate };

struct GivenUpCase {
    Earlier earlier;
    Ending ending;
};

std::string nameOf(const GivenUpCase& c)
{
    return std::string(c.earlier == Earlier::RightClickOnAnotherProject ? "ARightClickOnAnotherProject"
                                                                        : "NewProjectWhileARunRuns") +
           (c.ending == Ending::TitleBarClose ? "ThenTheTitleBarsClose" : "ThenSIGTERM");
}

void PrintTo(const GivenUpCase& c, std::ostream* out)
{
    *out << nameOf(c);
}

class GivenUpRegression : public OnTheDesktop, public ::testing::WithParamInterface<GivenUpCase> {};

}  // namespace

// Neither a right click nor New Project refused by the queue lets the project go: the
// first asks nothing, the second says the queue's refusal and asks nothing. Any answer
// "Leave and Lose the Edits" (the one the question would have had) then gives up nothing:
// a later edit that the disk refuses is asked about at the end, or reported by an ending
// signal.
TEST_P(GivenUpRegression, ALeaveThatDidNotHappenGivesUpNoLaterEdit)
{
    const GivenUpCase param = GetParam();
    std::optional<fixtures::FullDisk> full;
    QStringList earlier, atTheEnd, endTexts;
    if (param.ending == Ending::Terminate)
        ::testing::internal::CaptureStderr();
    const int code = RealWindow::run([&](RealWindow& real) {
        QObject steps;
        SharedProject project;
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(openAndEdit(real, project, plant));
        SharedScenario running = project->findScenarioByName(QStringLiteral("Plant 15 Mtpa"));
        ASSERT_TRUE(running);
        if (param.earlier == Earlier::NewProjectWhileARunRuns) {
            running->setTimeLimit(QStringLiteral("30"));
            project->setCurrentScenario(running->getTreeId(), running->getScenarioId());
            running->on_run_clicked();
            ASSERT_TRUE(waitFor([&] { return running->getStatus() == ScenarioData::Running; }, 60000));
        }
        full.emplace();
        Modals modals(real);
        modals.onQuestion = [](QMessageBox* box) { clickQuestionButton(box, "loseEditsButton"); };

        if (param.earlier == Earlier::RightClickOnAnotherProject) {
            showProjectPage(real);
            bool menuShown = false;
            whenListMenu(&steps, [&](QMenu*) {
                menuShown = true;
                real.screenshot(QStringLiteral("menu"));
                apptest::XKeyboard().type(apptest::keysym::Escape);
            });
            clickRow(real, other, 3);
            ASSERT_TRUE(waitFor([&] { return menuShown && !QApplication::activePopupWidget() && !Modals::anyUp(); },
                                30000));
            real.window.closeTabBackStage();
        } else {
            real.window.newProjectAction()->trigger();
            ASSERT_TRUE(waitFor([&] { return !modals.seen.isEmpty() && !Modals::anyUp(); }, 30000));
            running->on_cancelRun_clicked();
            ASSERT_TRUE(waitFor([&] { return !project->isRunning(); }, 60000));
        }
        settle();
        earlier = modals.seen;
        ASSERT_EQ(real.project(), project);

        // Another edit, which the full disk keeps from the file: Save says so.
        editRecovery(real, QStringLiteral("0.44"), cell);
        saveScenario(real);
        ASSERT_TRUE(waitFor([&] { return modals.count(QStringLiteral("Scenario Not Saved")) == 1 && !Modals::anyUp(); },
                            30000));
        const int before = modals.seen.size();
        modals.onQuestion = [](QMessageBox* box) { clickQuestionButton(box, "stayButton"); };
        if (param.ending == Ending::Terminate) {
            real.endBySignal(SIGTERM);
            return;
        }
        real.clickTitleBarClose();
        ASSERT_TRUE(waitFor([&] { return modals.seen.size() > before && !Modals::anyUp(); }, 30000))
            << "the end asked nothing";
        settle();
        atTheEnd = modals.seen.mid(before);
        endTexts = modals.texts.mid(before);
        EXPECT_TRUE(real.window.isVisible());
        EXPECT_EQ(real.project(), project);
        EXPECT_TRUE(plant->isModified());
        full.reset();
        saveScenario(real);
        EXPECT_DOUBLE_EQ(cell.onDisk(), 0.44) << "stored by Save";
        real.closeWindow();
    });
    full.reset();
    if (param.earlier == Earlier::RightClickOnAnotherProject)
        EXPECT_TRUE(earlier.isEmpty()) << "a right click asks nothing: " << earlier.join(", ").toStdString();
    else
        EXPECT_EQ(earlier, QStringList{QStringLiteral("Action Unavailable")}) << "the queue's refusal, and no question";
    if (param.ending == Ending::Terminate) {
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find("could not be saved and are lost: Plant 10 Mtpa."), std::string::npos) << err;
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(atTheEnd, QStringList{kQuestion});
    EXPECT_TRUE(!endTexts.isEmpty() && endTexts.first().contains(QStringLiteral("Plant 10 Mtpa")));
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.44);
}

INSTANTIATE_TEST_SUITE_P(Earlier, GivenUpRegression,
                         ::testing::Values(GivenUpCase{Earlier::RightClickOnAnotherProject, Ending::TitleBarClose},
                                           GivenUpCase{Earlier::RightClickOnAnotherProject, Ending::Terminate},
                                           GivenUpCase{Earlier::NewProjectWhileARunRuns, Ending::TitleBarClose}),
                         [](const ::testing::TestParamInfo<GivenUpCase>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------- the page's menu

namespace {

enum class Command { OpenProject, ImportScenario, ExportProject, DeleteProjectStaying, DeleteProjectCancelled };

std::string nameOf(Command command)
{
    switch (command) {
    case Command::OpenProject: return "OpenProjectOfAnother";
    case Command::ImportScenario: return "ImportScenarioOfAnother";
    case Command::ExportProject: return "ExportProjectOfAnother";
    case Command::DeleteProjectStaying: return "DeleteProjectStaying";
    case Command::DeleteProjectCancelled: return "DeleteProjectLeavingThenCancelled";
    }
    return "Unknown";
}

QString entryOf(Command command)
{
    switch (command) {
    case Command::OpenProject: return QStringLiteral("Open project");
    case Command::ImportScenario: return QStringLiteral("Import Scenario");
    case Command::ExportProject: return QStringLiteral("Export project");
    default: return QStringLiteral("Delete project");
    }
}

void PrintTo(Command command, std::ostream* out)
{
    *out << nameOf(command);
}

class PageMenuRegression : public OnTheDesktop, public ::testing::WithParamInterface<Command> {};

}  // namespace

// Each command of the page's menu that would let the open project go asks first, as the
// window's close does; Stay keeps project, tabs and edits. "Delete project" asks before
// its own confirmation, whose Cancel keeps everything too; and the given-up answer of a
// deletion cancelled gives nothing up: the end asks again.
TEST_P(PageMenuRegression, AsksBeforeTheProjectGoesAndKeepsItOnStayOrCancel)
{
    const Command command = GetParam();
    const bool deletion = command == Command::DeleteProjectStaying || command == Command::DeleteProjectCancelled;
    QStringList seen, atTheEnd;
    const int code = RealWindow::run([&](RealWindow& real) {
        QObject steps;
        const QString tutorial = RealWindow::tutorialPath();
        SharedProject project;
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(openAndEdit(real, project, plant));
        const double before = cell.onDisk();
        {
            fixtures::FullDisk full;
            Modals modals(real);
            modals.onQuestion = [command](QMessageBox* box) {
                clickQuestionButton(box, command == Command::DeleteProjectCancelled ? "loseEditsButton" : "stayButton");
            };
            showProjectPage(real);
            bool chosen = false;
            whenListMenu(&steps, [&](QMenu* menu) {
                real.screenshot(QStringLiteral("menu"));
                chosen = true;
                RealWindow::chooseFromMenu(menu, entryOf(command));
            });
            clickRow(real, deletion ? tutorial : other, 3);
            const int expected = command == Command::DeleteProjectCancelled ? 2 : 1;
            ASSERT_TRUE(waitFor([&] { return chosen && modals.seen.size() >= expected && !Modals::anyUp(); }, 60000))
                << modals.seen.join(", ").toStdString();
            settle();
            seen = modals.seen;
            EXPECT_TRUE(real.window.isVisible());
            EXPECT_EQ(real.project(), project);
            EXPECT_TRUE(project->isOpen());
            EXPECT_TRUE(real.window.scenarioTabs() && real.window.scenarioTabs()->hasScenarioTab(plant));
            EXPECT_TRUE(plant->isModified());
            EXPECT_EQ(real.window.projectPage()->currentPath(), tutorial);
            EXPECT_EQ(currentRowPath(real), tutorial) << "the row of the project stayed with";
            EXPECT_TRUE(QFileInfo::exists(tutorial));
            EXPECT_TRUE(real.window.projectPage()->recentsModel()->projectPaths().contains(tutorial));
            EXPECT_DOUBLE_EQ(cell.onDisk(), before);

            // Still on a full disk: the end asks.
            real.window.closeTabBackStage();
            const int asked = modals.seen.size();
            modals.onQuestion = [](QMessageBox* box) { clickQuestionButton(box, "stayButton"); };
            real.clickTitleBarClose();
            ASSERT_TRUE(waitFor([&] { return modals.seen.size() > asked && !Modals::anyUp(); }, 30000))
                << "the end asked nothing";
            atTheEnd = modals.seen.mid(asked);
        }
        saveScenario(real);
        EXPECT_DOUBLE_EQ(cell.onDisk(), 0.77) << "stored by Save";
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    QStringList expected{kQuestion};
    if (command == Command::DeleteProjectCancelled)
        expected << QStringLiteral("The Folder Is Not Empty");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(atTheEnd, QStringList{kQuestion});
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

INSTANTIATE_TEST_SUITE_P(Commands, PageMenuRegression,
                         ::testing::Values(Command::OpenProject, Command::ImportScenario, Command::ExportProject,
                                           Command::DeleteProjectStaying, Command::DeleteProjectCancelled),
                         [](const ::testing::TestParamInfo<Command>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------- the page's keys

namespace {

enum class Key { Return, KeypadEnter, ShiftF10, MenuKey };

std::string nameOf(Key key)
{
    switch (key) {
    case Key::Return: return "Return";
    case Key::KeypadEnter: return "KeypadEnter";
    case Key::ShiftF10: return "ShiftF10ThenOpenProject";
    case Key::MenuKey: return "MenuKeyThenOpenProject";
    }
    return "Unknown";
}

void PrintTo(Key key, std::ostream* out)
{
    *out << nameOf(key);
}

class PageKeysRegression : public OnTheDesktop, public ::testing::WithParamInterface<Key> {};

}  // namespace

// The arrows move the selection to another project and load nothing; Enter opens it, and
// Shift+F10 or the Menu key open the row's menu, whose "Open project" is chosen by keys:
// each asks first, and Stay, taken with Return, keeps the project.
TEST_P(PageKeysRegression, TheKeysReachTheRowsAndAskBeforeTheProjectGoes)
{
    const Key key = GetParam();
    QStringList seen;
    bool menuShown = false, menuBeforeTheQuestion = false;
    const int code = RealWindow::run([&](RealWindow& real) {
        QObject steps;
        const QString tutorial = RealWindow::tutorialPath();
        SharedProject project;
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(openAndEdit(real, project, plant));
        {
            fixtures::FullDisk full;
            Modals modals(real);
            apptest::XKeyboard keys;
            ASSERT_TRUE(keys.isConnected());
            modals.onQuestion = [&](QMessageBox*) {
                menuBeforeTheQuestion = menuShown;
                keys.type(apptest::keysym::Return);
            };
            showProjectPage(real);
            // The list takes the keys, on the open project's row, as Tab brings the planner there.
            QTableView* list = listOf(real);
            real.window.activateWindow();
            list->setCurrentIndex(list->model()->index(rowOf(real, tutorial), 0));
            list->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitFor(
                [&] { return QApplication::activeWindow() == &real.window && list->hasFocus(); }, 10000));
            const int from = rowOf(real, tutorial);
            const int to = rowOf(real, other);
            for (int step = 0; step < std::abs(to - from); ++step)
                ASSERT_TRUE(keys.type(to > from ? apptest::keysym::Down : apptest::keysym::Up));
            ASSERT_TRUE(waitFor([&] { return currentRowPath(real) == other; }, 10000));
            settle();
            EXPECT_TRUE(modals.seen.isEmpty()) << "the arrows ask nothing";
            EXPECT_EQ(real.window.projectPage()->currentPath(), tutorial) << "and load nothing";
            real.screenshot(QStringLiteral("selected"));

            switch (key) {
            case Key::Return: ASSERT_TRUE(keys.type(apptest::keysym::Return)); break;
            case Key::KeypadEnter: ASSERT_TRUE(keys.type(apptest::keysym::KeypadEnter)); break;
            case Key::ShiftF10:
            case Key::MenuKey:
                whenListMenu(&steps, [&](QMenu*) {
                    menuShown = true;
                    real.screenshot(QStringLiteral("menu"));
                    keys.type(apptest::keysym::Down);
                    keys.type(apptest::keysym::Return);
                });
                if (key == Key::ShiftF10)
                    ASSERT_TRUE(keys.type(apptest::keysym::F10, true));
                else
                    ASSERT_TRUE(keys.type(apptest::keysym::Menu)) << "no Menu key in the server's keyboard map";
                break;
            }
            ASSERT_TRUE(waitFor([&] { return !modals.seen.isEmpty() && !Modals::anyUp(); }, 30000))
                << "nothing asked";
            settle();
            seen = modals.seen;
            EXPECT_EQ(real.project(), project);
            EXPECT_TRUE(project->isOpen());
            EXPECT_TRUE(plant->isModified());
            EXPECT_EQ(real.window.projectPage()->currentPath(), tutorial);
        }
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, QStringList{kQuestion});
    EXPECT_EQ(menuShown, key == Key::ShiftF10 || key == Key::MenuKey);
    EXPECT_EQ(menuBeforeTheQuestion, menuShown) << "the question came from the menu's entry";
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77) << "stored at the end, with space again";
}

INSTANTIATE_TEST_SUITE_P(Keys, PageKeysRegression,
                         ::testing::Values(Key::Return, Key::KeypadEnter, Key::ShiftF10, Key::MenuKey),
                         [](const ::testing::TestParamInfo<Key>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------- one question at a time

// The title bar's close asks ("Confirm Exit", then about the edits); while the question is
// up, the tray's "&Close" is chosen from the icon's menu and the title bar's close clicked
// again: neither opens a second question, both wait for the answer, and Stay keeps the
// program, the project and the edit.
namespace {

class OneQuestionRegression : public OnTheDesktop {};
class OneQuestion : public OnTheDesktop {};

}  // namespace

TEST_F(OneQuestionRegression, TheTraysCloseWaitsForTheAnswerOfTheQuestionUp)
{
    apptest::TrayHost host;
    ASSERT_TRUE(host.isReady());
    QStringList seen, overlapping;
    bool closeChosen = false;
    const int code = RealWindow::run([&](RealWindow& real) {
        ASSERT_TRUE(waitFor([&] { return !host.iconCenter(0).isNull(); }, 30000)) << "the icon never docked";
        SharedProject project;
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(openAndEdit(real, project, plant, false));
        QAction* close = nullptr;
        for (QAction* action : real.tray.trayMenu()->actions())
            if (action->text() == QStringLiteral("&Close"))
                close = action;
        ASSERT_TRUE(close);
        // Connected after the tray's own handler: runs once that has returned.
        bool closeHandled = false;
        QObject::connect(close, &QAction::triggered, [&] { closeHandled = true; });
        {
            fixtures::FullDisk full;
            Modals modals(real);
            modals.onQuestion = [&](QMessageBox* box) {
                QMenu* menu = real.openTrayMenu(host);
                ASSERT_TRUE(menu) << "the tray's menu did not open over the question";
                closeChosen = true;
                RealWindow::chooseFromMenu(menu, QStringLiteral("&Close"));
                ASSERT_TRUE(waitFor([&] { return closeHandled; }, 30000));
                // The title bar's close again, while the question is still up.
                apptest::CloseRequests requests(real.window);
                real.clickTitleBarClose();
                ASSERT_TRUE(waitFor([&] { return requests.count > 0; }, 10000));
                settle();
                real.screenshot(QStringLiteral("the-close-waits"));
                clickQuestionButton(box, "stayButton");
            };
            real.clickTitleBarClose();
            ASSERT_TRUE(waitFor([&] { return closeHandled && modals.count(kQuestion) > 0 && !Modals::anyUp(); }, 60000));
            settle();
            seen = modals.seen;
            overlapping = modals.overlapping;
            EXPECT_TRUE(real.window.isVisible());
            EXPECT_EQ(real.project(), project);
            EXPECT_TRUE(plant->isModified());
        }
        saveScenario(real);
        EXPECT_DOUBLE_EQ(cell.onDisk(), 0.77) << "stored by Save";
        real.quitFromTray();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(closeChosen);
    EXPECT_TRUE(overlapping.isEmpty()) << "a second question over the first: " << overlapping.join(", ").toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Confirm Exit"), kQuestion}));
    EXPECT_DOUBLE_EQ(cell.storedValue(), 0.77);
}

// An ending signal while the question is up ends the program as it does elsewhere: the
// edits reported on standard error, status 1, and no wait for the question's answer.
TEST_F(OneQuestion, AnEndingSignalWhileItIsUpEndsTheProgramWithTheReport)
{
    std::optional<fixtures::FullDisk> full;
    bool signalled = false;
    ::testing::internal::CaptureStderr();
    const int code = RealWindow::run([&](RealWindow& real) {
        SharedProject project;
        SharedScenario plant;
        ASSERT_NO_FATAL_FAILURE(openAndEdit(real, project, plant, false));
        full.emplace();
        Modals modals(real);
        modals.onQuestion = [&](QMessageBox*) {
            signalled = true;
            EXPECT_EQ(::kill(::getpid(), SIGTERM), 0);
        };
        real.clickTitleBarClose();
        ASSERT_TRUE(waitFor([&] { return signalled && !Modals::anyUp(); }, 60000));
        EXPECT_EQ(modals.count(kQuestion), 1);
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    full.reset();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("could not be saved and are lost: Plant 10 Mtpa."), std::string::npos) << err;
}
