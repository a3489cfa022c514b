#include "common/DesktopFiles.h"
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "oldb/python/PythonEngine.h"
#include "testsupport/fixtures/NoDesktopLauncher.h"

#include <pybind11/embed.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace py = pybind11;

namespace {

// Runs code in the namespace of __main__, so names it defines are still there for later calls. The
// interpreter has to be started before its lock is taken, since there is no lock to acquire
// without one.
void pythonExec(const std::string& code)
{
    oldb::PythonEngine::ensure_started();
    py::gil_scoped_acquire gil;
    py::exec(code, py::module_::import("__main__").attr("__dict__"));
}

// Evaluates in the same namespace as pythonExec and expects the interpreter to be running already.
// The result is converted to a C++ value while the lock is still held.
template <class T>
T pythonEval(const std::string& expression)
{
    py::gil_scoped_acquire gil;
    return py::eval(expression, py::module_::import("__main__").attr("__dict__")).cast<T>();
}

// Stand-ins for the Python side's wizard calls: they record the request and answer
// what the test sets, so results can be chosen; the real package stays loaded.
const char* kStandIns = R"(
import ol_interface, threading
calls = []
release = threading.Event()
closed_by_user = []
answer = {"value": None, "raise": False, "wait": False}
size = {"success": True, "message": "", "width": 640, "height": 460}
def stand_in_get_wizard_size(wizard_type):
    return size
def stand_in_run_wizard(options):
    calls.append(list(options.items()))
    if answer["wait"]:
        release.wait(30)
    if answer["raise"]:
        raise RuntimeError("wizard crashed")
    return answer["value"]
def stand_in_close_wizards():
    closed_by_user.append(True)
    release.set()
ol_interface.get_wizard_size = stand_in_get_wizard_size
ol_interface.run_wizard = stand_in_run_wizard
ol_interface.close_wizards = stand_in_close_wizards
)";

// Records and closes every message box that appears.
class BoxCatcher {
public:
    BoxCatcher()
    {
        // Polling works even when the code under test blocks in a message box, because that box
        // runs an event loop in which this timer keeps firing. The catcher must therefore exist
        // before the call that may open a box.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    seen << box->windowTitle() + QStringLiteral("|") + box->text();
                    // Closing hides the box, so the next tick skips it and each appearance is
                    // recorded once.
                    box->done(0);
                }
            }
        });
        timer_.start(5);
    }
    QStringList seen;

private:
    QTimer timer_;
};

class WizardLauncher : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");  // the real wizards must not reach a display here
        window.resize(800, 600);
        window.show();
        // The launcher needs an active window to attach to and to block; without one it only shows
        // a warning. The test therefore does not go on until the window is really active.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void standIns() { pythonExec(kStandIns); }
    // Processes events while waiting, without which the end of the wizard's call could not reach
    // the bar. Gives false after ten seconds.
    bool waitUnblocked(MessageBar& bar)
    {
        return QTest::qWaitFor([&] { return !bar.isInputBlocked(); }, 10000);
    }
    // Valid only after standIns, which creates the list.
    int calls() { return pythonEval<int>("len(calls)"); }

    QMainWindow window;
};

// Builds the key of one wizard's choice, for example hideWizards/onboarding_sum.
QString settingKey(const char* type)
{
    return StaticValues::HIDE_WIZARDS + QStringLiteral("/") + QString::fromLatin1(type);
}

}  // namespace

TEST(WizardSize, WelcomeWizardFollowsTheAnchorHeight)
{
    struct Case {
        bool maximized;
        int height;
        QSize expected;
    };
    // The width is the same in all rows. Heights 821 and 900 give 800, while 760 and 820 give 720;
    // at 700 the maximized state decides, with 680 for a maximized window and 720 otherwise.
    const Case cases[] = {
        {true, 700, QSize(1200, 680)},  {true, 900, QSize(1200, 800)},
        {true, 760, QSize(1200, 720)},  {false, 700, QSize(1200, 720)},
        {false, 821, QSize(1200, 800)}, {true, 820, QSize(1200, 720)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBar::welcomeWizardSize(c.maximized, c.height), c.expected)
            << c.maximized << " " << c.height;
}

// Uses TEST instead of the fixture so that there is no active window to find.
TEST(WizardInput, WithoutAWindowTheLauncherWarnsAndBlocksNothing)
{
    MessageBar bar;
    BoxCatcher boxes;
    bar.runPythonWizard(QStringLiteral("onboarding_sum"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.seen.value(0), QStringLiteral("Warning|No active window found"));
    EXPECT_FALSE(bar.isInputBlocked());
}

TEST_F(WizardLauncher, InputBlockerIsOneOffScreenWindowModalDialog)
{
    auto bar = std::make_unique<MessageBar>();
    // Repeated blocking, even with a null window, must keep the first dialog. A second one would
    // stay behind after a single unblock and hold the window modal.
    bar->setInputBlocked(true, &window);
    bar->setInputBlocked(true, &window);
    bar->setInputBlocked(true, nullptr);
    const auto dialogs = window.findChildren<QDialog*>(QStringLiteral("wizardInputBlocker"));
    ASSERT_EQ(dialogs.size(), 1);
    QDialog* blocker = dialogs.first();
    EXPECT_EQ(bar->inputBlocker(), blocker);
    EXPECT_EQ(blocker->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(blocker->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(blocker->windowType(), Qt::Tool);
    // Window modality does the blocking, so the dialog itself can be one pixel far off the screen
    // where the user does not notice it.
    EXPECT_EQ(blocker->size(), QSize(1, 1));
    EXPECT_LT(blocker->pos().x(), -5000);
    EXPECT_EQ(QApplication::activeModalWidget(), blocker);

    bar->setInputBlocked(false, nullptr);
    EXPECT_FALSE(bar->isInputBlocked());
    // Unblocking takes effect at once but the dialog is deleted later by the event loop. It
    // therefore still exists here, which matters because QPointer reads the object it is given.
    QPointer<QDialog> gone(blocker);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
    bar->setInputBlocked(false, nullptr);  // nothing to end

    bar->setInputBlocked(true, &window);
    QPointer<QDialog> second(bar->inputBlocker());
    bar.reset();  // destroying the bar ends the blocking
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 2000));
}

TEST_F(WizardLauncher, RealWizardWithoutADisplayAnswersClosedAndUnblocks)
{
    MessageBar bar;
    BoxCatcher boxes;
    bar.runPythonWizard(QStringLiteral("onboarding_economics"));
    // The launch returns while the wizard's call is still under way, so the block can be observed
    // before the wait.
    EXPECT_TRUE(bar.isInputBlocked());
    ASSERT_TRUE(waitUnblocked(bar));
    // The key exists and the wizard may still be shown, so what was stored is false: closing
    // without an answer counts as not hidden.
    EXPECT_TRUE(StaticValues::settings->contains(settingKey("onboarding_economics")));
    EXPECT_TRUE(bar.shouldShowWizard(QStringLiteral("onboarding_economics")));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

TEST_F(WizardLauncher, RequestCarriesTheOptionsInOrder)
{
    MessageBar bar;
    standIns();
    // A stored true must not keep an explicit launch from running; it is passed on, so that the
    // wizard can show its box ticked.
    StaticValues::settings->setValue(settingKey("onboarding_average"), true);
    pythonExec("answer['value'] = {'window_closed': True, 'do_not_show_again': True}");
    bar.runPythonWizard(QStringLiteral("onboarding_average"));
    ASSERT_TRUE(waitUnblocked(bar));
    ASSERT_EQ(calls(), 1);
    const QPoint corner = placeDialogOnMonitor(&window, 640, 460);
    const std::string expected =
        "[('wizard_type', 'onboarding_average'), ('browser_console', False), "
        "('x_position', " + std::to_string(corner.x()) + "), ('y_position', " +
        std::to_string(corner.y()) +
        "), ('width', 640), ('height', 460), ('frameless', False), ('remove_min_max', True), "
        "('do_not_show_again', True), ('resizable', False)]";
    EXPECT_EQ(pythonEval<std::string>("repr(calls[0])"), expected);
}

TEST_F(WizardLauncher, WelcomeWizardIsResizableWithItsOwnSize)
{
    MessageBar bar;
    standIns();
    pythonExec("answer['value'] = {'window_closed': True}");
    bar.runPythonWizard(QStringLiteral("onboarding_welcome"));
    ASSERT_TRUE(waitUnblocked(bar));
    const QSize size = MessageBar::welcomeWizardSize(window.isMaximized(), window.height());
    EXPECT_EQ(pythonEval<int>("dict(calls[0])['width']"), size.width());
    EXPECT_EQ(pythonEval<int>("dict(calls[0])['height']"), size.height());
    EXPECT_TRUE(pythonEval<bool>("dict(calls[0])['resizable']"));
}

// Whatever the wizard's call ends with, the main window takes input again.
TEST_F(WizardLauncher, EveryEndOfTheCallLiftsTheBlockAndStoresTheChoice)
{
    struct Case {
        const char* name;
        const char* setup;
        // Written and hidden are separate: an answer that is no dictionary stores false, while an
        // exception stores nothing and leaves the wizard shown by default.
        bool settingWritten;
        bool hidden;
    };
    // The third row shows that the choice is stored whatever window_closed says.
    const Case cases[] = {
        {"closed, hide", "answer.update(value={'window_closed': True, 'do_not_show_again': True})",
         true, true},
        {"closed, show", "answer.update(value={'window_closed': True, 'do_not_show_again': False})",
         true, false},
        {"not closed", "answer.update(value={'window_closed': False, 'do_not_show_again': True})",
         true, true},
        {"no dictionary", "answer.update(value=[1, 2])", true, false},
        {"raises", "answer.update(value=None, **{'raise': True})", false, false},
    };
    standIns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs an absent key, or a value left by the row before would pass for one
        // written now.
        StaticValues::settings->remove(settingKey("onboarding_sum"));
        MessageBar bar;
        BoxCatcher boxes;
        // The word raise is a Python keyword and cannot be written as a keyword argument, so it is
        // passed through an unpacked dictionary.
        pythonExec("answer.update(value=None, **{'raise': False})");
        pythonExec(c.setup);
        bar.runPythonWizard(QStringLiteral("onboarding_sum"));
        EXPECT_TRUE(bar.isInputBlocked());
        ASSERT_TRUE(waitUnblocked(bar));
        QTest::qWait(20);  // a stray second post would show up here
        EXPECT_EQ(StaticValues::settings->contains(settingKey("onboarding_sum")), c.settingWritten);
        EXPECT_EQ(bar.shouldShowWizard(QStringLiteral("onboarding_sum")), !c.hidden);
        // Even the exception raised by the wizard ends without a message box.
        EXPECT_TRUE(boxes.seen.isEmpty());
    }
}

TEST_F(WizardLauncher, SizeFailuresShowOneErrorAndUnblock)
{
    struct Case {
        const char* name;
        const char* size;
        const char* text;
    };
    const Case cases[] = {
        {"not a dictionary", "[640, 460]",
         "Error|Application Error:\nC++ Error inside run_sync: Invalid response from get_wizard_size"},
        {"refused", "{'success': False, 'message': 'no such wizard'}",
         "Error|Application Error:\nC++ Error inside run_sync: no such wizard"},
        {"refused silently", "{'success': False}",
         "Error|Application Error:\nC++ Error inside run_sync: Unknown error"},
    };
    standIns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBar bar;
        BoxCatcher boxes;
        pythonExec(std::string("size = ") + c.size);
        bar.runPythonWizard(QStringLiteral("onboarding_sum"));
        // No wait is needed: the size is asked for within the launch, and the error box has been
        // closed by the catcher by the time the launch returns.
        EXPECT_FALSE(bar.isInputBlocked());
        EXPECT_EQ(boxes.seen, QStringList{QString::fromUtf8(c.text)});
        // A failed size request must end the launch before the wizard itself is called.
        EXPECT_EQ(calls(), 0);
    }
    // Without width and height the request carries 0 x 0.
    MessageBar bar;
    pythonExec("size = {'success': True}\nanswer['value'] = {'window_closed': True}");
    bar.runPythonWizard(QStringLiteral("onboarding_sum"));
    ASSERT_TRUE(waitUnblocked(bar));
    EXPECT_EQ(pythonEval<std::string>("repr((dict(calls[0])['width'], dict(calls[0])['height']))"),
              "(0, 0)");
}

TEST_F(WizardLauncher, WizardThatNeverAnswersCanBeClosedByTheUser)
{
    MessageBar bar;
    // A small patience makes the blocker offer its close button soon, so the test need not sit
    // through the normal delay.
    bar.setBlockerPatience(30);
    standIns();
    pythonExec("answer.update(value={'window_closed': True}, wait=True)");
    bar.runPythonWizard(QStringLiteral("onboarding_geometrics"));
    ASSERT_TRUE(bar.isInputBlocked());
    QPushButton* button = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The blocker is fetched anew on every poll, and visibility is checked because a
            // button that exists may still be hidden.
            button = bar.inputBlocker()
                         ? bar.inputBlocker()->findChild<QPushButton*>(QStringLiteral("closeWizardButton"))
                         : nullptr;
            return button && button->isVisible();
        },
        5000));
    // The one-pixel dialog from off the screen has grown and moved to where the user can click it.
    EXPECT_GT(bar.inputBlocker()->width(), 100);
    EXPECT_GE(bar.inputBlocker()->pos().x(), -100) << "the offer is on screen";
    EXPECT_TRUE(bar.inputBlocker()->grab().save(QDir::tempPath() + QStringLiteral("/wizard-offer.png")));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(bar.isInputBlocked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pythonEval<int>("len(closed_by_user)") == 1; }, 5000));
}

TEST_F(WizardLauncher, MissingPythonSideGivesOneErrorNamingTheCall)
{
    QTemporaryDir empty;  // no "Python3" (system installation) and no Python side
    oldb::PythonEngine::setSearchFolderForTesting(empty.path().toStdString());
    MessageBar bar;
    BoxCatcher boxes;
    bar.runPythonWizard(QStringLiteral("onboarding_sum"));
    // The failure comes in the size call, before any wizard runs, so nothing may remain blocked
    // and a single box has to name that call.
    EXPECT_FALSE(bar.isInputBlocked());
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith(QStringLiteral(
        "Error|Application Error:\nPython Error in run_sync (ol_interface.get_wizard_size): "
        "ModuleNotFoundError")))
        << boxes.seen[0].toStdString();
}

// ---- Help link and F3 --------------------------------------------------------------

namespace {

class HelpLink : public WizardLauncher {
protected:
    void SetUp() override
    {
        // setStatusBar hands the bar over to the window, so the fixture never deletes it. This
        // happens before the base SetUp so that the window is shown with the bar in place.
        bar = new MessageBar();
        window.setStatusBar(bar);
        WizardLauncher::SetUp();
        // Records the address and reports success, so no browser is started by the tests.
        bar->setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void pressF3()
    {
        // The key reaches the bar's handling through the window, which has to be the active one.
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_F3);
    }
    QString helpText() { return bar->findChild<QLabel*>(QStringLiteral("helper"))->text(); }

    MessageBar* bar = nullptr;
    QList<QUrl> opened;
};

}  // namespace

TEST_F(HelpLink, F3OnAWizardQueryOpensTheWizard)
{
    standIns();
    pythonExec("answer['value'] = {'window_closed': True}");
    bar->showHelperLinkOnly(QStringLiteral("onboarding_sum"));
    pressF3();
    // The key press returns before the wizard's call has been made, so its record has to be waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls() == 1; }, 5000));
    EXPECT_EQ(pythonEval<std::string>("dict(calls[0])['wizard_type']"), "onboarding_sum");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(waitUnblocked(*bar));
}

TEST_F(HelpLink, OtherQueriesOpenTheDocumentationSearch)
{
    bar->showHelp(QStringLiteral("slopeFieldLabel"), QString());
    auto* link = bar->findChild<QLabel*>(QStringLiteral("helperLink"));
    // Emitting the signal stands for a click. The address comes from the current help topic, here
    // Slope Angles, and not from the # in the link.
    emit link->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), QStringLiteral("docs.orelane.com"));
    EXPECT_EQ(opened[0].query(QUrl::FullyDecoded),
              QStringLiteral("s=Slope Angles&post_type=docs&search_in_doc=all"));
    EXPECT_TRUE(bar->isPythonReady()) << "the wizard names were loaded first";
    pressF3();
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(HelpLink, RegressionADocumentationLinkTheDesktopCannotOpenShowsTheLink)
{
    fixtures::NoDesktopLauncher noDesktop;
    // Takes away the recorder set by the fixture, so the bar uses its normal way of opening links,
    // which the launcher fixture makes fail.
    bar->setUrlOpener({});
    bar->showHelp(QStringLiteral("slopeFieldLabel"), QString());
    emit bar->findChild<QLabel*>(QStringLiteral("helperLink"))->linkActivated(QStringLiteral("#"));
    // The box is looked up right after the signal, without a catcher, so it must be shown without
    // blocking and belong to the window.
    auto* box = window.findChild<QMessageBox*>(QLatin1String(kOpenFailedBoxName));
    ASSERT_TRUE(box) << "the planner was not told";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Open link"));
    // The full address is the last line of the text, so the user can copy it and open it by hand.
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("\n") + MessageBar::documentationUrl(QStringLiteral("Slope Angles")).toString()))
        << box->text().toStdString();
    box->close();
}

TEST_F(HelpLink, BrokenPythonBecomesAMessageNotACrash)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Python3"));  // present, but no standard library
    oldb::PythonEngine::setSearchFolderForTesting(dir.path().toStdString());
    bar->showHelperLinkOnly(QStringLiteral("onboarding_economics"));
    pressF3();
    EXPECT_TRUE(helpText().startsWith(
        QStringLiteral("Help wizards are unavailable: Python initialization failed.")))
        << helpText().toStdString();
    // The label must also be unhidden, since a message set on a hidden label would not be seen.
    EXPECT_FALSE(bar->findChild<QLabel*>(QStringLiteral("helper"))->isHidden());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(oldb::PythonEngine::isRunning());

    // A topic that is no wizard does not need Python, so its link has to work even when the
    // interpreter could not start.
    bar->showHelperLinkOnly(QStringLiteral("Densities"));
    pressF3();
    EXPECT_EQ(opened.size(), 1) << "the documentation still opens";
}

TEST_F(HelpLink, ImportErrorBecomesAMessageAndIsRetried)
{
    // Unlike the test above there is no Python3 folder here, so the interpreter starts and only
    // the import fails. That is why it is running below although the bar is not ready.
    QTemporaryDir empty;
    oldb::PythonEngine::setSearchFolderForTesting(empty.path().toStdString());
    bar->showHelperLinkOnly(QStringLiteral("onboarding_average"));
    pressF3();
    EXPECT_TRUE(helpText().startsWith(QStringLiteral(
        "Help wizards are unavailable: ModuleNotFoundError: No module named 'ol_interface'")))
        << helpText().toStdString();
    EXPECT_FALSE(bar->isPythonReady());
    EXPECT_TRUE(oldb::PythonEngine::isRunning());

    // The Python side appears (for example after a repair): the next F3 finds it.
    const std::string packages =
        oldb::PythonEngine::findPackageFolder(oldb::PythonEngine::executableFolder());
    ASSERT_FALSE(packages.empty());
    pythonExec("import sys\nsys.path.insert(0, r'" + packages + "')");
    // Loading is tried again on any F3, even for a documentation topic, so a failed import is not
    // remembered for the rest of the session.
    bar->showHelperLinkOnly(QStringLiteral("Densities"));
    pressF3();
    EXPECT_TRUE(bar->isPythonReady());
    // The first key press opened nothing, so this one address belongs to the second.
    EXPECT_EQ(opened.size(), 1);
}
