#include "app/OlWindow.h"

#include "app/SystemTrayManager.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/ShellTestSupport.h"
#include "app/tests/TrayProbe.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonQuickAccessBar.h"
#include "platform/RibbonSystemButton.h"
#include "platform/ToolTip.h"
#include "project/FormProjects.h"
#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using apptest::closeInLoop;
using apptest::kCloseRefused;
using apptest::pythonEval;
using apptest::pythonExec;

namespace {

// A function, not a global: StaticValues' texts may not exist yet at static start-up.
QString welcomeSetting()
{
    // True under this key keeps the wizard shut, and a missing key lets it open. The fixture
    // therefore stores true and the wizard test removes the key.
    return StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome");
}

// Starts a test with no stored layout or folder, fresh Python counters and the welcome wizard
// switched off, so that nothing left by an earlier window changes the next one.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() { apptest::installShellStandIns(); }
    void SetUp() override
    {
        // The counters live in the interpreter and outlast a window, so tests that expect exact
        // numbers, such as one stop, need them back at their start.
        apptest::resetShellStandIns();
        for (const QString& key : {StaticValues::WINDOW_GEOMETRY, StaticValues::WINDOW_STATE,
                                   StaticValues::DEFAULT_DIR})
            StaticValues::settings->remove(key);
        // The welcome wizard has tests of its own.
        StaticValues::settings->setValue(welcomeSetting(), true);
    }
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    static void showAndWait(OlWindow& window)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    static int stops() { return pythonEval<int>("stops"); }
    static int polls() { return pythonEval<int>("polls"); }
    static int wizards() { return pythonEval<int>("len(wizards)"); }
};

}  // namespace

TEST_F(Window, ConstructionSetsNameTitleSizesLocaleFontStyleAndAFreshStatusBar)
{
    // Kept alive until the end of the test on purpose: bars are compared by address, and a freed
    // bar's address could be given to the new one. The window does not take this one along, so the
    // test deletes it.
    MessageBar* before = MessageBar::instance();
    {
        // The inner block ends the window's life before the last check, which needs the window's
        // status bar to be gone.
        OlWindow window;
        EXPECT_EQ(window.objectName(), QStringLiteral("KavrikMainWindow"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Orelane v3.1.3-insider"));
        EXPECT_EQ(window.baseTitle(), window.windowTitle());
        EXPECT_EQ(window.minimumSize(), QSize(800, 480));
        // A default QLocale carries the setting of the whole application, so this sees what the
        // window's constructor changed for the process, as do the font and the style below.
        EXPECT_EQ(QLocale().language(), QLocale::English);
        EXPECT_EQ(QLocale().country(), QLocale::UnitedStates);
        const QFont font = QApplication::font();
        EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(font.pointSize(), 8);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic());

        // The cast gives null when the application's style is of another class; the assert then
        // stops the test before the style is read.
        auto* style = qobject_cast<Qtitan::Office2016Style*>(QApplication::style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->theme(), Qtitan::Office2016Style::Colorful);
        EXPECT_EQ(style->accentColorIndex(), 2);
        EXPECT_EQ(Qtitan::ToolTip::wrapMode(), Qtitan::ToolTip::NativeWrap);

        // The earlier bar still exists here, so the instance has to have moved on to the window's
        // own bar.
        EXPECT_NE(window.statusBar(), before);
        EXPECT_EQ(window.statusBar(), MessageBar::instance());
        EXPECT_EQ(window.centralWidget(), window.centralStack());
        EXPECT_FALSE(window.ribbonBar()->isMinimizationEnabled());
        EXPECT_TRUE(window.ribbonBar()->isMaximized());
        EXPECT_EQ(window.ribbonBar()->pageCount(), 0);

        QAction* file = window.systemButtonAction();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->text(), QStringLiteral("&FILE"));
        EXPECT_EQ(file->objectName(), QStringLiteral("actionFile"));
        EXPECT_TRUE(file->toolTip().contains(QStringLiteral("Projects: open, create")));
        EXPECT_FALSE(file->icon().isNull());
        Qtitan::RibbonSystemButton* button = window.ribbonBar()->systemButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->backstage(), window.backstageView());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
    EXPECT_NE(MessageBar::instance(), before);  // the window's bar went with it
    delete before;
}

// The folder is settled by the constructor: the setting is read straight after it, without showing
// the window.
TEST_F(Window, EmptyDefaultFolderIsFilledWithDocumentsAndAGivenOneKept)
{
    struct Case {
        QString stored;
        QString expected;
    };
    const Case cases[] = {
        {QString(), documentsLocationPath()},
        {QStringLiteral("/srv/mine/projects"), QStringLiteral("/srv/mine/projects")},
    };
    for (const Case& c : cases) {
        // A null text in the table stands for a key that is absent, so the key is removed instead
        // of being stored empty.
        if (c.stored.isEmpty())
            StaticValues::settings->remove(StaticValues::DEFAULT_DIR);
        else
            StaticValues::settings->setValue(StaticValues::DEFAULT_DIR, c.stored);
        OlWindow window;
        EXPECT_EQ(StaticValues::settings->value(StaticValues::DEFAULT_DIR).toString(), c.expected);
    }
    // Without this the first case would also pass with an empty path on both sides.
    EXPECT_FALSE(documentsLocationPath().isEmpty());
}

// Entries are compared by position, so the table fixes their order too. The test of the Close
// entry relies on that and takes the action at index 3.
TEST_F(Window, BackstageHoldsTheProjectPageAndItsEntries)
{
    OlWindow window;
    Qtitan::RibbonBackstageView* backstage = window.backstageView();
    ASSERT_NE(backstage, nullptr);
    EXPECT_EQ(backstage->objectName(), QStringLiteral("backStageView"));
    EXPECT_TRUE(backstage->isClosePrevented());
    ASSERT_NE(window.projectPage(), nullptr);
    EXPECT_EQ(backstage->activePage(), window.projectPage());

    // A no-break space looks like an ordinary one but does not compare equal to it, so the
    // expected texts are put together with the same character.
    const QString space(QChar(0x00A0));
    struct Entry {
        QString text;
        QString shortcut;
        QString tip;
        QString status;
        // An empty variant expects an action without this property, since QObject::property gives
        // an invalid variant for a name that was not set.
        QVariant alignment;
    };
    const Entry expected[] = {
        {QStringLiteral("&New") + space + QStringLiteral("Project"), "Ctrl+I", "New", "Create a new project", {}},
        {QStringLiteral("&Open") + space + QStringLiteral("Project"), "Ctrl+O", "Open", "Open project", {}},
        {"&Help", "", "Help", "Help", {}},
        {"&Close", "Ctrl+Q", "Close", "Close", 64},
        {"", "", "", "", {}},  // separator
        {"&About", "", "About", "About", 64},
    };
    const QList<QAction*> entries = backstage->actions();
    // Must stop the test on a mismatch, because the loop reads both lists by one index.
    ASSERT_EQ(entries.size(), int(std::size(expected)));
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = expected[i];
        QAction* entry = entries[i];
        SCOPED_TRACE(i);
        if (e.text.isEmpty()) {
            EXPECT_TRUE(entry->isSeparator());
            continue;
        }
        EXPECT_EQ(entry->text(), e.text);
        // An empty text makes an empty key sequence, which equals that of an action without a
        // shortcut, so Help and About need no case of their own.
        EXPECT_EQ(entry->shortcut(), QKeySequence(e.shortcut));
        EXPECT_EQ(entry->toolTip(), e.tip);
        EXPECT_EQ(entry->statusTip(), e.status);
        EXPECT_EQ(entry->property("alignment"), e.alignment);
        EXPECT_FALSE(entry->icon().isNull());
    }
}

// Leaving the backstage depends on an open project. Without one, both the call and the Escape key
// leave it up and the quick access bar stays disabled; with one, both close it.
TEST_F(Window, BackstageStaysOpenUntilAProjectIsOpen)
{
    OlWindow window;
    showAndWait(window);
    Qtitan::RibbonBackstageView* backstage = window.backstageView();
    ASSERT_TRUE(backstage->isVisible());  // the first show opens it
    EXPECT_FALSE(window.ribbonBar()->quickAccessBar()->isEnabled());

    EXPECT_FALSE(backstage->close());
    QTest::keyClick(backstage, Qt::Key_Escape);
    EXPECT_TRUE(backstage->isVisible());

    window.projectPage()->openCurrentProject();
    ASSERT_TRUE(window.projectPage()->isProjectOpen());
    QTest::keyClick(backstage, Qt::Key_Escape);
    EXPECT_FALSE(backstage->isVisible());
    EXPECT_TRUE(window.ribbonBar()->quickAccessBar()->isEnabled());

    // Opens the backstage again by the file action, so that close() can be tried with a project
    // open; the same call gave false above.
    window.systemButtonAction()->trigger();
    EXPECT_TRUE(backstage->isVisible());
    EXPECT_TRUE(backstage->close());
    EXPECT_FALSE(backstage->isVisible());
}

// A reference window makes the stored bytes, then a second window that starts with another layout
// shows that they are applied, both on its first show and when it comes back from hiding.
TEST_F(Window, ShowsOfTheProgramRestoreStoredGeometryAndState)
{
    QByteArray geometry;
    QByteArray state;
    {
        OlWindow reference;
        auto* probe = new QToolBar(QStringLiteral("probe"));
        // QMainWindow finds tool bars in a saved state by object name. Without the same name in
        // both windows the bar's area would not be restored.
        probe->setObjectName(QStringLiteral("probeBar"));
        reference.addToolBar(Qt::BottomToolBarArea, probe);
        reference.setGeometry(60, 70, 1000, 650);
        showAndWait(reference);
        geometry = reference.saveGeometry();
        // The state carries this version number, and restoreState refuses a state whose number
        // differs from the one it is given.
        state = reference.saveState(0);
        reference.hide();
    }
    StaticValues::settings->setValue(StaticValues::WINDOW_GEOMETRY, geometry);
    StaticValues::settings->setValue(StaticValues::WINDOW_STATE, state);

    OlWindow window;
    auto* probe = new QToolBar(QStringLiteral("probe"));
    probe->setObjectName(QStringLiteral("probeBar"));
    // Placed at the top, so that finding the bar at the bottom later can only come from the stored
    // state.
    window.addToolBar(Qt::TopToolBarArea, probe);
    // Asks for a minimized window to show that the stored geometry wins over the requested state.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(window.size(), QSize(1000, 650));
    EXPECT_EQ(window.toolBarArea(probe), Qt::BottomToolBarArea);
    EXPECT_TRUE(window.backstageView()->isVisible());

    // Back from the tray: the stored layout again, and the backstage does not reopen.
    window.projectPage()->openCurrentProject();
    // Works only because a project was opened just before; otherwise the backstage would refuse to
    // close.
    window.backstageView()->close();
    // Size and tool bar are both moved away from the stored layout, or the second show would have
    // nothing to prove.
    window.resize(900, 560);
    window.addToolBar(Qt::TopToolBarArea, probe);
    window.hide();
    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1000, 650); }));
    EXPECT_EQ(window.toolBarArea(probe), Qt::BottomToolBarArea);
    EXPECT_FALSE(window.backstageView()->isVisible());
}

TEST_F(Window, TitleShowsTheProjectsBaseNameElidedToTheWidthLeft)
{
    OlWindow window;
    window.resize(1200, 700);
    showAndWait(window);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::activeWindow(), &window);
    const QString base = window.baseTitle();
    const QString prefix = base + QStringLiteral(" - ");
    // Works out the title independently of the window: the detail gets the window's width less the
    // prefix and 300 pixels. With a prefix of 200 pixels, a width of 1200 leaves 1200 - 200 - 300
    // = 700 for the name.
    const auto expected = [&](const QString& detail, int width) {
        const QFontMetrics metrics(window.font());
        return prefix + metrics.elidedText(detail, Qt::ElideMiddle,
                                           width - metrics.horizontalAdvance(prefix) - 300);
    };

    // The folder goes, and so does everything from the first dot on, which is why "pit.v2.h5"
    // gives "pit" and not "pit.v2".
    window.setScnInWindowTitle(QStringLiteral("/mine/plans/pit.v2.h5"));
    EXPECT_EQ(window.titleDetail(), QStringLiteral("pit"));
    EXPECT_EQ(window.windowTitle(), prefix + QStringLiteral("pit"));

    // With 10 + 120 + 6 = 136 characters the name has to be cut in the middle, so its start
    // survives and an ellipsis (U+2026) appears.
    const QString longName = QStringLiteral("North_Pit_") + QString(120, QLatin1Char('x')) + QStringLiteral("_final");
    window.setScnInWindowTitle(QStringLiteral("/mine/") + longName + QStringLiteral(".h5"));
    EXPECT_EQ(window.windowTitle(), expected(longName, 1200));
    EXPECT_TRUE(window.windowTitle().contains(QChar(0x2026)));
    EXPECT_TRUE(window.windowTitle().startsWith(prefix + QStringLiteral("North_Pit_")));

    // The resize alone has to bring the new title, for the name is not set again; 200 pixels less
    // mean a shorter text.
    window.resize(1000, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == expected(longName, 1000); }));

    // An empty path takes away the separator along with the name, and the resize that follows must
    // not bring the old name back.
    window.setScnInWindowTitle(QString());
    EXPECT_EQ(window.windowTitle(), base);
    EXPECT_TRUE(window.titleDetail().isEmpty());
    window.resize(1100, 700);
    // No change is expected that could be waited for, so events simply get a short while to run.
    QTest::qWait(20);
    EXPECT_EQ(window.windowTitle(), base);
}

// The window polls until the server says it is ready and then opens the wizard. False, False, True
// makes 3 polls; without a True it gives up after 51 and opens the wizard anyway. The third case
// shows that 1, 'yes', None and a raised error do not count as ready.
TEST_F(Window, WelcomeWizardOpensOnceTheServerIsReadyOrAfterTheLastAttempt)
{
    struct Case {
        const char* name;
        const char* answers;
        int polls;
    };
    const Case cases[] = {
        {"ready at the third poll", "[False, False, True]", 3},
        {"never ready", "[False]", 51},
        {"answers that are no True bool", "[1, 'yes', None, RuntimeError('not yet'), False]", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaticValues::settings->remove(welcomeSetting());
        apptest::resetShellStandIns();
        // The slice assignment fills the existing list instead of binding a new one, so whatever
        // already holds the list sees these answers.
        pythonExec(std::string("ready_answers[:] = ") + c.answers);
        OlWindow window;
        // Set before the show, which starts the polling; a short interval lets the 51 polls end
        // soon.
        window.setOnboardingInterval(1);
        showAndWait(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizards() == 1; }, 30000));
        EXPECT_EQ(polls(), c.polls);
        EXPECT_EQ(pythonEval<std::string>("wizards[0]"), "onboarding_welcome");

        // Once decided, later shows neither poll nor open it again.
        window.hide();
        window.show();
        QTest::qWait(20);
        EXPECT_EQ(polls(), c.polls);
        EXPECT_EQ(wizards(), 1);
        // The window dies at the end of the round, so the round waits until input is free again
        // before the next one starts.
        ASSERT_TRUE(QTest::qWaitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
    }
}

// The server would be ready at the first question, so the setting alone keeps the wizard away; the
// count of 0 shows that it is looked at before any poll.
TEST_F(Window, WelcomeWizardSwitchedOffIsNeverAskedFor)
{
    pythonExec("ready_answers[:] = [True]");
    OlWindow window;
    window.setOnboardingInterval(1);
    showAndWait(window);
    QTest::qWait(30);
    EXPECT_EQ(polls(), 0);
    EXPECT_EQ(wizards(), 0);
}

// Runs twice, because an error raised by the Python stop must not keep the window from closing or
// its layout from being stored.
TEST_F(Window, ClosingWithoutATrayStopsTheServerStoresTheLayoutAndEndsTheLoop)
{
    TrayProbe probe(false);
    for (const bool stopRaises : {false, true}) {
        SCOPED_TRACE(stopRaises ? "stop raises" : "stop works");
        apptest::resetShellStandIns();
        pythonExec(stopRaises ? "stop_raises = True" : "stop_raises = False");
        StaticValues::settings->remove(StaticValues::WINDOW_GEOMETRY);
        StaticValues::settings->remove(StaticValues::WINDOW_STATE);
        OlWindow window;
        // Declared after the window and so destroyed before it, which keeps the tray from
        // outliving the window it points to.
        RecordingTray tray(&window);
        window.setTrayManager(&tray);
        window.resize(1024, 600);
        showAndWait(window);
        EXPECT_EQ(closeInLoop(window), 0);
        EXPECT_EQ(stops(), 1);
        EXPECT_FALSE(window.isVisible());
        // The window is closed but still exists, so the stored bytes can be compared with what it
        // reports now.
        EXPECT_EQ(StaticValues::settings->value(StaticValues::WINDOW_GEOMETRY).toByteArray(),
                  window.saveGeometry());
        EXPECT_EQ(StaticValues::settings->value(StaticValues::WINDOW_STATE).toByteArray(),
                  window.saveState(0));
    }
}

TEST_F(Window, ClosingWithATrayAsksFirst)
{
    TrayProbe probe(true);
    struct Case {
        const char* button;
        // Cancel and minimize both refuse the close and so give the same loop result. They differ
        // in what follows: cancel leaves the window up, minimize hides it and shows one balloon.
        // Exit alone stops the server.
        int loopResult;
        bool visibleAfter;
        int stops;
        int balloons;
    };
    const Case cases[] = {
        {"cancelButton", kCloseRefused, true, 0, 0},
        {"minimizeButton", kCloseRefused, false, 0, 1},
        {"exitButton", 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        apptest::resetShellStandIns();
        StaticValues::settings->remove(StaticValues::WINDOW_GEOMETRY);
        OlWindow window;
        RecordingTray tray(&window);
        tray.showTrayIcon();
        window.setTrayManager(&tray);
        showAndWait(window);
        // Has to exist before the close, since the modal question blocks the test until something
        // answers it.
        fixtures::ModalAnswers answers({QString::fromLatin1(c.button)});
        EXPECT_EQ(closeInLoop(window), c.loopResult);
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, QStringLiteral("Confirm Exit"));
        EXPECT_EQ(window.isVisible(), c.visibleAfter);
        EXPECT_EQ(stops(), c.stops);
        EXPECT_EQ(tray.balloons.size(), c.balloons);
        // The layout is stored on a real exit only. The exit case is the one with a stop, so that
        // count serves as the condition here.
        EXPECT_EQ(StaticValues::settings->contains(StaticValues::WINDOW_GEOMETRY), c.stops == 1);
    }
}

// The tray's entry goes round the window's close event and its question, yet must leave the same
// traces as an exit: one stop and a stored layout.
TEST_F(Window, TrayCloseEntryQuitsWithoutAskingButStopsThePythonSideAndKeepsTheLayout)
{
    TrayProbe probe(true);
    OlWindow window;
    SystemTrayManager tray(&window);
    tray.showTrayIcon();
    window.setTrayManager(&tray);
    showAndWait(window);
    // The window's close would ask: the entry passes it by.
    struct CloseCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a close event and 0 for others; returning false lets the
            // event go on to the window.
            count += event->type() == QEvent::Close;
            return false;
        }
    } closes;
    window.installEventFilter(&closes);
    // QList::value gives null for an index past the end, which the assert catches if the menu gets
    // shorter.
    QAction* close = tray.trayMenu()->actions().value(3);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(apptest::runLoop([close] { close->trigger(); }), 0);
    window.removeEventFilter(&closes);
    EXPECT_EQ(stops(), 1) << "its windows must not outlive the program";
    EXPECT_TRUE(StaticValues::settings->contains(StaticValues::WINDOW_GEOMETRY));
    EXPECT_TRUE(StaticValues::settings->contains(StaticValues::WINDOW_STATE));
    EXPECT_EQ(closes.count, 0);
    EXPECT_FALSE(window.isVisible()) << "hidden while the Python side winds down";
}

TEST_F(Window, BackstageCloseEntryAndCtrlQCloseTheWindow)
{
    TrayProbe probe(false);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "entry");
        apptest::resetShellStandIns();
        OlWindow window;
        showAndWait(window);
        // Qt hands a window's shortcuts out only while that window is active, so Ctrl+Q would do
        // nothing without this.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QAction* close = window.backstageView()->actions().value(3);
        ASSERT_NE(close, nullptr);
        // The position alone could point at another entry after a change to the backstage, so the
        // text is checked as well.
        ASSERT_EQ(close->text(), QStringLiteral("&Close"));
        EXPECT_EQ(apptest::runLoop([&] {
                      if (byKey)
                          QTest::keyClick(window.projectPage(), Qt::Key_Q, Qt::ControlModifier);
                      else
                          close->trigger();
                  }),
                  0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(stops(), 1);
    }
}
