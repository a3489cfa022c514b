/*
 * Supplies ribbon widgets with one set of colours, taken from a theme list or, when that is empty,
 * derived from a palette. Widgets ask through colorsFor(), which goes to their style's
 * ribbonColors(). Changing the theme index stores it, then sends the ribbon widgets a style change
 * if this style is the application's.
 */
#include "platform/CommonStyle.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace Qtitan {

CommonStyle::CommonStyle() : CommonStyle(QVector<RibbonColors>()) {}

CommonStyle::CommonStyle(QVector<RibbonColors> themes)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), themes_(std::move(themes))
{
}

CommonStyle::~CommonStyle() = default;

void CommonStyle::setAnimationEnabled(bool enabled)
{
    animationEnabled_ = enabled;
}

void CommonStyle::setDialogsIgnored(bool ignored)
{
    dialogsIgnored_ = ignored;
}

void CommonStyle::setScrollBarsIgnored(bool ignored)
{
    scrollBarsIgnored_ = ignored;
}

namespace {

CommonStyle::RibbonColors colorsOfPalette(const QPalette& palette)
{
    // darker(106) divides the brightness by 1.06, so a window grey of 240 gives a tab row of about
    // 226.
    return CommonStyle::RibbonColors{palette.color(QPalette::Window).darker(106), palette.color(QPalette::WindowText),
                                     palette.color(QPalette::Window),             palette.color(QPalette::WindowText),
                                     palette.color(QPalette::Highlight),          palette.color(QPalette::HighlightedText)};
}

}  // namespace

CommonStyle::RibbonColors CommonStyle::ribbonColors() const
{
    // The index stays in range: it starts at 0 and setThemeIndex() admits only 0 to size - 1.
    return themes_.isEmpty() ? colorsOfPalette(standardPalette()) : themes_[themeIndex_];
}

CommonStyle::RibbonColors CommonStyle::colorsFor(const QWidget* widget)
{
    if (widget) {
        if (const auto* style = qobject_cast<const CommonStyle*>(widget->style()))
            return style->ribbonColors();
    }
    // The application's palette, not the widget's: ribbon widgets set their own palettes
    // from these colours.
    return colorsOfPalette(widget ? QApplication::palette(widget) : QApplication::palette());
}

QPalette CommonStyle::surfacePalette(const QColor& surface, const QColor& text)
{
    // Only roles set here override inherited ones; setColor() without a group covers active,
    // inactive and disabled alike.
    QPalette palette;
    palette.setColor(QPalette::Window, surface);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

void CommonStyle::setThemeIndex(int theme)
{
    if (theme < 0 || theme >= themes_.size())
        return;
    // Stored before the refresh, because widgets read the colours while handling the event it
    // sends.
    themeIndex_ = theme;
    refreshRibbonWidgets();
}

void CommonStyle::refreshRibbonWidgets()
{
    if (QApplication::style() != this)
        return;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        // The ribbon widgets derive their palettes from the colours on a style change.
        if (widget->inherits("Qtitan::RibbonBar") || widget->inherits("Qtitan::RibbonBackstageView")) {
            // sendEvent() delivers before it returns, so the event can live on the stack.
            QEvent change(QEvent::StyleChange);
            QCoreApplication::sendEvent(widget, &change);
        }
        widget->update();
    }
}

}  // namespace Qtitan
