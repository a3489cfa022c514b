/*
 * Checks the ribbon button that opens a form: its size per screen resolution, the action and
 * button it creates, and how these live and die. One CallFormButton ties together two owners: its
 * action and visible button belong to the ribbon group, while the object itself belongs to the
 * widget passed last. Either owner may go first, so several tests depend on the order in which
 * these are created and destroyed. The last test shows two buttons side by side and saves a
 * picture of them.
 */
#include "common/CallFormButton.h"

#include "common/MessageBar.h"
#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>

// At global scope: the registration function the resource compiler made lives there.
static void initIcons()
{
    // Resources linked in from a static library are not registered by themselves; without this
    // call the ":/res/..." paths could find nothing.
    Q_INIT_RESOURCE(icons);
}

TEST(CallFormButton, SizeFollowsTheLogicalDpi)
{
    struct Case {
        double dpi;
        int minimumWidth, maximumWidth, height;
    };
    // Widths scale straight from 96 dpi: at 120 dpi the factor is 1.25, so 48 becomes 60 and 72
    // becomes 90. Heights are not multiples of 74: 144 dpi gives 112, not 111, and 192 dpi gives
    // 149, not 148. An unrounded height of about 74.4, scaled first and rounded last, fits all
    // four rows.
    const Case cases[] = {
        {96, 48, 72, 74},
        {120, 60, 90, 93},
        {144, 72, 108, 112},
        {192, 96, 144, 149},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const CallFormButton::Size size = CallFormButton::sizeForDpi(c.dpi);
        EXPECT_EQ(size.minimumWidth, c.minimumWidth);
        EXPECT_EQ(size.maximumWidth, c.maximumWidth);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(CallFormButton, PutsACheckableFormActionIntoTheGroup)
{
    // Held by pointer so that the test can destroy the group while the CallFormButton still
    // exists.
    auto group = std::make_unique<Qtitan::RibbonGroup>(QStringLiteral("Scenario"));
    QWidget owner;
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    auto* call = new CallFormButton(group.get(), icon, QStringLiteral("Economics"), QStringLiteral("callFormEconomics"),
                                    &owner);
    // QPointers turn null when their object is deleted, which lets the end of the test see the
    // group take both with it.
    QPointer<QAction> action = call->action();
    QPointer<Qtitan::RibbonButton> button = call->button();
    ASSERT_TRUE(action);
    ASSERT_TRUE(button);

    EXPECT_EQ(action->parent(), group.get());
    EXPECT_EQ(button->parentWidget(), group.get());
    EXPECT_EQ(call->parentWidget(), &owner);
    EXPECT_EQ(action->objectName(), "callFormEconomics");
    EXPECT_EQ(action->text(), "Economics");
    EXPECT_TRUE(action->isCheckable());
    EXPECT_EQ(button->defaultAction(), action.data());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(button->largeIcon());

    // The tip is looked up under the same key that becomes the action's object name, so a key
    // without a catalogue entry would leave the button without help. The assertion keeps the next
    // check from passing on an empty paragraph.
    const QString catalogTip = MessageBar::instance()->tooltipText(QStringLiteral("callFormEconomics"));
    ASSERT_FALSE(catalogTip.isEmpty());
    EXPECT_EQ(action->toolTip(), "<html><head/><body><p>" + catalogTip + "</p></body></html>");
    EXPECT_EQ(button->toolTip(), action->toolTip());

    const CallFormButton::Size size = CallFormButton::sizeForDpi(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    EXPECT_EQ(button->minimumWidth(), size.minimumWidth);
    EXPECT_EQ(button->maximumWidth(), size.maximumWidth);
    EXPECT_EQ(button->minimumHeight(), size.height);
    EXPECT_EQ(button->maximumHeight(), size.height);

    call->setCheckable(false);
    EXPECT_FALSE(action->isCheckable());

    // Deletes the group's children, the action and button, but not call, which hangs on owner.
    group.reset();
    EXPECT_TRUE(button.isNull());
    EXPECT_TRUE(action.isNull()) << "removing the group destroys the action";
    EXPECT_EQ(call->action(), nullptr);
    call->updateSize();  // nothing left to size
}

TEST(CallFormButton, ScreenChangeResizesTheButton)
{
    Qtitan::RibbonGroup group;
    CallFormButton call(&group, QIcon(), QStringLiteral("Production"), QStringLiteral("callFormProduction"));
    Qtitan::RibbonButton* button = call.button();
    const int height = button->maximumHeight();
    // Sets minimum and maximum to 20 in both directions, so the old height can only return if the
    // size is worked out again.
    button->setFixedSize(20, 20);  // as if sized for another screen

    // The event goes to the button and not to call, so the resizing must start from what the
    // button receives.
    QEvent screenChange(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(button, &screenChange);
    EXPECT_EQ(button->maximumHeight(), height);
    EXPECT_EQ(button->minimumHeight(), height);
    EXPECT_GT(button->maximumWidth(), 20);
}

TEST(CallFormButton, LeavesItsOwnersWidgetsClickable)
{
    QWidget page;
    // Created before the CallFormButton, and so below it in the stacking order. A visible
    // CallFormButton left at its default place in the page's top left corner would cover the point
    // (10, 10) and take the clicks.
    auto* field = new QPushButton(QStringLiteral("Discount rate"), &page);
    field->setGeometry(0, 0, 200, 40);
    Qtitan::RibbonGroup group;
    // The page deletes this object. The group is declared after the page and is destroyed first,
    // so the CallFormButton is destroyed when its button and action are already gone.
    new CallFormButton(&group, QIcon(), QStringLiteral("Sum\n"), QStringLiteral("callFormSum"), &page);
    page.resize(300, 100);
    page.show();
    EXPECT_EQ(page.childAt(QPoint(10, 10)), field);
}

TEST(CallFormButton, TwoButtonsInARibbonGroup)
{
    initIcons();
    QWidget ribbon;
    auto* layout = new QHBoxLayout(&ribbon);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new Qtitan::RibbonGroup(QStringLiteral("Parameters"), &ribbon);
    layout->addWidget(group);
    layout->addStretch(1);
    // Titles as the scenario tab gives them: a "\n" keeps the second line free.
    CallFormButton destinations(group, QIcon(QStringLiteral(":/res/run.svg")), QStringLiteral("Destinations\n"),
                                QStringLiteral("callFormDestinations"), &ribbon);
    CallFormButton economics(group, QIcon(QStringLiteral(":/res/report.svg")), QStringLiteral("Economics\n"),
                             QStringLiteral("callFormEconomics"), &ribbon);
    economics.action()->setChecked(true);
    ribbon.resize(300, 110);
    ribbon.show();
    EXPECT_FALSE(QIcon(QStringLiteral(":/res/run.svg")).pixmap(32).isNull()) << "the icons are there to draw";
    // Holds only once show() has run the layouts; before that the geometries say nothing about the
    // order.
    EXPECT_LT(destinations.button()->geometry().right(), economics.button()->geometry().left());
    EXPECT_FALSE(oltest::saveScreenshot(&ribbon, "CallFormButton", "ribbon-group").isEmpty());
}
