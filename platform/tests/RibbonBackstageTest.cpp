/*
 * Drives a RibbonBackstageView through opening, refused and accepted closing, Escape, clicks
 * outside it, its entries and its pages. Four of the five tests build a Window, a shown main
 * window whose view has a Guard installed as event filter; the guard logs events in the order they
 * come, and the tests compare that log with the view's signals and visibility. The guard starts
 * out refusing, so a test that expects the view to close must first set refuse to false. The last
 * test needs neither window nor guard and uses a bare view.
 */
#include "platform/RibbonBackstagePage.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonMainWindow.h"

#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Qtitan::RibbonBackstageView;

namespace {

/// What the main window's guard sees of the view, and its answer to a Close: refused
/// while no project is open.
class Guard : public QObject {
public:
    // Runs before the view handles the event. Returning true keeps the event from the view;
    // everything but a refused Close is passed on, so logging does not change how the view
    // behaves.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            seen << QStringLiteral("show");
            break;
        case QEvent::Close:
            seen << QStringLiteral("close");
            if (refuse) {
                // A close event starts out accepted, so swallowing it would not be enough:
                // QWidget::close() reads the accepted flag afterwards, and ignore() is what makes
                // it return false and leave the view shown.
                event->ignore();
                return true;
            }
            break;
        case QEvent::KeyPress:
            // Logged only when the view itself receives the key, and not swallowed, so the view
            // can still act on it.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched == view)
                seen << QStringLiteral("escape");
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    // Used for comparison only; Window sets it to the view it installs the guard on.
    QObject* view = nullptr;
    bool refuse = true;
    QStringList seen;
};

/// A ribbon window with a status bar and a backstage whose page holds a line edit.
struct Window {
    Window()
    {
        // The label is kept as a click target that lies in the window but outside the view.
        window.statusBar()->addWidget(status = new QLabel(QStringLiteral("Ready")));
        window.setCentralWidget(new QLabel(QStringLiteral("central")));
        view = new RibbonBackstageView(window.ribbonBar());
        page = new Qtitan::RibbonBackstagePage(window.ribbonBar());
        edit = new QLineEdit(page);
        (new QVBoxLayout(page))->addWidget(edit);
        view->addPage(page);
        guard.view = view;
        // Installed before the window is shown, so the log would also catch a view that appeared
        // together with its window.
        view->installEventFilter(&guard);
        window.resize(900, 700);
        window.show();
        // Shortcuts and keyboard focus work in the active window, so the key tests depend on this.
        QApplication::setActiveWindow(&window);
    }
    Qtitan::RibbonMainWindow window;
    RibbonBackstageView* view = nullptr;
    Qtitan::RibbonBackstagePage* page = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* status = nullptr;
    // Declared after window and so destroyed before it: the guard is gone when the window takes
    // the view down, and Qt drops a filter that no longer exists.
    Guard guard;
};

}  // namespace

TEST(RibbonBackstageView, GuardSeesShowAndMayRefuseTheClose)
{
    Window w;
    QSignalSpy aboutToShow(w.view, &RibbonBackstageView::aboutToShow);
    QSignalSpy aboutToHide(w.view, &RibbonBackstageView::aboutToHide);
    EXPECT_FALSE(w.view->isVisible()) << "closed until opened, though its window shows";

    w.view->open();
    EXPECT_TRUE(w.view->isVisible());
    // One entry, so opening the view sends no close or key event past the guard.
    EXPECT_EQ(w.guard.seen, QStringList{"show"});
    EXPECT_EQ(aboutToShow.count(), 1);
    EXPECT_EQ(w.view->activePage(), w.page);
    EXPECT_EQ(w.view->geometry().top(), 0);
    EXPECT_EQ(w.view->width(), w.window.width()) << "covers the window";
    EXPECT_LT(w.view->geometry().bottom(), w.window.statusBar()->geometry().top()) << "but not its status bar";
    w.view->open();
    EXPECT_EQ(aboutToShow.count(), 1) << "open twice, shown once";

    // aboutToHide must stay silent on a refused attempt: its receivers may take it that the view
    // really goes.
    EXPECT_FALSE(w.view->close());
    EXPECT_TRUE(w.view->isVisible()) << "the guard refused";
    EXPECT_EQ(aboutToHide.count(), 0);

    w.guard.refuse = false;
    EXPECT_TRUE(w.view->close());
    EXPECT_FALSE(w.view->isVisible());
    EXPECT_EQ(aboutToHide.count(), 1);
    // Both attempts are logged, the refused and the accepted one, while the second open() left no
    // second "show".
    EXPECT_EQ(w.guard.seen, (QStringList{"show", "close", "close"}));

    // Resized while the view is closed, so open() has to take the window's size afresh instead of
    // keeping the earlier 900 pixels.
    w.window.resize(1000, 760);
    w.view->open();
    EXPECT_EQ(w.view->width(), 1000) << "covers the window as it is now";
}

TEST(RibbonBackstageView, EscapeReachesTheViewBeforeItAsksToClose)
{
    Window w;
    w.view->open();
    w.edit->setFocus();
    // The key goes to the line edit, yet the log holds "escape" only if the view received it. The
    // expected order shows that the press reaches the view first and the close request follows
    // from it.
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_EQ(w.guard.seen, (QStringList{"show", "escape", "close"}));
    EXPECT_TRUE(w.view->isVisible()) << "refused";

    w.guard.refuse = false;
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_FALSE(w.view->isVisible());
}

TEST(RibbonBackstageView, ClickOutsideClosesUnlessPrevented)
{
    Window w;
    // With the guard willing, setClosePrevented alone accounts for the view staying open.
    w.guard.refuse = false;
    w.view->setClosePrevented(true);
    w.view->open();
    QTest::mouseClick(w.status, Qt::LeftButton);
    EXPECT_TRUE(w.view->isVisible());
    QTest::mouseClick(w.edit, Qt::LeftButton);
    EXPECT_TRUE(w.view->isVisible()) << "a click inside never closes";

    w.view->setClosePrevented(false);
    QTest::mouseClick(w.status, Qt::LeftButton);
    EXPECT_FALSE(w.view->isVisible());
}

TEST(RibbonBackstageView, EntriesStandAtTopOrBottomAndServeTheWindow)
{
    Window w;
    RibbonBackstageView* view = w.view;
    QAction* open = view->addAction(QIcon(), QStringLiteral("&Open") + QChar(0x00A0) + QStringLiteral("Project"));
    QAction* help = view->addAction(QIcon(), QStringLiteral("&Help"));
    QAction* close = view->addAction(QIcon(), QStringLiteral("&Close"));
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Placement is read from a dynamic property holding the alignment as an int. Qt::AlignBottom
    // is 0x40, so the plain 64 given to the other bottom entry below means the same.
    close->setProperty("alignment", int(Qt::AlignBottom));
    view->addSeparator();
    QAction* about = view->addAction(QIcon(), QStringLiteral("&About"));
    about->setProperty("alignment", 64);
    EXPECT_EQ(open->parent(), view);

    QSignalSpy closed(close, &QAction::triggered);
    // Sent to the central widget before the view was ever opened, so the action must be reachable
    // from the window and not just from a visible entry.
    QTest::keyClick(w.window.centralWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(closed.count(), 1) << "the shortcut works while the view is closed";

    view->open();
    // Finds an entry's button by its default action, which does not depend on the order of the
    // children. Null when there is none, hence the ASSERT before the positions are read.
    auto entryOf = [view](QAction* action) -> QToolButton* {
        for (QToolButton* button : view->findChildren<QToolButton*>()) {
            if (button->defaultAction() == action)
                return button;
        }
        return nullptr;
    };
    ASSERT_TRUE(entryOf(open) && entryOf(help) && entryOf(close) && entryOf(about));
    const int openY = entryOf(open)->y();
    const int helpY = entryOf(help)->y();
    const int closeY = entryOf(close)->y();
    const int aboutY = entryOf(about)->y();
    EXPECT_LT(openY, helpY);
    EXPECT_GT(closeY, helpY + 100) << "bottom entries stand apart at the bottom";
    EXPECT_LT(closeY, aboutY);
    // The last entry's lower edge must fall within the bottom 20 pixels of the view.
    EXPECT_GT(aboutY + entryOf(about)->height(), view->height() - 20);

    QSignalSpy helped(help, &QAction::triggered);
    QTest::mouseClick(entryOf(help), Qt::LeftButton);
    EXPECT_EQ(helped.count(), 1);
    EXPECT_TRUE(view->isVisible()) << "an entry leaves the closing to its receiver";
}

TEST(RibbonBackstageView, ActivePageIsOneOfItsPages)
{
    RibbonBackstageView view;
    auto* first = new QWidget();
    auto* second = new QWidget();
    view.addPage(first);
    view.addPage(second);
    // No page was selected yet: the first one added becomes active by itself, and adding the
    // second does not change that.
    EXPECT_EQ(view.activePage(), first);
    view.setActivePage(second);
    EXPECT_EQ(view.activePage(), second);
    QWidget stranger;
    // A widget that was not added is ignored: the active page stays, and the view must not adopt
    // the stranger as its child either.
    view.setActivePage(&stranger);
    EXPECT_EQ(view.activePage(), second);
    EXPECT_EQ(stranger.parentWidget(), nullptr);
}
