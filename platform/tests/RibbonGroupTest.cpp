#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"

#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QFontMetrics>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using Qtitan::RibbonButton;
using Qtitan::RibbonGroup;

TEST(RibbonGroup, ButtonWithDefaultActionBelongsToTheGroup)
{
    auto group = std::make_unique<RibbonGroup>(QStringLiteral("Scenario"));
    QPointer<RibbonButton> button = new RibbonButton(group.get());
    QPointer<QAction> action = new QAction(QStringLiteral("Economics"), group.get());
    action->setCheckable(true);
    action->setToolTip(QStringLiteral("Economic values"));
    button->setDefaultAction(action);
    group->addWidget(button);
    group->show();

    EXPECT_EQ(group->title(), "Scenario");
    EXPECT_EQ(button->parentWidget(), group.get());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Economics");
    EXPECT_EQ(button->toolTip(), "Economic values");
    EXPECT_EQ(group->findChildren<QAction*>(), QList<QAction*>{action.data()})
        << "the shell finds the group's actions among its children";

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
    group.addWidget(nullptr);
    group.resize(group.sizeHint());
    group.show();
    EXPECT_EQ(first->parentWidget(), &group);
    EXPECT_EQ(second->parentWidget(), &group);
    EXPECT_LT(first->geometry().right(), second->geometry().left());
}

TEST(RibbonButton, TextUnderLargeIconTakesTwoLinesRatherThanWidth)
{
    RibbonButton button;
    button.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button.setLargeIcon(true);
    const int large = button.style()->pixelMetric(QStyle::PM_LargeIconSize);
    EXPECT_TRUE(button.largeIcon());
    EXPECT_EQ(button.iconSize(), QSize(large, large));

    const QFontMetrics metrics(button.font());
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

    button.setText(QStringLiteral("Sum"));
    EXPECT_EQ(button.sizeHint().height(), twoWords.height()) << "all large buttons of a row are equally high";
    EXPECT_GE(button.sizeHint().width(), large);

    button.setLargeIcon(false);
    const int small = button.style()->pixelMetric(QStyle::PM_SmallIconSize);
    EXPECT_EQ(button.iconSize(), QSize(small, small));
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
        EXPECT_GE(button.sizeHint().width() - 2, metrics.horizontalAdvance(QString::fromLatin1(word)));
        EXPECT_EQ(metrics.elidedText(QString::fromLatin1(word), Qt::ElideRight, button.sizeHint().width() - 2),
                  QString::fromLatin1(word));
    }
}
