/*
 * Checks how SystemTrayManager shows its icon and menu, and how its close question decides whether
 * the program may end. TrayProbe stands in for the desktop and says whether a tray is available,
 * so each test creates it before the manager. confirmClose() blocks in a modal dialog, which means
 * that the answer must be arranged beforehand, either by ModalAnswers or by the polling in
 * whenAsked. The last test looks at CloseConfirmationDialog alone, without a manager.
 */
#include "app/SystemTrayManager.h"

#include "app/tests/ShellTestSupport.h"
#include "app/tests/TrayProbe.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs `act` on the close question once it is open.
void whenAsked(std::function<void(CloseConfirmationDialog*)> act)
{
    // Allocated on the heap because it must keep polling after this function has returned; for the
    // same reason the lambda holds copies of the pointer and of act.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<CloseConfirmationDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before act runs, as act may process events and a further tick would call it
        // twice. deleteLater() keeps the timer, and with it this running lambda, alive until
        // control is back in the event loop.
        timer->stop();
        timer->deleteLater();
        act(dialog);
    });
    timer->start();
}

// The window starts out visible, so a test can tell hiding from never having been shown. The
// application name set here reappears in the menu, tooltip and balloon texts.
class Tray : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Orelane"));
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
};

}  // namespace

TEST_F(Tray, WithoutATrayThereIsNoIconTheRetriesRunAndClosingAsksNothing)
{
    TrayProbe probe(false);
    SystemTrayManager tray(&window);
    tray.showTrayIcon();
    EXPECT_EQ(tray.trayIcon(), nullptr);
    EXPECT_EQ(tray.trayMenu(), nullptr);
    EXPECT_TRUE(tray.retryTimer()->isActive());
    EXPECT_EQ(tray.retryTimer()->interval(), 5000);
    EXPECT_FALSE(tray.retryTimer()->isSingleShot());
    // No answer is arranged, so a question raised here would block the test instead of returning
    // true.
    EXPECT_TRUE(tray.confirmClose());
    EXPECT_TRUE(window.isVisible());

    // The tray comes later: the next retry makes and shows the icon and stops.
    tray.retryTimer()->setInterval(1);
    // The manager asks the probe again on a retry, so flipping the flag is enough. With the
    // interval cut from 5000 to 1, the wait below is short.
    probe.available = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.trayIcon() != nullptr; }, 10000));
    // The timer is not single-shot, so it would go on ticking unless the manager stopped it.
    EXPECT_FALSE(tray.retryTimer()->isActive());
    EXPECT_TRUE(tray.trayIcon()->isVisible());
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
    EXPECT_EQ(tray.trayIcon()->toolTip(), QStringLiteral("Orelane"));
    EXPECT_EQ(tray.trayIcon()->contextMenu(), tray.trayMenu());
}

TEST_F(Tray, MenuShowsHidesAndQuitsWithoutTheWindowsCloseHandling)
{
    TrayProbe probe(true);
    SystemTrayManager tray(&window);
    tray.showTrayIcon();
    ASSERT_NE(tray.trayMenu(), nullptr);
    const QList<QAction*> entries = tray.trayMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&Show Orelane"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("&Hide to tray"));
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("&Close"));
    for (QAction* entry : {entries[0], entries[1], entries[3]})
        EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();

    entries[1]->trigger();
    EXPECT_FALSE(window.isVisible());
    entries[0]->trigger();
    EXPECT_TRUE(window.isVisible());

    window.showMinimized();
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    };
    // Hidden again before each reason, so visibility afterwards can come only from that
    // activation: Context and MiddleClick leave the window hidden, Trigger shows it.
    for (const Case& c : {Case{QSystemTrayIcon::Context, false}, Case{QSystemTrayIcon::MiddleClick, false},
                          Case{QSystemTrayIcon::Trigger, true}}) {
        window.hide();
        tray.trayIconActivated(c.reason);
        EXPECT_EQ(window.isVisible(), c.shows) << c.reason;
    }
    window.hide();
    tray.trayIconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // "&Close" ends the event loop at once; the window is not closed.
    EXPECT_EQ(apptest::runLoop([&] { entries[3]->trigger(); }), 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(Tray, CloseQuestionDecidesByItsButtons)
{
    TrayProbe probe(true);
    RecordingTray tray(&window);
    tray.showTrayIcon();

    struct Case {
        const char* button;
        bool mayClose;
        bool visibleAfter;
        int balloons;
    };
    // Only the exit button lets the program close. Minimizing also returns false, but it hides the
    // window and announces that with one balloon. It has to stay last, because the text check
    // after the loop reads the balloon it leaves behind.
    const Case cases[] = {
        {"cancelButton", false, true, 0},
        {"exitButton", true, true, 0},
        {"minimizeButton", false, false, 1},
    };
    for (const Case& c : cases) {
        // Needed because a case may have hidden the window, and each one is judged from a visible
        // start.
        window.show();
        tray.balloons.clear();
        // Created anew for each case, so the count of answered dialogs below starts from zero.
        fixtures::ModalAnswers answers({QString::fromLatin1(c.button)});
        EXPECT_EQ(tray.confirmClose(), c.mayClose) << c.button;
        EXPECT_EQ(window.isVisible(), c.visibleAfter) << c.button;
        ASSERT_EQ(tray.balloons.size(), c.balloons) << c.button;
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].title, QStringLiteral("Confirm Exit"));
    }
    // value(0) yields an empty string for an empty list, where indexing would be out of range.
    EXPECT_EQ(tray.balloons.value(0), QStringLiteral("Orelane|Orelane has minimized to tray|3000"));
}

TEST_F(Tray, CloseQuestionByKeysEnterExitsEscapeCancels)
{
    TrayProbe probe(true);
    // showTrayIcon() is not called here, so the question must appear without that call.
    SystemTrayManager tray(&window);
    struct Case {
        Qt::Key key;
        bool mayClose;
    };
    for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        // Armed before confirmClose(), which does not return until the dialog has been answered.
        whenAsked([key = c.key](CloseConfirmationDialog* dialog) {
            // Goes to the focused widget, as a real key press would; the dialog itself is the
            // fallback when nothing has focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key);
        });
        EXPECT_EQ(tray.confirmClose(), c.mayClose) << c.key;
        EXPECT_TRUE(window.isVisible());
    }
}

TEST(CloseQuestion, AsksWithThreeButtonsExitFirstInLine)
{
    QWidget parent;
    CloseConfirmationDialog dialog(&parent);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Confirm Exit"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(350, 150));
    // Cancel is the choice before any button is pressed, so a dialog that is merely dismissed
    // keeps the program open.
    EXPECT_EQ(dialog.choice(), CloseConfirmationDialog::Cancel);
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("What would you like to do?"));
    EXPECT_FALSE(labels[1]->wordWrap());

    // Shown before the buttons are compared, because the layout gives them their final positions
    // only then.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    // findChildren() follows the object tree and not the screen, so the buttons are sorted by x to
    // check them from left to right.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Minimize to Tray"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral("Exit Application"));
    EXPECT_TRUE(buttons[2]->isDefault());
    // Focus is set only in an active window, which is why this comes after the wait for exposure.
    EXPECT_EQ(QApplication::focusWidget(), buttons[2]);
}
