#pragma once
// The application style of the ribbon layer and the colours the ribbon widgets take from it.

#include <QColor>
#include <QPalette>
#include <QProxyStyle>
#include <QVector>

class QWidget;

namespace Qtitan {

/// The base of the ribbon layer's styles: Qt's Fusion look for everything that is not
/// the ribbon, plus the ribbon's colours (tab row, pages, accent) that the ribbon
/// widgets read when they paint. Its subclasses differ only in those colours, chosen by
/// a theme index. The three flags are options a window may show and switch; our plain
/// look draws the same with either value.
class CommonStyle : public QProxyStyle {
    Q_OBJECT
public:
    CommonStyle();
    ~CommonStyle() override;

    void setAnimationEnabled(bool enabled = true);
    bool isAnimationEnabled() const { return animationEnabled_; }
    /// Dialogs keep the platform's look (true) or take the style's.
    void setDialogsIgnored(bool ignored);
    bool isDialogsIgnored() const { return dialogsIgnored_; }
    /// Scroll bars keep the platform's look (true) or take the style's.
    void setScrollBarsIgnored(bool ignored);
    bool isScrollBarsIgnored() const { return scrollBarsIgnored_; }

    /// What the ribbon widgets paint with.
    struct RibbonColors {
        QColor tabRow;      // behind the tabs, the system button and the quick-access bar
        QColor tabText;
        QColor page;        // the current page and its tab
        QColor pageText;
        QColor accent;      // system button and the backstage's menu column
        QColor accentText;
    };
    /// The current theme's colours; without themes, colours from the standard palette.
    virtual RibbonColors ribbonColors() const;
    /// The colours for a widget: its style's when that is one of ours, else drawn from
    /// the application's palette.
    static RibbonColors colorsFor(const QWidget* widget);
    /// A palette that sets only a surface and the text on it (window and button text),
    /// leaving every other role to the parent.
    static QPalette surfacePalette(const QColor& surface, const QColor& text);

protected:
    /// A style with themes: one set of colours per theme index, the first current.
    explicit CommonStyle(QVector<RibbonColors> themes);

    /// An index of a theme the style has; others are ignored.
    void setThemeIndex(int theme);
    int themeIndex() const { return themeIndex_; }
    /// Repaints the ribbon widgets when this style is the application's; a theme change
    /// on the style already in use reaches no widget otherwise.
    void refreshRibbonWidgets();

private:
    bool animationEnabled_ = true;
    bool dialogsIgnored_ = false;
    bool scrollBarsIgnored_ = false;
    QVector<RibbonColors> themes_;
    int themeIndex_ = 0;
};

}  // namespace Qtitan
