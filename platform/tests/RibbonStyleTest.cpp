/*
 * Checks the style classes against the features they share and then the effect of a style on a
 * live ribbon. The first test runs one table of factories through the same steps: class identity,
 * option flags, themes and the contrast of the colours each theme yields. The second installs a
 * style application-wide and compares the palette of a shown bar with the colours the style
 * reports. Since the application's style is global, that test puts Fusion back at the end.
 */
#include "platform/AdobePhotoshopStyle.h"
#include "platform/CommonStyle.h"
#include "platform/Office2007Style.h"
#include "platform/Office2010Style.h"
#include "platform/Office2013Style.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBar.h"
#include "platform/Windows7ScenicStyle.h"

#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qtitan;

namespace {

/// Which of our style classes the style is, by qobject_cast.
QStringList classesOf(QStyle* style)
{
    // Each cast result becomes a bool, true when the cast succeeded. The order of the rows fixes
    // the order of the returned names, which the test compares as an ordered list.
    const std::pair<const char*, bool> casts[] = {
        {"CommonStyle", qobject_cast<CommonStyle*>(style)},
        {"Office2007Style", qobject_cast<Office2007Style*>(style)},
        {"Office2010Style", qobject_cast<Office2010Style*>(style)},
        {"Office2013Style", qobject_cast<Office2013Style*>(style)},
        {"Office2016Style", qobject_cast<Office2016Style*>(style)},
        {"AdobePhotoshopStyle", qobject_cast<AdobePhotoshopStyle*>(style)},
        {"Windows7ScenicStyle", qobject_cast<Windows7ScenicStyle*>(style)},
    };
    QStringList out;
    for (const auto& [name, is] : casts) {
        if (is)
            out << QString::fromLatin1(name);
    }
    return out;
}

/// Text drawn on a surface must stand out from it.
bool readable(const QColor& text, const QColor& surface)
{
    // Lightness runs from 0 to 255, so white text at 255 passes on a surface of up to 155. Hue
    // does not count: red on a green of equal lightness is rejected.
    return qAbs(text.lightness() - surface.lightness()) >= 100;
}

}  // namespace

TEST(RibbonStyles, ClassesThemesFlagsAndColours)
{
    // One row per style. Where themes is 0 both functions are empty, and calling an empty
    // std::function throws, so the loops test themes before using them.
    struct Case {
        const char* name;
        std::function<CommonStyle*()> make;
        int themes;  // 0: the style has none
        std::function<void(CommonStyle*, int)> setTheme;
        std::function<int(CommonStyle*)> theme;
    };
    // Builds a setter and a getter for one style class behind the common CommonStyle signature.
    // The argument serves for its type alone and is not dereferenced, so null pointers are passed.
    // The downcast is unchecked, so a table row must pair these functions with a factory for the
    // same class.
    auto themed = [](auto* tag) {
        using Style = std::remove_pointer_t<decltype(tag)>;
        return std::make_pair(
            std::function<void(CommonStyle*, int)>([](CommonStyle* s, int t) { static_cast<Style*>(s)->setTheme(t); }),
            std::function<int(CommonStyle*)>([](CommonStyle* s) { return int(static_cast<Style*>(s)->theme()); }));
    };
    const auto o2007 = themed(static_cast<Office2007Style*>(nullptr));
    const auto o2010 = themed(static_cast<Office2010Style*>(nullptr));
    const auto o2013 = themed(static_cast<Office2013Style*>(nullptr));
    const auto o2016 = themed(static_cast<Office2016Style*>(nullptr));
    const auto adobe = themed(static_cast<AdobePhotoshopStyle*>(nullptr));
    const Case cases[] = {
        {"CommonStyle", [] { return new CommonStyle(); }, 0, {}, {}},
        {"Office2007Style", [] { return new Office2007Style(); }, 4, o2007.first, o2007.second},
        {"Office2010Style", [] { return new Office2010Style(); }, 3, o2010.first, o2010.second},
        {"Office2013Style", [] { return new Office2013Style(); }, 3, o2013.first, o2013.second},
        {"Office2016Style", [] { return new Office2016Style(); }, 4, o2016.first, o2016.second},
        {"AdobePhotoshopStyle", [] { return new AdobePhotoshopStyle(); }, 4, adobe.first, adobe.second},
        {"Windows7ScenicStyle", [] { return new Windows7ScenicStyle(); }, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CommonStyle> style(c.make());
        // The list has to match exactly: besides CommonStyle a style may be recognised as its own
        // class and no other. An Office2016Style that also passed as an Office2013Style would fail
        // here.
        QStringList expected{QStringLiteral("CommonStyle")};
        if (QLatin1String(c.name) != QLatin1String("CommonStyle"))
            expected << QString::fromLatin1(c.name);
        EXPECT_EQ(classesOf(style.get()), expected) << "told apart from every other style";

        EXPECT_TRUE(style->isAnimationEnabled());
        EXPECT_FALSE(style->isDialogsIgnored());
        EXPECT_FALSE(style->isScrollBarsIgnored());
        // Every flag is set to the opposite of its default, so a setter without effect is noticed.
        style->setAnimationEnabled(false);
        style->setDialogsIgnored(true);
        style->setScrollBarsIgnored(true);
        EXPECT_FALSE(style->isAnimationEnabled());
        EXPECT_TRUE(style->isDialogsIgnored());
        EXPECT_TRUE(style->isScrollBarsIgnored());

        // Styles without themes still take one turn, so that their colours are checked for
        // contrast as well.
        for (int theme = 0; theme < qMax(1, c.themes); ++theme) {
            if (c.themes > 0) {
                c.setTheme(style.get(), theme);
                EXPECT_EQ(c.theme(style.get()), theme);
            }
            const CommonStyle::RibbonColors colors = style->ribbonColors();
            EXPECT_TRUE(readable(colors.tabText, colors.tabRow)) << "theme " << theme;
            EXPECT_TRUE(readable(colors.pageText, colors.page)) << "theme " << theme;
            EXPECT_TRUE(readable(colors.accentText, colors.accent)) << "theme " << theme;
        }
        if (c.themes > 0) {
            // The loop above ends on the last theme, so a known one is chosen first. For a style
            // with 3 themes the valid values are 0 to 2; neither 3 nor -1 may move it away from 1.
            c.setTheme(style.get(), 1);
            c.setTheme(style.get(), c.themes);
            c.setTheme(style.get(), -1);
            EXPECT_EQ(c.theme(style.get()), 1) << "themes the style lacks are ignored";
        }
    }

    Office2016Style office;
    EXPECT_EQ(office.accentColorIndex(), 2);
    const QColor blue = office.ribbonColors().accent;
    office.setAccentColorIndex(1);
    EXPECT_EQ(office.accentColorIndex(), 1);
    EXPECT_NE(office.ribbonColors().accent, blue);
    // An index outside the known accents leaves the earlier choice in place, as with themes.
    office.setAccentColorIndex(9);
    EXPECT_EQ(office.accentColorIndex(), 1);
}

TEST(RibbonStyles, ThemeOfTheApplicationStyleRecoloursTheRibbon)
{
    RibbonBar bar;
    bar.addPage(QStringLiteral("&PROJECT"));
    bar.show();
    // Created on the heap because setStyle() takes ownership. The local pointer remains usable
    // until another style is installed.
    auto* style = new Office2016Style();
    style->setTheme(Office2016Style::Colorful);
    QApplication::setStyle(style);
    // No events are processed in between, so the bar has to take on the new colours within the
    // setStyle() call itself.
    EXPECT_EQ(bar.palette().color(QPalette::Window), style->ribbonColors().page);

    // The style already in use: no setStyle follows to tell the widgets.
    style->setTheme(Office2016Style::Black);
    EXPECT_EQ(bar.palette().color(QPalette::Window), style->ribbonColors().page);
    EXPECT_EQ(bar.palette().color(QPalette::WindowText), style->ribbonColors().pageText);

    // This deletes the Office2016Style, so the style pointer must not be used below this line.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(bar.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window))
        << "without our style the ribbon takes the application's colours";
}
