/*
 * Exercises a real OlWindow through its style, font and ribbon commands, and checks the results on
 * the application style, the ribbon bar and the menu entries. The fixture makes the style and
 * option actions itself and hands them to the window before the test body runs, so a test can
 * compare what the window did with the check marks on those same actions. The application style is
 * process-wide and the fixture doesn't restore it, so a test that depends on a style selects one
 * first. Within a test the order of calls matters, because a change of theme can keep the style
 * object and its flags.
 */
#include "app/OlWindow.h"

#include "common/StaticValues.h"
#include "platform/AdobePhotoshopStyle.h"
#include "platform/Office2007Style.h"
#include "platform/Office2010Style.h"
#include "platform/Office2013Style.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonSystemButton.h"
#include "platform/Windows7ScenicStyle.h"
#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each name becomes both the text and the object name of an action, and the window is given the
// same string to apply. The case table of EveryStyleOfTheTableIsAppliedByName repeats these 21
// names by hand. Nothing compares the two lists, so a name added here needs a row there.
const char* const kStyleNames[] = {
    "Default", "Fusion", "AdobePhotoshopLightGray", "AdobePhotoshopGray", "AdobePhotoshopDarkGray",
    "AdobePhotoshopBlack", "Office2007Blue", "Office2007Black", "Office2007Silver", "Office2007Aqua",
    "Windows7Scenic", "Office2010Black", "Office2010Blue", "Office2010Silver", "Office2013White",
    "Office2013Gray", "Office2013Dark", "Office2016Colorful", "Office2016White", "Office2016DarkGray",
    "Office2016Black",
};

// The theme of whichever of the kit's styles is in use; -1 for none or no themes.
int themeOfCurrentStyle()
{
    // Each cast gives null unless the style is of that class, so the first match answers. A number
    // means something only together with its class: 1 is Office2007Black for one class and
    // Office2010Blue for another, which is why the table checks styleClass() as well.
    QStyle* style = QApplication::style();
    if (auto* s = qobject_cast<Qtitan::Office2016Style*>(style))
        return s->theme();
    if (auto* s = qobject_cast<Qtitan::AdobePhotoshopStyle*>(style))
        return s->theme();
    if (auto* s = qobject_cast<Qtitan::Office2007Style*>(style))
        return s->theme();
    if (auto* s = qobject_cast<Qtitan::Office2010Style*>(style))
        return s->theme();
    if (auto* s = qobject_cast<Qtitan::Office2013Style*>(style))
        return s->theme();
    return -1;
}

// The meta-object gives the run-time class with its namespace, such as "Qtitan::Office2013Style".
// Unlike a qobject_cast, it doesn't accept a derived class as a match.
QString styleClass()
{
    return QString::fromLatin1(QApplication::style()->metaObject()->className());
}

class Appearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window is a member, so it has been constructed before SetUp runs. What it reads in
        // its constructor doesn't see this value; what it reads later does.
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_welcome"), true);
        // A QActionGroup is exclusive by default, so at most one style is checked and
        // checkedAction() is unambiguous.
        styles = new QActionGroup(&window);
        for (const char* name : kStyleNames) {
            QAction* entry = styles->addAction(QString::fromLatin1(name));
            entry->setObjectName(QString::fromLatin1(name));
            entry->setCheckable(true);
        }
        // The loop runs over the addresses of the members, so each new action lands in its own
        // field.
        for (QAction** option : {&animation, &nativeDialogs, &nativeScrollBars}) {
            *option = new QAction(&window);
            (*option)->setCheckable(true);
        }
        for (QAction** size : {&smaller, &normal, &larger, &largest}) {
            *size = new QAction(&window);
            (*size)->setCheckable(true);
        }
        // Apart from the group these are all QAction pointers, so two entries in the wrong order
        // would still compile and show up only as failed checks.
        window.setAppearanceEntries({styles, animation, nativeDialogs, nativeScrollBars, smaller, normal,
                                     larger, largest});
    }
    Qtitan::RibbonSystemButton* systemButton() { return window.ribbonBar()->systemButton(); }
    // Packs enabled and checked into one string per option, in the order animation, dialogs,
    // scroll bars. An enabled, checked entry gives "on+"; a disabled, unchecked one gives "off-".
    QStringList optionStates() const
    {
        QStringList states;
        for (QAction* option : {animation, nativeDialogs, nativeScrollBars})
            states << QStringLiteral("%1%2").arg(option->isEnabled() ? "on" : "off").arg(option->isChecked() ? "+" : "-");
        return states;
    }

    // Parent of the group and of the option and size actions, so the raw pointers below need no
    // delete and are valid as long as the window is.
    OlWindow window;
    QActionGroup* styles = nullptr;
    QAction* animation = nullptr;
    QAction* nativeDialogs = nullptr;
    QAction* nativeScrollBars = nullptr;
    QAction* smaller = nullptr;
    QAction* normal = nullptr;
    QAction* larger = nullptr;
    QAction* largest = nullptr;
};

}  // namespace

// Applies each row by name, then again through styleChanged() with the entry that the first call
// left checked.
TEST_F(Appearance, EveryStyleOfTheTableIsAppliedByName)
{
    struct Case {
        const char* name;
        const char* styleClass;
        int theme;
        Qt::ToolButtonStyle systemButton;
    };
    // Neighbouring rows must differ in name. Applying the current name again sets the system
    // button to text only, so a repeated Office2007 row would fail its ToolButtonFollowStyle
    // check. Default and Office2016White expect the same class and theme 1; the style name and the
    // checked entry tell them apart.
    const Case cases[] = {
        {"Office2013Gray", "Qtitan::Office2013Style", 1, Qt::ToolButtonTextOnly},
        {"Default", "Qtitan::Office2016Style", 1, Qt::ToolButtonTextOnly},
        {"Fusion", "QFusionStyle", -1, Qt::ToolButtonTextOnly},
        {"AdobePhotoshopLightGray", "Qtitan::AdobePhotoshopStyle", 0, Qt::ToolButtonTextOnly},
        {"AdobePhotoshopGray", "Qtitan::AdobePhotoshopStyle", 1, Qt::ToolButtonTextOnly},
        {"AdobePhotoshopDarkGray", "Qtitan::AdobePhotoshopStyle", 2, Qt::ToolButtonTextOnly},
        {"AdobePhotoshopBlack", "Qtitan::AdobePhotoshopStyle", 3, Qt::ToolButtonTextOnly},
        {"Office2007Blue", "Qtitan::Office2007Style", 0, Qt::ToolButtonFollowStyle},
        {"Office2007Black", "Qtitan::Office2007Style", 1, Qt::ToolButtonFollowStyle},
        {"Office2007Silver", "Qtitan::Office2007Style", 2, Qt::ToolButtonFollowStyle},
        {"Office2007Aqua", "Qtitan::Office2007Style", 3, Qt::ToolButtonFollowStyle},
        {"Windows7Scenic", "Qtitan::Windows7ScenicStyle", -1, Qt::ToolButtonFollowStyle},
        {"Office2010Black", "Qtitan::Office2010Style", 0, Qt::ToolButtonTextOnly},
        {"Office2010Blue", "Qtitan::Office2010Style", 1, Qt::ToolButtonTextOnly},
        {"Office2010Silver", "Qtitan::Office2010Style", 2, Qt::ToolButtonTextOnly},
        {"Office2013White", "Qtitan::Office2013Style", 0, Qt::ToolButtonTextOnly},
        {"Office2013Dark", "Qtitan::Office2013Style", 2, Qt::ToolButtonTextOnly},
        {"Office2016Colorful", "Qtitan::Office2016Style", 0, Qt::ToolButtonTextOnly},
        {"Office2016White", "Qtitan::Office2016Style", 1, Qt::ToolButtonTextOnly},
        {"Office2016DarkGray", "Qtitan::Office2016Style", 2, Qt::ToolButtonTextOnly},
        {"Office2016Black", "Qtitan::Office2016Style", 3, Qt::ToolButtonTextOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.setCustomStyle(QString::fromLatin1(c.name));
        EXPECT_EQ(window.currentStyleName(), QString::fromLatin1(c.name));
        EXPECT_EQ(styleClass(), QString::fromLatin1(c.styleClass));
        EXPECT_EQ(themeOfCurrentStyle(), c.theme);
        EXPECT_EQ(systemButton()->toolButtonStyle(), c.systemButton);
        // With no entry checked this compares an empty string, which reports a plain mismatch
        // instead of dereferencing null.
        EXPECT_EQ(styles->checkedAction() ? styles->checkedAction()->objectName() : QString(),
                  QString::fromLatin1(c.name));
        EXPECT_TRUE(normal->isChecked());
        // Switching by the triggered entry does the same.
        window.styleChanged(styles->checkedAction());
        EXPECT_EQ(styleClass(), QString::fromLatin1(c.styleClass));
    }
}

// Changing the theme within one class keeps the style object, so settings made on it would survive
// too. The accent is the exception when Default is chosen.
TEST_F(Appearance, StylesOfOneClassAreReusedAndDefaultKeepsItsAccent)
{
    window.setCustomStyle(QStringLiteral("Office2007Blue"));
    QStyle* blue = QApplication::style();
    window.setCustomStyle(QStringLiteral("Office2007Black"));
    EXPECT_EQ(QApplication::style(), blue);

    // This changes the class. QApplication owns its style and deletes the old one when another is
    // set, so blue must not be used from here on.
    window.setCustomStyle(QStringLiteral("Office2016Black"));
    auto* office = qobject_cast<Qtitan::Office2016Style*>(QApplication::style());
    ASSERT_NE(office, nullptr);
    // Start from an accent other than the expected 2, so that the last check passes only if
    // choosing Default sets it.
    office->setAccentColorIndex(0);
    window.setCustomStyle(QStringLiteral("Default"));
    EXPECT_EQ(QApplication::style(), office);
    EXPECT_EQ(office->theme(), Qtitan::Office2016Style::White);
    EXPECT_EQ(office->accentColorIndex(), 2);
}

TEST_F(Appearance, SameOrUnknownNameOnlyResetsTheSystemButton)
{
    window.setCustomStyle(QStringLiteral("Windows7Scenic"));
    QStyle* scenic = QApplication::style();
    ASSERT_EQ(systemButton()->toolButtonStyle(), Qt::ToolButtonFollowStyle);
    for (const char* name : {"Windows7Scenic", "NoSuchStyle"}) {
        // Put back on every pass: the first leaves the button at text only, and the second would
        // then pass without setCustomStyle() doing anything.
        systemButton()->setToolButtonStyle(Qt::ToolButtonFollowStyle);
        window.setCustomStyle(QString::fromLatin1(name));
        EXPECT_EQ(QApplication::style(), scenic) << name;
        EXPECT_EQ(systemButton()->toolButtonStyle(), Qt::ToolButtonTextOnly) << name;
    }
}

TEST_F(Appearance, OptionEntriesFollowTheStyleAndItsFlags)
{
    // Fusion is not a kit style, so the three options have nothing to act on and must be disabled
    // and unchecked.
    window.setCustomStyle(QStringLiteral("Fusion"));
    EXPECT_EQ(optionStates(), QStringList({"off-", "off-", "off-"}));
    window.setAnimation(false);  // no kit style: nothing to set, nothing breaks
    window.setNativeScrollBars(true);

    window.setCustomStyle(QStringLiteral("Office2013White"));
    // The option flags are read through the common base, so this part doesn't depend on which kit
    // style was chosen.
    auto* style = qobject_cast<Qtitan::CommonStyle*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    // A kit style leaves dialogs to the platform's look, and the entry says so.
    EXPECT_TRUE(style->isDialogsIgnored());
    EXPECT_EQ(optionStates(), QStringList({"on+", "on+", "on-"}));

    window.setAnimation(false);
    window.setNativeDialogs(false);
    window.setNativeScrollBars(true);
    EXPECT_FALSE(style->isAnimationEnabled());
    EXPECT_FALSE(style->isDialogsIgnored());
    EXPECT_TRUE(style->isScrollBarsIgnored());
    window.setCustomStyle(QStringLiteral("Office2013Gray"));  // the same style object
    // Animation and scroll bars keep what was set on the shared object. Native dialogs, switched
    // off above, read as on again, because choosing a kit style turns them back on.
    EXPECT_EQ(optionStates(), QStringList({"on-", "on+", "on+"}));
}

TEST_F(Appearance, RibbonFontSizeAlwaysStartsFromNine)
{
    struct Case {
        QAction* entry;
        int size;
    };
    // The size is worked out from 9 and not from the current size: the second "larger" gives 10
    // again, not 11, and "smaller" after it gives 8, not 9. An action that is no size entry, or
    // null, gives 9.
    const Case cases[] = {
        {larger, 10}, {larger, 10}, {smaller, 8}, {largest, 11}, {normal, 9}, {styles->actions().first(), 9},
        {nullptr, 9},
    };
    for (const Case& c : cases) {
        window.optionsFont(c.entry);
        EXPECT_EQ(window.ribbonBar()->font().pointSize(), c.size);
    }
}

TEST_F(Appearance, QuickAccessBarMovesAndItsMenuOffersTheOtherPlace)
{
    Qtitan::RibbonBar* bar = window.ribbonBar();
    ASSERT_EQ(bar->quickAccessBarPosition(), Qtitan::RibbonBar::QATopPosition);
    // Builds a new menu on each call, since the offered entry depends on where the bar is at that
    // moment. Separators get a "--" prefix, so a titled one can't be mistaken for a command and an
    // untitled one still shows.
    const auto menuTexts = [&] {
        QMenu menu;
        window.showQuickAccessCustomizeMenu(&menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("--") + action->text() : action->text());
        return texts;
    };
    EXPECT_EQ(menuTexts(), QStringList({"--Common Customization", "Show Below the tab", "--"}));

    window.quickAccessBelowAction()->trigger();
    EXPECT_EQ(bar->quickAccessBarPosition(), Qtitan::RibbonBar::QABottomPosition);
    EXPECT_EQ(menuTexts(), QStringList({"--Common Customization", "Show Above the tab", "--"}));
    window.quickAccessAboveAction()->trigger();
    EXPECT_EQ(bar->quickAccessBarPosition(), Qtitan::RibbonBar::QATopPosition);
    // Two switches must end where they began, which is the top position after the trigger above.
    window.switchQuickAccessBarPosition();
    window.switchQuickAccessBarPosition();
    EXPECT_EQ(bar->quickAccessBarPosition(), Qtitan::RibbonBar::QATopPosition);
}

TEST_F(Appearance, RibbonOptionsMinimiseFrameAndGroupTitles)
{
    Qtitan::RibbonBar* bar = window.ribbonBar();
    window.maximizeToggle();
    EXPECT_TRUE(bar->isMinimized());
    window.maximizeToggle();
    EXPECT_FALSE(bar->isMinimized());
    window.setTitleGroupsVisible(false);
    EXPECT_FALSE(bar->isTitleGroupsVisible());
    // Turned off first, so the check shows that initializeRibbon() turns it on.
    bar->setFrameThemeEnabled(false);
    window.initializeRibbon();
    EXPECT_TRUE(bar->isFrameThemeEnabled());
}

TEST_F(Appearance, HelpActionOnTheRibbonAnswersF1)
{
    QAction* help = window.helpAction();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->objectName(), QStringLiteral("actionAbout"));
    EXPECT_EQ(help->text(), QStringLiteral("Help"));
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_FALSE(help->icon().isNull());
    // A QAction's shortcut works only while the action is added to a widget, so F1 depends on this
    // membership.
    EXPECT_TRUE(window.ribbonBar()->actions().contains(help));
    EXPECT_EQ(help->toolTip(), QStringLiteral("<html><head/><body><p>About Orelane: version, documents, "
                                              "version check and support.</p></body></html>"));

    window.show();
    // A window shortcut is matched against the active window, so the key press has to wait until
    // activation is confirmed.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy triggered(help, &QAction::triggered);
    QTest::keyClick(&window, Qt::Key_F1);
    // If a second enabled action in the window also claimed F1, Qt would treat the key as
    // ambiguous and not trigger either, giving 0 here.
    EXPECT_EQ(triggered.count(), 1);
}
