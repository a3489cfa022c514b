/*
 * Checks how ribbon groups and buttons own, place and size their contents. Objects are built
 * directly in the tests, without a main window; just the test about hidden groups needs a bar and
 * a page. Where deletion matters, controls and actions are held in QPointer, which turns null when
 * the object dies. Where positions matter, the widget is sized and shown before its geometry is
 * read, and some tests also activate the layout by hand, because no event loop runs to do it.
 */
#include "platform/RibbonBar.h"
#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonPage.h"

#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using Qtitan::RibbonButton;
using Qtitan::RibbonGroup;

TEST(RibbonGroup, ButtonWithDefaultActionBelongsToTheGroup)
{
    // Held by pointer so the test can destroy the group halfway and then look at what became of
    // its children.
    auto group = std::make_unique<RibbonGroup>(QStringLiteral("Scenario"));
    QPointer<RibbonButton> button = new RibbonButton(group.get());
    QPointer<QAction> action = new QAction(QStringLiteral("Economics"), group.get());
    action->setCheckable(true);
    action->setToolTip(QStringLiteral("Economic values"));
    // From here the button mirrors the action: text, tool tip, checked and enabled state are set
    // on the action below and read back from the button.
    button->setDefaultAction(action);
    group->addWidget(button);
    group->show();

    EXPECT_EQ(group->title(), "Scenario");
    EXPECT_EQ(button->parentWidget(), group.get());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Economics");
    EXPECT_EQ(button->toolTip(), "Economic values");
    // The search is recursive and the list must match exactly, so neither the group nor its button
    // may create further actions of their own unasked.
    EXPECT_EQ(group->findChildren<QAction*>(), QList<QAction*>{action.data()})
        << "the shell finds the group's actions among its children";

    // The click travels from the button to the action, which toggles and reports back to the
    // button. A count of exactly 1 also rules out one click triggering the action twice.
    QSignalSpy triggered(action.data(), &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_TRUE(action->isChecked());
    EXPECT_TRUE(button->isChecked()) << "the button shows its action's state";
    action->setChecked(false);
    EXPECT_FALSE(button->isChecked());
    action->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());

    group.reset();
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(action.isNull()) << "removing a group destroys its actions";
}

TEST(RibbonGroup, AddedWidgetsLineUpInOrder)
{
    RibbonGroup group;
    auto* first = new RibbonButton();
    auto* second = new QWidget();
    group.addWidget(first);
    group.addWidget(second);
    // A null widget must be accepted without disturbing the two already placed.
    group.addWidget(nullptr);
    group.resize(group.sizeHint());
    group.show();
    EXPECT_EQ(first->parentWidget(), &group);
    EXPECT_EQ(second->parentWidget(), &group);
    // QRect::right() is the last pixel column inside the rectangle, so strictly less means the two
    // do not share a column.
    EXPECT_LT(first->geometry().right(), second->geometry().left());
}

TEST(RibbonButton, TextUnderLargeIconTakesTwoLinesRatherThanWidth)
{
    RibbonButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button.setLargeIcon(true);
    // The expected size comes from the button's own style, so the test holds under whichever style
    // is running.
    const int large = button.style()->pixelMetric(QStyle::PM_LargeIconSize);
    EXPECT_TRUE(button.largeIcon());
    EXPECT_EQ(button.iconSize(), QSize(large, large));

    const QFontMetrics metrics(button.font());
    // This text has no newline, so the button itself has to find the break between the words; the
    // hint must lie between the width of the longer word and that of the whole text.
    button.setText(QStringLiteral("Decision Trees"));
    const QSize twoWords = button.sizeHint();
    EXPECT_LT(twoWords.width(), metrics.horizontalAdvance(QStringLiteral("Decision Trees")))
        << "two words break onto two lines";
    EXPECT_GE(twoWords.width(), metrics.horizontalAdvance(QStringLiteral("Decision")));
    EXPECT_GE(twoWords.height(), large + 2 * metrics.height()) << "room for the icon and two lines";

    button.setText(QStringLiteral("Material\nFlow"));
    EXPECT_LT(button.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Material Flow")))
        << "broken where the caller broke it";
    EXPECT_EQ(button.sizeHint().height(), twoWords.height());

    // A single short word still reserves the second line, and the icon sets the lower limit of the
    // width.
    button.setText(QStringLiteral("Sum"));
    EXPECT_EQ(button.sizeHint().height(), twoWords.height()) << "all large buttons of a row are equally high";
    EXPECT_GE(button.sizeHint().width(), large);

    button.setLargeIcon(false);
    const int small = button.style()->pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_EQ(button.iconSize(), QSize(small, small));
}

TEST(RibbonGroup, OptionButtonCarriesItsAction)
{
    RibbonGroup group(QStringLiteral("Orelane Full"));
    EXPECT_FALSE(group.isOptionButtonVisible());
    EXPECT_TRUE(group.findChildren<QAction*>().isEmpty()) << "no action until one is asked for";

    group.setOptionButtonVisible(true);
    QAction* options = group.optionButtonAction();
    ASSERT_TRUE(options);
    // Asking again must return the same action, or the name and tool tip a caller sets on it would
    // be lost.
    EXPECT_EQ(group.optionButtonAction(), options);
    options->setObjectName(QStringLiteral("callRunOptions"));
    options->setToolTip(QStringLiteral("Run options"));
    group.resize(group.sizeHint());
    group.show();

    // The button is found by its object name, so renaming it in the group breaks this lookup.
    auto* button = group.findChild<QToolButton*>(QStringLiteral("ribbonGroupOption"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    // The tip was set on the action after the button had been made visible, so this shows that
    // later changes to the action still reach the button.
    EXPECT_EQ(button->toolTip(), "Run options");
    QSignalSpy triggered(options, &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);

    group.setOptionButtonVisible(false);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(group.isOptionButtonVisible());
}

TEST(RibbonGroup, ClearDeletesTheAddedControlsOnly)
{
    RibbonGroup group(QStringLiteral("Filter"));
    QPointer<QWidget> added = new QLabel(QStringLiteral("Min"));
    group.addWidget(added);
    // Built in the group before it is cleared, then added: the viewer's way.
    QPointer<QWidget> frame = new QWidget(&group);
    group.clear();
    EXPECT_TRUE(added.isNull());
    ASSERT_FALSE(frame.isNull());
    group.addWidget(frame);
    EXPECT_EQ(group.title(), "Filter");
    EXPECT_EQ(frame->parentWidget(), &group);
}

TEST(RibbonGroup, AlignmentPlacesAControlInALargerGroup)
{
    struct Case {
        const char* name;
        bool centering;
        Qt::Alignment alignment;
        bool centredAcross;
        bool centredDown;
    };
    const Case cases[] = {
        {"default starts top left", false, {}, false, false},
        {"centering centres both ways", true, {}, true, true},
        {"horizontal centre only", false, Qt::AlignHCenter, true, false},
        {"content alignment centre", false, Qt::AlignCenter, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RibbonGroup group(QStringLiteral("Controls"));
        auto* control = new QWidget();
        control->setFixedSize(20, 20);
        group.addWidget(control);
        // Both settings are made after the control was added, so they have to move controls
        // already in place and not just those added later.
        group.setControlsCentering(c.centering);
        group.setContentAlignment(c.alignment);
        EXPECT_EQ(group.isControlsCentering(), c.centering);
        EXPECT_EQ(group.contentAlignment(), c.alignment);
        // The group is made far larger than the 20 by 20 control, so that a centred position and a
        // top left one are clearly different.
        group.resize(200, 150);
        group.show();
        // Lays the group out at once; otherwise the geometry might still be waiting for a posted
        // layout request.
        group.layout()->activate();
        const QRect area = group.contentsRect();
        const QPoint centre = control->geometry().center();
        // Comparing two booleans also fails a control that is centred when it should not be. If
        // the area runs from 0 to 199, its centre is 99: a control at 90 to 109 has its centre at
        // 99 too, while one starting at 0 has it at 9, which is 90 away.
        EXPECT_EQ(qAbs(centre.x() - area.center().x()) <= 2, c.centredAcross) << centre.x();
        // The looser limit of 15 leaves room for the title, which shares the height with the
        // controls and shifts their centre. A control at the top of a 150 high area is still about
        // 65 away.
        EXPECT_EQ(qAbs(centre.y() - area.center().y()) <= 15, c.centredDown) << centre.y();
    }
}

TEST(RibbonGroup, HiddenGroupLeavesNoGapOnItsPage)
{
    Qtitan::RibbonBar bar;
    Qtitan::RibbonPage* page = bar.addPage(QStringLiteral("VIEWER"));
    RibbonGroup* controls = page->addGroup(QStringLiteral("Controls"));
    RibbonGroup* filter = page->addGroup(QStringLiteral("Filter"));
    RibbonGroup* surfaces = page->addGroup(QStringLiteral("Surfaces"));
    for (RibbonGroup* group : {controls, filter, surfaces}) {
        auto* control = new QWidget();
        control->setFixedSize(60, 40);
        group->addWidget(control);
    }
    bar.resize(600, 150);
    bar.show();
    page->layout()->activate();
    // Remembered before hiding, as the next group has to move to exactly this position with no
    // spacing left over. The assertion below makes sure the two were apart to begin with, without
    // which the final comparison would prove nothing.
    const int filterX = filter->x();
    ASSERT_GT(surfaces->x(), filterX);

    filter->hide();
    page->layout()->activate();
    EXPECT_EQ(surfaces->x(), filterX);
}

TEST(RibbonButton, SizeHintHoldsTheWholeDrawnLine)
{
    // Text advances are fractional; a hint rounded down left the last letters to be
    // elided although the button stood at its hint.
    RibbonButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button.setLargeIcon(true);
    for (const char* word : {"Average", "Decision", "Geometric", "Scenario", "Surface", "Dashboard", "Overview"}) {
        SCOPED_TRACE(word);
        button.setText(QString::fromLatin1(word));
        const QFontMetricsF metrics(button.font());
        // Two pixels of the hint are not available to the text. For an advance of 47.4 a hint of
        // 50 leaves 48 and passes, while 49 leaves 47 and fails.
        EXPECT_GE(button.sizeHint().width() - 2, metrics.horizontalAdvance(QString::fromLatin1(word)));
        // elidedText() returns its input unchanged when it fits, so equality means no letter was
        // replaced by an ellipsis.
        EXPECT_EQ(metrics.elidedText(QString::fromLatin1(word), Qt::ElideRight, button.sizeHint().width() - 2),
                  QString::fromLatin1(word));
    }
}

TEST(RibbonGroup, TitleKeepsItsTextAndShowsNoMnemonicMarks)
{
    // One mark before a letter disappears, a doubled mark shows as a single one, and a mark at the
    // end, with nothing to underline, stays. title() must return the text as given in all four
    // cases.
    const struct {
        const char* title;
        const char* shown;
    } cases[] = {{"&Insert", "Insert"}, {"Tools && Views", "Tools & Views"}, {"Plain", "Plain"}, {"Last&", "Last&"}};
    for (const auto& c : cases) {
        Qtitan::RibbonGroup group(QString::fromLatin1(c.title));
        EXPECT_EQ(group.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(group.findChild<QLabel*>("ribbonGroupTitle")->text(), QString::fromLatin1(c.shown));
    }
}
