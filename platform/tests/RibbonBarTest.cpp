/*
 * Exercises the ribbon bar with its pages, groups, tabs, system button and quick access bar,
 * partly through their interface and partly through the child widgets a user would click. Signal
 * spies record what was emitted, so the tests can tell a silent call from one that changed
 * something. Most tests use a bare RibbonBar; the two about the backstage and window-wide
 * shortcuts need a RibbonMainWindow. Checks with isVisible() need the bar or window shown first,
 * since a child of a hidden window is not visible.
 */
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonMainWindow.h"
#include "platform/RibbonPage.h"
#include "platform/RibbonQuickAccessBar.h"
#include "platform/RibbonSystemButton.h"

#include "testsupport/QtPrinters.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using Qtitan::RibbonBar;
using Qtitan::RibbonGroup;
using Qtitan::RibbonPage;

namespace {

// Finds the tabs by the object name the bar gives them; under another name the list would be
// empty. The tests index it by page number, so tabs must come in page order. The list is a
// snapshot: fetch it again after pages come or go.
QList<QAbstractButton*> tabsOf(const RibbonBar& bar)
{
    return bar.findChildren<QAbstractButton*>(QStringLiteral("ribbonTab"));
}

// Takes the first argument of each recorded emission, in order. Comparing the whole list checks
// the values, their order and that nothing else was emitted. It suits signals whose first argument
// is an int.
QList<int> indices(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& call : spy)
        out << call.at(0).toInt();
    return out;
}

}  // namespace

TEST(RibbonBar, PageIndicesFollowAdditionSelectionAndClearing)
{
    RibbonBar bar;
    bar.resize(800, 200);
    // Without this the page visibility checks further down would fail even for the current page.
    bar.show();
    QSignalSpy changed(&bar, &RibbonBar::currentPageIndexChanged);
    // -1 stands for no current page, both before the first page is added and after clearing.
    EXPECT_EQ(bar.currentPageIndex(), -1);

    RibbonPage* project = bar.addPage(QStringLiteral("&PROJECT"));
    RibbonPage* scenarios = bar.addPage(QStringLiteral("&SCENARIOS"));
    RibbonPage* queue = bar.addPage(QStringLiteral("&QUEUE"));
    RibbonPage* viewer = bar.addPage(QStringLiteral("VIEWER"));
    EXPECT_EQ(indices(changed), QList<int>{0}) << "the first page becomes current, later ones do not";
    EXPECT_EQ(bar.pageCount(), 4);
    EXPECT_EQ(bar.page(1), scenarios);
    EXPECT_EQ(bar.pageIndex(viewer), 3);
    // Four pages have the indices 0 to 3; one past the end gives null.
    EXPECT_EQ(bar.page(4), nullptr);
    EXPECT_EQ(project->title(), "&PROJECT");

    bar.setCurrentPageIndex(2);
    EXPECT_EQ(bar.currentPageIndex(), 2);
    EXPECT_TRUE(queue->isVisible());
    EXPECT_FALSE(project->isVisible()) << "one page at a time";
    // Three calls that must not emit: 2 is already current, 4 lies past the end, and -1 does not
    // deselect the page.
    bar.setCurrentPageIndex(2);
    bar.setCurrentPageIndex(4);
    bar.setCurrentPageIndex(-1);
    EXPECT_EQ(indices(changed), (QList<int>{0, 2})) << "selecting the current page or a missing one is silent";

    const QList<QAbstractButton*> tabs = tabsOf(bar);
    ASSERT_EQ(tabs.size(), 4);
    QTest::mouseClick(tabs[3], Qt::LeftButton);
    EXPECT_EQ(indices(changed), (QList<int>{0, 2, 3})) << "a click on a tab selects its page";

    // A QPointer turns null once its object is destroyed. No event loop runs before the check, so
    // clearPages must delete the pages at once, not later.
    QPointer<RibbonPage> gone = project;
    // The pointers in tabs must not be used from here on; the check below fetches the list anew.
    bar.clearPages();
    EXPECT_EQ(bar.pageCount(), 0);
    EXPECT_EQ(bar.currentPageIndex(), -1);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(tabsOf(bar).isEmpty());
    // Clearing an empty bar changes nothing, so the expected list holds a single -1.
    bar.clearPages();
    EXPECT_EQ(indices(changed), (QList<int>{0, 2, 3, -1}));

    bar.addPage(QStringLiteral("&PROJECT"));
    EXPECT_EQ(indices(changed), (QList<int>{0, 2, 3, -1, 0})) << "numbering starts again";
}

TEST(RibbonBar, ReceiverMaySelectTheCurrentPageAgain)
{
    // The shell's pages select themselves when told that they became current.
    RibbonBar bar;
    bar.addPage(QStringLiteral("A"));
    bar.addPage(QStringLiteral("B"));
    int calls = 0;
    // Connected after the pages were added, so the first page's selection is not counted. The
    // handler re-enters setCurrentPageIndex with the index it was just told. This ends only if the
    // bar stores the new index before it emits; otherwise the inner call would count as a change
    // again and recurse.
    QObject::connect(&bar, &RibbonBar::currentPageIndexChanged, &bar, [&](int index) {
        ++calls;
        bar.setCurrentPageIndex(index);
    });
    bar.setCurrentPageIndex(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bar.currentPageIndex(), 1);
}

TEST(RibbonBar, PageDeletedElsewhereLeavesTheBar)
{
    RibbonBar bar;
    bar.addPage(QStringLiteral("A"));
    RibbonPage* b = bar.addPage(QStringLiteral("B"));
    RibbonPage* c = bar.addPage(QStringLiteral("C"));
    bar.setCurrentPageIndex(2);
    // Created after the selection, so it holds just what the deletion emits.
    QSignalSpy changed(&bar, &RibbonBar::currentPageIndexChanged);
    // Deleted directly, without a call to the bar. With A, B, C and C current at 2, removing B
    // leaves A, C and puts C at 1. The index is announced although the current page is still the
    // same one, because receivers keep the number, not the page.
    delete b;
    EXPECT_EQ(bar.pageCount(), 2);
    EXPECT_EQ(tabsOf(bar).size(), 2);
    EXPECT_EQ(bar.currentPageIndex(), 1) << "the current page moved up one place";
    EXPECT_EQ(bar.page(1), c);
    EXPECT_EQ(indices(changed), QList<int>{1});
}

TEST(RibbonPage, RemovingAGroupDestroysItsButtonsActions)
{
    RibbonBar bar;
    RibbonPage* page = bar.addPage(QStringLiteral("&SCENARIOS"));
    // Stays as group 0 to the end and shows that removing other groups leaves it alone.
    RibbonGroup* own = page->addGroup(QString());
    QList<QPointer<QAction>> actions;
    for (const char* title : {"Parameters", "Constraints", "Reports"}) {
        RibbonGroup* group = page->addGroup(QString::fromLatin1(title));
        auto* button = new Qtitan::RibbonButton(group);
        // The group is the action's parent, so the action dies with the group. setDefaultAction
        // takes no ownership, so the button does not matter for this.
        auto* action = new QAction(QString::fromLatin1(title), group);
        action->setCheckable(true);
        button->setDefaultAction(action);
        group->addWidget(button);
        actions << action;
    }
    // Parented to the group that stays, as the counterpart to the actions that must go.
    QPointer<QAction> kept = new QAction(QStringLiteral("Decision Trees"), own);
    // The untitled group plus the three from the loop; valid indices are 0 to 3.
    ASSERT_EQ(page->groupCount(), 4);
    EXPECT_EQ(page->group(1)->title(), "Parameters");
    EXPECT_EQ(page->group(4), nullptr);

    // Removes from the back, indices 3, 2, 1, so no remaining group shifts before its turn and
    // group 0 is left.
    while (page->groupCount() > 1)
        page->removeGroup(page->groupCount() - 1);
    EXPECT_EQ(page->group(0), own);
    for (const QPointer<QAction>& action : actions)
        EXPECT_TRUE(action.isNull()) << "a removed group takes its actions along";
    EXPECT_FALSE(kept.isNull());

    // An index past the end and a null group are both ignored.
    page->removeGroup(5);
    page->removeGroup(nullptr);
    EXPECT_EQ(page->groupCount(), 1);
    // Here the page is not asked to remove the group; it has to notice the deletion itself, or
    // groupCount would still be 1 and group(0) would dangle.
    delete own;
    EXPECT_EQ(page->groupCount(), 0) << "a group deleted elsewhere no longer counts";
}

TEST(RibbonPage, DefaultActionNamesAndExplainsTheTab)
{
    RibbonBar bar;
    RibbonPage* page = bar.addPage(QStringLiteral("&PROJECT"));
    RibbonPage* other = bar.addPage(QStringLiteral("&QUEUE"));
    const QList<QAbstractButton*> tabs = tabsOf(bar);
    ASSERT_EQ(tabs.size(), 2);

    // The page's default action stands for its tab: text, tool tip and visibility set on the
    // action show up on the tab button.
    QAction* tab = page->defaultAction();
    EXPECT_EQ(tab->text(), "&PROJECT");
    tab->setObjectName(QStringLiteral("actionInputData"));
    tab->setToolTip(QStringLiteral("<html><body><p>The block model</p></body></html>"));
    EXPECT_EQ(tabs[0]->toolTip(), "<html><body><p>The block model</p></body></html>");
    // QAction::toolTip() falls back to the action's text when no tip was set, so copying it
    // blindly would give this tab a tip that repeats its title.
    EXPECT_TRUE(tabs[1]->toolTip().isEmpty()) << "no tip of its own, no tip from the title";

    other->setTitle(QStringLiteral("&RUNS"));
    EXPECT_EQ(tabs[1]->text(), "&RUNS");
    other->defaultAction()->setVisible(false);
    // isHidden() reads the tab's own flag. The bar is not shown in this test, so isVisible() would
    // be false whatever the action says.
    EXPECT_TRUE(tabs[1]->isHidden());
}

TEST(RibbonPage, ContextColourAndTitleShowAboveTheTab)
{
    RibbonBar bar;
    bar.addPage(QStringLiteral("&PROJECT"));
    RibbonPage* queue = bar.addPage(QStringLiteral("&QUEUE"));
    bar.resize(600, 150);
    bar.show();
    QAbstractButton* tab = tabsOf(bar).at(1);
    QSignalSpy changed(queue, &RibbonPage::contextChanged);
    // Measured before any context is set, as the width the tab must return to at the end.
    const int plainWidth = tab->sizeHint().width();
    const QColor red = RibbonPage::contextColorValue(Qtitan::ContextColorRed);

    // Given as a number to pin the enum's value: 3 must be ContextColorRed, as the check below
    // confirms.
    queue->setContextColor(Qtitan::ContextColor(3));
    queue->setContextTitle(QStringLiteral("Running (2/3) of a long queue"));
    EXPECT_EQ(queue->contextColor(), Qtitan::ContextColorRed);
    EXPECT_EQ(queue->contextTitle(), "Running (2/3) of a long queue");
    // One emission for the colour and one for the title.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_GT(tab->sizeHint().width(), plainWidth) << "the tab widens for its context title";
    // Draws the tab into an image and samples a pixel next to its top left corner, where the
    // context band runs.
    EXPECT_EQ(tab->grab().toImage().pixelColor(1, 1), red) << "the band above the tab";

    // The title is still set at this point; taking the colour away is enough to drop both the band
    // and the extra width.
    queue->setContextColor(Qtitan::ContextColorNone);
    EXPECT_NE(tab->grab().toImage().pixelColor(1, 1), red);
    EXPECT_EQ(tab->sizeHint().width(), plainWidth) << "without a colour no title shows";
    // No colour is reported as an invalid QColor, which callers can test for, and not as black or
    // transparent.
    EXPECT_FALSE(RibbonPage::contextColorValue(Qtitan::ContextColorNone).isValid());
}

TEST(RibbonBar, FontAndTitleVisibilityReachEveryGroup)
{
    RibbonBar bar;
    RibbonPage* page = bar.addPage(QStringLiteral("&SCENARIOS"));
    RibbonGroup* first = page->addGroup(QStringLiteral("Orelane AI"));
    // Starts from the group's current title font and changes nothing but the weight. The size is
    // not meant as a choice of the group's own, so a later change of the bar's font must still
    // reach it.
    QFont bold = first->titleFont();
    bold.setWeight(75);
    first->setTitleFont(bold);
    auto* button = new Qtitan::RibbonButton(first);
    button->setText(QStringLiteral("Run"));
    first->addWidget(button);
    // Taken before the font grows, for comparison afterwards.
    const int smallTab = tabsOf(bar).at(0)->sizeHint().width();

    QFont font = bar.font();
    font.setPointSize(14);
    bar.setFont(font);
    EXPECT_EQ(first->titleFont().pointSize(), 14) << "the bold title keeps following the bar's size";
    EXPECT_EQ(first->titleFont().weight(), 75);
    // The button sits two levels below the bar, in a group on a page, and must get the size as
    // well.
    EXPECT_EQ(button->font().pointSize(), 14);
    EXPECT_GT(tabsOf(bar).at(0)->sizeHint().width(), smallTab);

    // The bar has to remember this setting and not just pass it to the groups it has now, as the
    // group added next shows.
    bar.setTitleGroupsVisible(false);
    RibbonGroup* later = page->addGroup(QStringLiteral("Reports"));
    EXPECT_FALSE(first->isTitleVisible());
    EXPECT_FALSE(later->isTitleVisible()) << "groups added later follow";
    bar.setTitleGroupsVisible(true);
    EXPECT_TRUE(later->isTitleVisible());
}

TEST(RibbonBar, MinimisedRibbonKeepsOnlyItsTabs)
{
    RibbonBar bar;
    RibbonPage* page = bar.addPage(QStringLiteral("&PROJECT"));
    auto* button = new Qtitan::RibbonButton();
    // Makes the page's content at least 70 pixels high, so that minimising must take more than 60
    // off the bar's height hint, as checked below.
    button->setMinimumSize(40, 70);
    page->addGroup(QStringLiteral("Block Model"))->addWidget(button);
    bar.show();
    // Kept to check that restoring the ribbon gives back exactly the same height.
    const int full = bar.sizeHint().height();
    QSignalSpy toggled(&bar, &RibbonBar::minimizationChanged);
    QAbstractButton* tab = tabsOf(bar).at(0);

    QTest::mouseDClick(tab, Qt::LeftButton);
    EXPECT_TRUE(bar.isMinimized());
    EXPECT_FALSE(bar.isMaximized());
    EXPECT_FALSE(page->isVisible());
    EXPECT_LT(bar.sizeHint().height(), full - 60);
    EXPECT_TRUE(tab->isVisible());

    // Switches off the user's double click but keeps the present state: the bar stays minimised,
    // and setMaximized() can still bring it back from code.
    bar.setMinimizationEnabled(false);
    QTest::mouseDClick(tab, Qt::LeftButton);
    EXPECT_TRUE(bar.isMinimized()) << "a double click does nothing once minimisation is off";
    bar.setMaximized(true);
    EXPECT_FALSE(bar.isMinimized());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(bar.sizeHint().height(), full);
    // One emission for minimising and one for restoring; the ignored double click adds none.
    EXPECT_EQ(toggled.count(), 2);
}

TEST(RibbonBar, SystemButtonOpensTheBackstage)
{
    Qtitan::RibbonMainWindow window;
    RibbonBar* bar = window.ribbonBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(window.menuWidget(), bar);
    // A window's bar has no system button until addSystemButton is called, so callers must allow
    // for null.
    EXPECT_EQ(bar->systemButton(), nullptr);

    QAction* file = bar->addSystemButton(QIcon(), QStringLiteral("&FILE"));
    file->setObjectName(QStringLiteral("actionFile"));
    Qtitan::RibbonSystemButton* button = bar->systemButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->defaultAction(), file);
    // A second call makes no new button: it returns the action from the first call and gives it
    // the new text.
    EXPECT_EQ(bar->addSystemButton(QIcon(), QStringLiteral("&HOME")), file) << "one system button";
    EXPECT_EQ(file->text(), "&HOME");

    auto* backstage = new Qtitan::RibbonBackstageView(bar);
    button->setBackstage(backstage);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    window.resize(800, 600);
    window.show();
    EXPECT_FALSE(backstage->isVisible());
    QSignalSpy shown(backstage, &Qtitan::RibbonBackstageView::aboutToShow);
    // The button has a default action, so the click triggers that action and the button's
    // triggered signal opens the backstage. The button's clicked handler opens it only when there
    // is no default action, so the two do not both act.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(backstage->isVisible());
    EXPECT_EQ(shown.count(), 1);
}

TEST(RibbonBar, ActionsAtTheRightAnswerTheirShortcutsInTheWindow)
{
    Qtitan::RibbonMainWindow window;
    RibbonBar* bar = window.ribbonBar();
    bar->addPage(QStringLiteral("&PROJECT"));
    QAction* help = bar->addAction(QIcon(), QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("actionAbout"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    auto* central = new QLabel(QStringLiteral("page"));
    window.setCentralWidget(central);
    window.resize(800, 600);
    window.show();
    // A shortcut is matched in the active window, so without this the key press below might
    // trigger nothing.
    QApplication::setActiveWindow(&window);

    QToolButton* helpButton = nullptr;
    // The bar may hold other tool buttons, so the one for this action is picked by its default
    // action.
    for (QToolButton* candidate : bar->findChildren<QToolButton*>()) {
        if (candidate->defaultAction() == help)
            helpButton = candidate;
    }
    ASSERT_TRUE(helpButton);
    EXPECT_EQ(helpButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_GT(helpButton->x(), tabsOf(*bar).at(0)->geometry().right()) << "right of the tabs";

    QSignalSpy triggered(help, &QAction::triggered);
    // Sent to the central label, which knows nothing of the action: the shortcut has to work from
    // outside the bar.
    QTest::keyClick(central, Qt::Key_F1);
    EXPECT_EQ(triggered.count(), 1) << "F1 anywhere in the window";
}

TEST(RibbonQuickAccessBar, StandsAboveOrBelowAndHandsOutItsMenu)
{
    RibbonBar bar;
    bar.addPage(QStringLiteral("&PROJECT"))->addGroup(QStringLiteral("Block Model"));
    Qtitan::RibbonQuickAccessBar* quick = bar.quickAccessBar();
    ASSERT_TRUE(quick);
    QAction* save = quick->addAction(QIcon(), QStringLiteral("Save"));
    bar.resize(600, 200);
    bar.show();
    // Found by object name; its geometry tells where the page area ends.
    auto* pages = bar.findChild<QStackedWidget*>(QStringLiteral("ribbonPages"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(bar.quickAccessBarPosition(), RibbonBar::QATopPosition);
    EXPECT_LT(quick->geometry().bottom(), tabsOf(bar).at(0)->geometry().top());

    bar.setQuickAccessBarPosition(RibbonBar::QABottomPosition);
    // Moving the bar only posts a layout request. Delivering it here brings the geometry up to
    // date without running an event loop; otherwise the next checks could read the old positions.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(bar.quickAccessBarPosition(), RibbonBar::QABottomPosition);
    EXPECT_GT(quick->geometry().top(), pages->geometry().bottom()) << "below the page";
    bar.setQuickAccessBarPosition(RibbonBar::QATopPosition);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LT(quick->geometry().bottom(), tabsOf(bar).at(0)->geometry().top());

    // The window appends its own entries each time the menu is about to show.
    QList<QMenu*> handed;
    // Plays the part of the window: adds one entry on each signal, after the bar has refilled the
    // menu.
    QObject::connect(quick, &Qtitan::RibbonQuickAccessBar::showCustomizeMenu, quick, [&handed](QMenu* menu) {
        handed << menu;
        menu->addAction(QStringLiteral("Show Below the tab"));
    });
    QMenu* menu = quick->customizeMenu();
    // Emitted by hand in place of opening the menu on screen, which would wait for input. Twice,
    // to show what a second opening leaves behind.
    emit menu->aboutToShow();
    emit menu->aboutToShow();
    EXPECT_EQ(handed, (QList<QMenu*>{menu, menu}));
    // One entry for Save and one from the handler. If the bar did not clear the menu first, the
    // second round would leave four.
    ASSERT_EQ(menu->actions().size(), 2) << "made anew each time, not piled up";
    EXPECT_EQ(menu->actions().at(0)->text(), "Save");
    EXPECT_EQ(menu->actions().at(1)->text(), "Show Below the tab");

    EXPECT_TRUE(quick->isActionVisible(save));
    // Unticks the entry for Save, which hides that action's button; the checks ask the bar, not
    // the action, whose own visibility is a separate matter.
    menu->actions().at(0)->toggle();
    EXPECT_FALSE(quick->isActionVisible(save)) << "the menu shows and hides the bar's buttons";

    // Disabling a widget disables its children too, so the buttons must have no enabled state that
    // overrides the bar's.
    quick->setEnabled(false);
    for (QToolButton* button : quick->findChildren<QToolButton*>())
        EXPECT_FALSE(button->isEnabled());
}
