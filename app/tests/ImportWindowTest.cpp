// The new-project wizard from the backstage's "New Project" in the real program window
// on a virtual display, over the tutorial's CSV: "&Setup" binds the new project and
// starts the assistant, "View &Model" shows the viewer; the program's end while the
// wizard makes the project or waits on a page, by the title bar's close, the tray's menu
// or a signal, as a planner's desktop brings them.

#include "app/SystemTrayManager.h"
#include "app/ViewerTab.h"
#include "app/tests/DesktopSession.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "common/FreezeTableView.h"
#include "common/StaticValues.h"
#include "common/TutorialInstaller.h"
#include "common/X11Events.h"
#include "data/ProjectData.h"
#include "project/AbstractRecentsProjects.h"
#include "project/FormProjects.h"
#include "project/VariableModel.h"
#include "project/tests/HeldCopy.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/HeldStep.h"
#include "wizards/DataCsv.h"
#include "wizards/WizardCsvInfo.h"
#include "wizards/WizardHeadersPicker.h"
#include "wizards/WizardImportCsv.h"
#include "wizards/WizardImportingData.h"
#include "wizards/WizardModel.h"
#include "wizards/WizardModelInfo.h"
#include "wizards/WizardNewProject.h"
#include "wizards/WizardValidation.h"
#include "wizards/tests/HeldImport.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>

namespace {

using fixtures::waitFor;

/// The wizard's "Next", or the commit button that stands in its place on the grid page.
void pressNext(QWizard* wizard)
{
    QAbstractButton* forward = wizard->button(QWizard::NextButton);
    if (!forward->isVisible())
        forward = wizard->button(QWizard::CommitButton);
    QTest::mouseClick(forward, Qt::LeftButton);
}

/// From the statistics page the file page led to, on to the grid page once its check
/// is done.
void toTheGridPage(WizardImportCsv* wizard)
{
    ASSERT_TRUE(waitFor([&] { return wizard->statisticsPage()->isComplete(); }, 60000));
    pressNext(wizard);
    ASSERT_EQ(wizard->currentId(), 2);
    pressNext(wizard);
    ASSERT_TRUE(waitFor([&] { return wizard->currentId() == 3 && !wizard->gridPage()->isChecking(); }, 60000));
}

/// A CSV of twelve blocks, 3 by 2 by 2, with a copper grade.
void writeSmallPit(const QString& csv)
{
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    out << "X,Y,Z,%CU\n";
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                out << 5 + 10 * x << ',' << 5 + 10 * y << ',' << 5 + 10 * z << ',' << 0.5 * (x + y + z) << '\n';
}

/// Drives the wizard the backstage opened from the CSV to its last page, then ends it
/// with `ending` (Finish or the "View &Model" button). Screenshots of pages 3 to 5.
void driveWizard(apptest::RealWindow& real, QWidget* modal, const QString& csv, const QString& projectName,
                 QWizard::WizardButton ending, const QString& prefix)
{
    auto* wizard = qobject_cast<WizardImportCsv*>(modal);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->windowTitle(), "New Project from CSV File");
    const auto next = [wizard] { pressNext(wizard); };
    wizard->filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv);
    wizard->filePage()->findChild<QLineEdit*>("projectName")->setText(projectName);
    next();
    ASSERT_TRUE(waitFor([&] { return wizard->statisticsPage()->isComplete(); }, 120000));
    next();
    ASSERT_EQ(wizard->currentId(), 2);
    DataCsv* model = wizard->typesPage()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->index(0, c).data().toString().compare("ROCK", Qt::CaseInsensitive) == 0) {
            wizard->typesPage()->table()->selectColumn(c);
            QTest::mouseClick(wizard->typesPage()->findChild<QRadioButton*>("rb_sum"), Qt::LeftButton);
        }
    next();
    ASSERT_TRUE(waitFor([&] { return wizard->currentId() == 3 && !wizard->gridPage()->isChecking(); }, 60000));
    ASSERT_TRUE(wizard->gridPage()->isComplete());
    real.screenshot(prefix + "-3-grid");
    next();
    ASSERT_TRUE(waitFor([&] { return wizard->currentId() == 5; }, 120000));
    VariableModel* units = wizard->unitsPage()->variableModel();
    for (int r = 0; r < units->rowCount(); ++r)
        units->setData(units->index(r, 1), r % 2 ? VariableModel::Percent : VariableModel::Ppm);
    wizard->unitsPage()->table()->setCurrentIndex(units->index(0, 0));
    real.screenshot(prefix + "-5-units");
    // Page 4 is gone by now; its state is seen again by stepping back to it.
    wizard->back();
    ASSERT_EQ(wizard->currentId(), 4);
    real.screenshot(prefix + "-4-import");
    next();
    ASSERT_TRUE(waitFor([&] { return wizard->currentId() == 5; }, 30000));
    for (int r = 0; r < wizard->unitsPage()->variableModel()->rowCount(); ++r)
        wizard->unitsPage()->variableModel()->setData(wizard->unitsPage()->variableModel()->index(r, 1),
                                                      VariableModel::Ppm);
    QAbstractButton* end = wizard->button(ending);
    ASSERT_TRUE(end->isEnabled());
    QTest::mouseClick(end, Qt::LeftButton);
}

}  // namespace

TEST(ImportWindow, NewProjectFromTheTutorialCsvEndsWithSetupAndThenWithViewModel)
{
    const int code = apptest::RealWindow::run([](apptest::RealWindow& real) {
        OlWindow& window = real.window;
        QTemporaryDir dir;
        const QString csv = dir.filePath("Rivazu.csv");
        ASSERT_TRUE(QFile::copy(QDir(tutorialTargetDir()).filePath(TUTORIAL_MODEL_FILE), csv));

        // First run: "&Setup" binds the new project and starts the assistant.
        apptest::whenModal([&](QWidget* modal) {
            driveWizard(real, modal, csv, "Rivazu setup", QWizard::FinishButton, "setup");
        });
        // The assistant's wizard comes up inside the binding: seen, then cancelled.
        bool assistantShown = false;
        auto* watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, [&] {
            auto* assistant = qobject_cast<WizardValidation*>(QApplication::activeModalWidget());
            if (!assistant)
                return;
            if (!assistantShown) {
                apptest::settle();
                real.screenshot("setup-7-assistant");
            }
            assistantShown = true;
            assistant->reject();
        });
        watch->start(50);
        window.newProjectAction()->trigger();
        const QString setupPath = dir.filePath("Rivazu setup/Rivazu setup.h5");
        ASSERT_TRUE(waitFor([&] { return window.project() && window.project()->getPath() == setupPath; }, 60000))
            << (window.project() ? window.project()->getPath().toStdString() : std::string("no project"));
        ASSERT_TRUE(window.scenarioAssist());
        EXPECT_TRUE(waitFor([&] { return assistantShown; }, 30000)) << "a project without scenarios starts the assistant";
        EXPECT_EQ(window.titleDetail(), "Rivazu setup");
        QTest::qWait(500);
        real.screenshot("setup-6-window");

        // Second run: "View &Model" ends on the viewer.
        apptest::whenModal([&](QWidget* modal) {
            driveWizard(real, modal, csv, "Rivazu view", QWizard::CustomButton1, "view");
        });
        window.newProjectAction()->trigger();
        const QString viewPath = dir.filePath("Rivazu view/Rivazu view.h5");
        ASSERT_TRUE(waitFor([&] { return window.project() && window.project()->getPath() == viewPath; }, 60000));
        ASSERT_TRUE(window.viewerTab());
        EXPECT_TRUE(waitFor([&] { return window.ribbonBar()->currentPageIndex() == window.viewerTab()->pageIndex(); },
                            30000));
        QTest::qWait(1000);
        real.screenshot("view-6-window");
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}

TEST(ImportWindowRegression, CancelOnTheUnitsPageKeepsTheFinishedProjectListed)
{
    const int code = apptest::RealWindow::run([](apptest::RealWindow& real) {
        OlWindow& window = real.window;
        QTemporaryDir dir;
        const QString csv = dir.filePath("Small pit.csv");
        ASSERT_NO_FATAL_FAILURE(writeSmallPit(csv));
        const QString project = dir.filePath("Small pit/Small pit.h5");
        bool cancelled = false;
        apptest::whenModal([&](QWidget* modal) {
            auto* wizard = qobject_cast<WizardImportCsv*>(modal);
            ASSERT_TRUE(wizard);
            const auto next = [wizard] { pressNext(wizard); };
            wizard->filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv);
            next();
            ASSERT_NO_FATAL_FAILURE(toTheGridPage(wizard));
            next();
            ASSERT_TRUE(waitFor([&] { return wizard->currentId() == 5; }, 60000));
            real.screenshot("cancel-5-units");
            QTest::mouseClick(wizard->button(QWizard::CancelButton), Qt::LeftButton);
            cancelled = true;
        });
        window.newProjectAction()->trigger();
        ASSERT_TRUE(waitFor([&] { return cancelled && !QApplication::activeModalWidget(); }, 60000));
        apptest::settle();
        // The project the wizard finished before the Cancel stays on disk, and the
        // planner finds it in the list of projects.
        ASSERT_TRUE(QFileInfo::exists(project));
        const QString listed = QFileInfo(project).absoluteFilePath();
        EXPECT_TRUE(StaticValues::settings->value(StaticValues::RECENT_FILE_LIST_H5).toStringList().contains(listed));
        auto* list = window.projectPage()->findChild<QTableView*>(QStringLiteral("recentsViewers"));
        ASSERT_TRUE(list && list->model());
        QStringList paths;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            paths << list->model()->index(row, 0).data(AbstractRecentsProjects::PathRole).toString();
        EXPECT_TRUE(paths.contains(listed)) << paths.join('\n').toStdString();
        real.screenshot("cancel-6-listed");
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}

namespace {

// The title bar's close is clicked through openbox and the tray's menu opened by a right
// click on the icon in a tray host of the test's own, as a planner does: a close sent
// inside Qt passes by the wizard's modality and proves nothing. With a tray on the
// desktop the window's close asks first ("Confirm Exit"); the tray's "&Close" never asks.
enum class WayOut { TitleBarClose, TitleBarCloseAskingFirst, TrayClose, Terminate };

/// When the way out comes: while the import is held at a step until it is told to stop;
/// while it is held there until the end begins, to run on from there unless it was told
/// to stop; once it has finished, before the wizard heard of it; while the wizard waits
/// on its grid page; held in its last stretch, as it writes the new project file, or
/// just before the new project takes the older one's place.
enum class Moment { Importing, ImportRunningOn, ImportFinished, OnTheGridPage, Writing, Placing };

/// Where the import was to go: a new folder, or over an older project the planner
/// agreed to replace; and when the way out came.
struct QuitCase {
    WayOut way;
    bool replacing;
    Moment moment = Moment::Importing;
};

std::string nameOf(const QuitCase& c)
{
    const char* way = c.way == WayOut::TitleBarClose              ? "TheTitleBarsClose"
                      : c.way == WayOut::TitleBarCloseAskingFirst ? "TheTitleBarsCloseWithATray"
                      : c.way == WayOut::TrayClose                ? "TheTraysClose"
                                                                  : "SIGTERM";
    const char* moment = c.moment == Moment::ImportRunningOn  ? "WhileTheImportRunsOn"
                         : c.moment == Moment::ImportFinished ? "AsTheImportFinishes"
                         : c.moment == Moment::OnTheGridPage  ? "OnTheGridPage"
                         : c.moment == Moment::Writing        ? "WhileTheNewFileIsWritten"
                         : c.moment == Moment::Placing        ? "JustBeforeTheNewProjectTakesItsPlace"
                                                              : "";
    return std::string(way) + (c.replacing ? "ReplacingAProject" : "IntoANewFolder") + moment;
}

void PrintTo(const QuitCase& c, std::ostream* out)
{
    *out << nameOf(c);
}

/// The import page's job held until the wizard tells its jobs to stop
/// (fixtures::HeldStep), or the test lets it go on with `letGo`: at its first progress
/// report, or in its last stretch (Moment::Writing, Moment::Placing). Its later progress
/// reports count as steps after the hold.
std::shared_ptr<fixtures::HeldStep> holdImport(WizardImportCsv& wizard, QObject* context,
                                               std::function<void()> whileHeld, int limitMs,
                                               std::shared_ptr<const std::atomic<bool>> letGo = nullptr,
                                               Moment at = Moment::Importing)
{
    auto held = std::make_shared<fixtures::HeldStep>(context, std::move(whileHeld), limitMs);
    const wiztest::ImportStep step = at == Moment::Writing   ? wiztest::ImportStep::Writing
                                     : at == Moment::Placing ? wiztest::ImportStep::Placing
                                                             : wiztest::ImportStep::FirstProgress;
    wiztest::reachAt(*wizard.importPage(), step, [held, stop = wizard.cancelToken(), letGo] {
        if (letGo)
            held->reach(*stop, *letGo);
        else
            held->reach(*stop);
    });
    return held;
}

/// Runs `atHide` the first time the window hides: the program's end hides it after its
/// first steps, before it lets go of the wizard.
class AtHide : public QObject {
public:
    AtHide(QWidget& window, std::function<void()> atHide) : QObject(&window), atHide_(std::move(atHide))
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Hide && atHide_)
            std::exchange(atHide_, nullptr)();
        return false;
    }

private:
    std::function<void()> atHide_;
};

/// The desktop a way out needs: openbox for the title bar's close button, and a tray
/// host for the tray's menu and for the window's question.
struct Desktop {
    explicit Desktop(WayOut way)
    {
        if (way == WayOut::Terminate)
            return;
        manager.emplace();
        if (way != WayOut::TitleBarClose)
            tray.emplace();
    }
    bool ready() const { return (!manager || manager->isRunning()) && (!tray || tray->isReady()); }

    std::optional<apptest::WindowManager> manager;
    std::optional<apptest::TrayHost> tray;
};

/// The window, maximised by the entry, made a normal one with its title bar on the
/// screen, and neither it nor the wizard, which takes its size, over the tray in the
/// screen's bottom right corner.
void placeInFrontOfTheDesktop(apptest::RealWindow& real)
{
    real.window.showNormal();
    real.window.setGeometry(20, 40, 1000, 700);
    apptest::XWindows display;
    QPoint close;
    ASSERT_TRUE(waitFor(
        [&] {
            close = display.titleBarCloseButton(xcb_window_t(real.window.winId()));
            return !close.isNull() && close.y() > 0 && close.x() < 1024;
        },
        30000))
        << "the window manager framed the window on the screen; close button at " << close.x() << ','
        << close.y();
    apptest::settle();
}

/// Leaves the program the planner's way while the wizard is open; what the steps saw
/// goes to `asked` (the window's question came) and `menuShown` (the tray's menu opened).
void leave(apptest::RealWindow& real, WayOut way, Desktop& desktop, bool& asked, bool& menuShown)
{
    real.screenshot("1-wizard-open");
    switch (way) {
    case WayOut::TitleBarClose: real.clickTitleBarClose(); break;
    case WayOut::TitleBarCloseAskingFirst:
        // "Exit Application" clicked through the X server once the question shows: in
        // front of the wizard, or the click lands on the wizard.
        apptest::whenModalTaken(
            [&real, &asked](QWidget* modal) {
                auto* question = qobject_cast<CloseConfirmationDialog*>(modal);
                if (!question)
                    return false;
                asked = true;
                (void)QTest::qWaitForWindowExposed(question);
                apptest::settle();
                real.screenshot("2-confirm-exit");
                // A second click on the close button while the question is up asks nothing
                // more.
                apptest::CloseRequests closes(real.window);
                real.clickTitleBarClose();
                EXPECT_TRUE(waitFor([&] { return closes.count == 1; }, 10000))
                    << "the second close reached the program";
                apptest::settle();
                int questions = 0;
                for (QWidget* top : QApplication::topLevelWidgets())
                    questions += qobject_cast<CloseConfirmationDialog*>(top) && top->isVisible();
                EXPECT_EQ(questions, 1);
                EXPECT_EQ(QApplication::activeModalWidget(), question);
                apptest::RealWindow::clickThroughX(question->findChild<QPushButton*>(QStringLiteral("exitButton")));
                return true;
            },
            &real.window);
        real.clickTitleBarClose();
        break;
    case WayOut::TrayClose: {
        ASSERT_TRUE(waitFor([&] { return !desktop.tray->iconCenter(0).isNull(); }, 30000)) << "the icon never docked";
        QMenu* menu = real.openTrayMenu(*desktop.tray);
        ASSERT_TRUE(menu) << "a right click on the tray icon opened no menu";
        menuShown = true;
        apptest::settle();
        real.screenshot("2-tray-menu");
        apptest::RealWindow::chooseFromMenu(menu, QStringLiteral("&Close"));
        break;
    }
    case WayOut::Terminate: real.endBySignal(SIGTERM); break;
    }
}

class QuitDuringImportRegression : public ::testing::TestWithParam<QuitCase> {};

}  // namespace

TEST_P(QuitDuringImportRegression, IsTheImportsCancel)
{
    const QuitCase param = GetParam();
    Desktop desktop(param.way);
    ASSERT_TRUE(desktop.ready()) << "openbox and a tray host are needed (scripts/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath("Quit pit.csv");
    ASSERT_NO_FATAL_FAILURE(writeSmallPit(csv));
    const QString folder = dir.filePath("Quit pit");
    const QString project = folder + "/Quit pit.h5";
    if (param.replacing) {
        QDir().mkpath(folder);
        installTutorial();  // the entry installs it too, without overwriting
        ASSERT_TRUE(QFile::copy(apptest::RealWindow::tutorialPath(), project));
    }
    const QStringList before = projecttest::contentOf(folder);

    std::shared_ptr<fixtures::HeldStep> held;
    bool returned = false;
    bool asked = false;
    bool menuShown = false;
    bool gaveUp = false;
    const int code = apptest::RealWindow::run([&](apptest::RealWindow& real) {
        if (desktop.manager)
            ASSERT_NO_FATAL_FAILURE(placeInFrontOfTheDesktop(real));
        apptest::whenModal([&](QWidget* modal) {
            auto* wizard = qobject_cast<WizardImportCsv*>(modal);
            ASSERT_TRUE(wizard);
            // A way out that does not end the program leaves the wizard up: it is given
            // up after a generous while, so that the test fails rather than hangs.
            QTimer::singleShot(90000, wizard, [&gaveUp, &real] {
                gaveUp = true;
                real.quitFromTray();
            });
            const auto next = [wizard] { pressNext(wizard); };
            wizard->filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv);
            if (param.replacing) {
                fixtures::ModalAnswers consent({"confirmOverwriteYes"}, wizard);
                next();
                ASSERT_TRUE(consent.done());
                ASSERT_TRUE(consent.unexpected.isEmpty()) << consent.unexpected.join('\n').toStdString();
            } else {
                next();
            }
            ASSERT_NO_FATAL_FAILURE(toTheGridPage(wizard));
            ASSERT_TRUE(wizard->gridPage()->isComplete());
            if (param.moment == Moment::OnTheGridPage) {
                ASSERT_TRUE(QFileInfo::exists(folder)) << "the first page made the folder";
                leave(real, param.way, desktop, asked, menuShown);
                return;
            }
            auto letGo = std::make_shared<std::atomic<bool>>(false);
            QPointer<WizardImportCsv> importing(wizard);
            const auto runOut = [letGo, importing] {
                letGo->store(true);
                if (importing)
                    importing->importPage()->watcher.waitForFinished();
            };
            // The import runs on from the end's first steps, and the end goes on only once
            // it has run out: an import not stopped before them makes its project.
            if (param.moment == Moment::ImportRunningOn)
                new AtHide(real.window, runOut);
            held = holdImport(
                *wizard, &real.window,
                [&real, &desktop, &asked, &menuShown, way = param.way, moment = param.moment, runOut] {
                    if (moment == Moment::ImportFinished)
                        runOut();
                    leave(real, way, desktop, asked, menuShown);
                },
                120000,  // the way out first ends the Python side
                param.moment == Moment::ImportRunningOn || param.moment == Moment::ImportFinished ? letGo : nullptr,
                param.moment);
            next();
        });
        real.window.newProjectAction()->trigger();
        returned = true;
    }, false, desktop.manager.has_value());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(returned) << "the wizard's end came back";
    EXPECT_FALSE(gaveUp) << "the way out left the program running";
    EXPECT_EQ(asked, param.way == WayOut::TitleBarCloseAskingFirst) << "the window's close asks where there is a tray";
    EXPECT_EQ(menuShown, param.way == WayOut::TrayClose);
    if (param.moment != Moment::OnTheGridPage) {
        ASSERT_TRUE(held);
        ASSERT_TRUE(held->held()) << "the import reported its progress";
    }
    if (param.moment == Moment::ImportFinished) {
        // The finished project stays, alone, and the next start lists it.
        const QStringList after = projecttest::contentOf(folder);
        ASSERT_EQ(after.size(), 1) << after.join('\n').toStdString();
        EXPECT_TRUE(after.first().startsWith("Quit pit.h5 ")) << after.first().toStdString();
        EXPECT_NE(after, before);
        const QSettings stored(StaticValues::settings->fileName(), StaticValues::settings->format());
        EXPECT_TRUE(stored.value(StaticValues::RECENT_FILE_LIST_H5).toStringList().contains(
            QFileInfo(project).absoluteFilePath()))
            << "the finished project is listed";
        return;
    }
    if (param.moment != Moment::OnTheGridPage) {
        EXPECT_TRUE(held->stopHeard()) << "the way out stopped the import while it was held";
        EXPECT_EQ(held->stepsAfterHold(), 0) << "the import went no further";
    }
    // Nothing of the import is left: no project, journal, lock or temporary file, and the
    // older project as it was.
    EXPECT_EQ(projecttest::contentOf(folder), before);
    EXPECT_EQ(QFileInfo::exists(folder), param.replacing) << "the folder the wizard made went, as with its Cancel";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, QuitDuringImportRegression,
                         ::testing::Values(QuitCase{WayOut::TitleBarClose, false},
                                           QuitCase{WayOut::TitleBarCloseAskingFirst, false},
                                           QuitCase{WayOut::TrayClose, false}, QuitCase{WayOut::Terminate, false},
                                           QuitCase{WayOut::TrayClose, true},
                                           QuitCase{WayOut::TitleBarCloseAskingFirst, true, Moment::ImportRunningOn},
                                           QuitCase{WayOut::TrayClose, true, Moment::ImportRunningOn},
                                           QuitCase{WayOut::Terminate, true, Moment::ImportRunningOn},
                                           QuitCase{WayOut::Terminate, false, Moment::ImportFinished},
                                           QuitCase{WayOut::TrayClose, true, Moment::ImportFinished},
                                           QuitCase{WayOut::TitleBarCloseAskingFirst, false, Moment::OnTheGridPage},
                                           QuitCase{WayOut::TrayClose, false, Moment::OnTheGridPage},
                                           QuitCase{WayOut::TitleBarClose, true, Moment::Writing},
                                           QuitCase{WayOut::TrayClose, true, Moment::Writing},
                                           QuitCase{WayOut::Terminate, true, Moment::Writing},
                                           QuitCase{WayOut::TitleBarClose, true, Moment::Placing},
                                           QuitCase{WayOut::TrayClose, true, Moment::Placing},
                                           QuitCase{WayOut::Terminate, true, Moment::Placing}),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return nameOf(info.param); });

// The tray's other entries while the wizard is open: the window goes to the tray and
// comes back with the wizard in front of it, active and still working.
TEST(TrayMenuDuringTheWizardRegression, HidesAndShowsTheWindowWithTheWizardInFrontOfIt)
{
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    apptest::TrayHost host;
    ASSERT_TRUE(host.isReady());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath("Tray pit.csv");
    ASSERT_NO_FATAL_FAILURE(writeSmallPit(csv));
    bool cancelClicked = false;
    const int code = apptest::RealWindow::run(
        [&](apptest::RealWindow& real) {
            ASSERT_NO_FATAL_FAILURE(placeInFrontOfTheDesktop(real));
            ASSERT_TRUE(waitFor([&] { return !host.iconCenter(0).isNull(); }, 30000)) << "the icon never docked";
            apptest::whenModal([&](QWidget* modal) {
                auto* wizard = qobject_cast<WizardImportCsv*>(modal);
                ASSERT_TRUE(wizard);
                const auto steps = [&] {
                    wizard->filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv);
                    pressNext(wizard);
                    ASSERT_NO_FATAL_FAILURE(toTheGridPage(wizard));

                    QMenu* menu = real.openTrayMenu(host);
                    ASSERT_TRUE(menu) << "a right click on the tray icon opened no menu";
                    apptest::settle();
                    real.screenshot("1-tray-menu-over-the-wizard");
                    apptest::RealWindow::chooseFromMenu(menu, QStringLiteral("&Hide to tray"));
                    ASSERT_TRUE(waitFor([&] { return !real.window.isVisible(); }, 10000));
                    apptest::settle();
                    real.screenshot("2-hidden");

                    menu = real.openTrayMenu(host);
                    ASSERT_TRUE(menu) << "a right click on the tray icon opened no menu";
                    apptest::RealWindow::chooseFromMenu(menu, QStringLiteral("&Show Orelane"));
                    apptest::XWindows x;
                    const auto wizardInFront = [&] {
                        const xcb_window_t main = xcb_window_t(real.window.winId());
                        const xcb_window_t shown = xcb_window_t(wizard->winId());
                        return x.isViewable(main) && x.isViewable(shown) && x.stackingIndex(main) >= 0 &&
                               x.stackingIndex(shown) > x.stackingIndex(main) && x.activeWindow() == shown;
                    };
                    ASSERT_TRUE(waitFor(wizardInFront, 10000)) << "the window came back with the wizard in front";
                    EXPECT_EQ(QApplication::activeModalWidget(), wizard);
                    (void)QTest::qWaitForWindowExposed(&real.window);
                    apptest::settle();
                    real.screenshot("3-shown-with-the-wizard-in-front");

                    // The wizard goes on: its Cancel, clicked as a planner clicks it.
                    apptest::RealWindow::clickThroughX(wizard->button(QWizard::CancelButton));
                    cancelClicked = true;
                };
                steps();
                if (!cancelClicked)
                    wizard->reject();  // a step failed: the test ends
            });
            real.window.newProjectAction()->trigger();
            EXPECT_TRUE(cancelClicked);
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("Tray pit"))) << "the Cancel took the folder away";
            real.quitFromTray();
        },
        false, true);
    EXPECT_EQ(code, 0);
}

// After "&Setup" the import is over: a title bar close over the assistant that follows
// is refused as over any other box, rather than ending the program at once.
TEST(CloseOverTheAssistantRegression, TheTitleBarsCloseAfterTheImportLeavesTheProgramRunning)
{
    apptest::WindowManager manager;
    ASSERT_TRUE(manager.isRunning()) << "openbox is needed (scripts/install-deps.sh)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString csv = dir.filePath("Rivazu.csv");
    installTutorial();
    ASSERT_TRUE(QFile::copy(QDir(tutorialTargetDir()).filePath(TUTORIAL_MODEL_FILE), csv));
    bool closeClicked = false;
    bool stillRunning = false;
    const int code = apptest::RealWindow::run(
        [&](apptest::RealWindow& real) {
            ASSERT_NO_FATAL_FAILURE(placeInFrontOfTheDesktop(real));
            apptest::whenModal([&](QWidget* modal) {
                driveWizard(real, modal, csv, "Rivazu setup", QWizard::FinishButton, "setup");
            });
            apptest::whenModalTaken(
                [&](QWidget* modal) {
                    auto* assistant = qobject_cast<WizardValidation*>(modal);
                    if (!assistant)
                        return false;
                    (void)QTest::qWaitForWindowExposed(assistant);
                    apptest::settle();
                    apptest::CloseRequests closes(real.window);
                    real.clickTitleBarClose();
                    closeClicked = true;
                    EXPECT_TRUE(waitFor([&] { return closes.count == 1; }, 10000))
                        << "the close reached the program";
                    apptest::settle();
                    real.screenshot("assistant-after-the-close");
                    stillRunning = real.window.isVisible() && QApplication::activeModalWidget() == assistant;
                    assistant->reject();
                    return true;
                },
                &real.window);
            real.window.newProjectAction()->trigger();
            EXPECT_TRUE(closeClicked);
            EXPECT_TRUE(stillRunning) << "the close over the assistant ended the program";
            real.closeWindow();
        },
        false, true);
    EXPECT_EQ(code, 0);
}
