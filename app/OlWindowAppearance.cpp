// The main window's look: styles by name, style options, the ribbon font, the help
// action and the quick-access bar's place.

#include "app/OlWindow.h"

#include "common/MessageBar.h"
#include "platform/AdobePhotoshopStyle.h"
#include "platform/CommonStyle.h"
#include "platform/Office2007Style.h"
#include "platform/Office2010Style.h"
#include "platform/Office2013Style.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonSystemButton.h"
#include "platform/Windows7ScenicStyle.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>

namespace {

// Looks up a style by name in a table, installs it for the whole application and brings the option
// entries into line with it. A table row gives a kit and a theme; the style object is built from
// them, or the current one is reused when its class fits. The slots for animation, dialogs and
// scroll bars write straight to the application's style and do nothing when it is not a Qtitan
// one. The remaining slots act on the ribbon bar: its font, frame theme, minimized state, title
// groups and quick-access position.
enum class Kit { Office2016, Fusion, Photoshop, Office2007, Windows7Scenic, Office2010, Office2013 };

// The name is compared exactly, case included, with the requested style, and styleChanged takes
// that request from an entry's object name. A new row therefore needs an entry whose object name
// is the same.
struct StyleChoice {
    const char* name;
    Kit kit;
    int theme;          // -1: the style has no themes
    bool followStyle;   // the system button as the style draws it, else text only
};

// Theme numbers go unchanged to the setTheme of the row's own kit, so they mean nothing across
// kits: 1 is the gray Photoshop theme but the black Office 2007 one.
const StyleChoice kStyles[] = {
    {"Default", Kit::Office2016, 1, false},
    {"Fusion", Kit::Fusion, -1, false},
    {"AdobePhotoshopLightGray", Kit::Photoshop, 0, false},
    {"AdobePhotoshopGray", Kit::Photoshop, 1, false},
    {"AdobePhotoshopDarkGray", Kit::Photoshop, 2, false},
    {"AdobePhotoshopBlack", Kit::Photoshop, 3, false},
    {"Office2007Blue", Kit::Office2007, 0, true},
    {"Office2007Black", Kit::Office2007, 1, true},
    {"Office2007Silver", Kit::Office2007, 2, true},
    {"Office2007Aqua", Kit::Office2007, 3, true},
    {"Windows7Scenic", Kit::Windows7Scenic, -1, true},
    {"Office2010Black", Kit::Office2010, 0, false},
    {"Office2010Blue", Kit::Office2010, 1, false},
    {"Office2010Silver", Kit::Office2010, 2, false},
    {"Office2013White", Kit::Office2013, 0, false},
    {"Office2013Gray", Kit::Office2013, 1, false},
    {"Office2013Dark", Kit::Office2013, 2, false},
    {"Office2016Colorful", Kit::Office2016, 0, false},
    {"Office2016White", Kit::Office2016, 1, false},
    {"Office2016DarkGray", Kit::Office2016, 2, false},
    {"Office2016Black", Kit::Office2016, 3, false},
};

// Returns null for a name that is not in the table; setCustomStyle then leaves the application's
// style alone.
const StyleChoice* findStyle(const QString& name)
{
    for (const StyleChoice& choice : kStyles)
        if (name == QLatin1String(choice.name))
            return &choice;
    return nullptr;
}

// The application's style when it already is of that class, else a new one.
template <class Style>
Style* currentOrNew()
{
    // Going from Office2010Black to Office2010Blue finds an Office2010Style in place and keeps
    // that object; coming from Fusion the cast gives null and a new one is made.
    auto* style = qobject_cast<Style*>(QApplication::style());
    return style ? style : new Style;
}

// Suits only the kits that have themes, because it needs the style's theme() and setTheme(). The
// cast to int lets one template compare the theme types of different style classes with the
// table's number.
template <class Style>
Style* themed(int theme)
{
    Style* style = currentOrNew<Style>();
    if (int(style->theme()) != theme)
        style->setTheme(theme);
    return style;
}

// The result may be the style already in force or a new one that nobody owns yet, so the caller
// must pass it to QApplication::setStyle. Fusion gives null because it is not a Qtitan class;
// setCustomStyle handles it before coming here.
Qtitan::CommonStyle* makeStyle(const StyleChoice& choice)
{
    switch (choice.kit) {
    case Kit::Office2016: {
        auto* style = themed<Qtitan::Office2016Style>(choice.theme);
        if (QLatin1String(choice.name) == QLatin1String("Default"))
            style->setAccentColorIndex(2);
        return style;
    }
    case Kit::Photoshop:
        return themed<Qtitan::AdobePhotoshopStyle>(choice.theme);
    case Kit::Office2007:
        return themed<Qtitan::Office2007Style>(choice.theme);
    case Kit::Windows7Scenic:
        return currentOrNew<Qtitan::Windows7ScenicStyle>();
    case Kit::Office2010:
        return themed<Qtitan::Office2010Style>(choice.theme);
    case Kit::Office2013:
        return themed<Qtitan::Office2013Style>(choice.theme);
    case Kit::Fusion:
        break;
    }
    return nullptr;
}

// Null while a plain Qt style such as Fusion is in force, so callers have to test the result.
Qtitan::CommonStyle* ribbonStyle()
{
    return qobject_cast<Qtitan::CommonStyle*>(QApplication::style());
}

// The guarded entry members convert to a plain pointer here, which is null when the entry was not
// supplied or has been destroyed.
void setChecked(QAction* entry, bool checked)
{
    if (entry)
        entry->setChecked(checked);
}

}  // namespace

// Both position actions run the same toggling slot. That works because
// showQuickAccessCustomizeMenu offers just the one that fits the bar's present place.
void OlWindow::createQuickAccessAndHelpActions()
{
    showBelowAction_ = new QAction(tr("Show Below the tab"), this);
    showAboveAction_ = new QAction(tr("Show Above the tab"), this);
    connect(showBelowAction_, &QAction::triggered, this, &OlWindow::switchQuickAccessBarPosition);
    connect(showAboveAction_, &QAction::triggered, this, &OlWindow::switchQuickAccessBarPosition);

    helpAction_ = ribbonBar()->addAction(QIcon(QStringLiteral(":/res/about.png")), tr("Help"),
                                         Qt::ToolButtonIconOnly);
    helpAction_->setObjectName(QStringLiteral("actionAbout"));
    helpAction_->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(helpAction_, &QAction::triggered, this, &OlWindow::openHelp);
    if (messageBar_)
        messageBar_->setLabelToolTip(helpAction_, this);
}

// The entries are held by guarded pointers, so one that its owner deletes later reads as null and
// is skipped. Nothing is refreshed here; the entries are brought up to date on the next style
// change.
void OlWindow::setAppearanceEntries(const AppearanceEntries& entries)
{
    styleEntries_ = entries.styles;
    animationEntry_ = entries.animation;
    nativeDialogsEntry_ = entries.nativeDialogs;
    nativeScrollBarsEntry_ = entries.nativeScrollBars;
    fontSmallerEntry_ = entries.fontSmaller;
    fontNormalEntry_ = entries.fontNormal;
    fontLargerEntry_ = entries.fontLarger;
    fontLargestEntry_ = entries.fontLargest;
}

void OlWindow::setCustomStyle(const QString& styleName)
{
    Qtitan::RibbonSystemButton* systemButton = ribbonBar()->systemButton();
    if (systemButton)
        systemButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (styleName == styleName_)
        return;

    if (const StyleChoice* choice = findStyle(styleName)) {
        if (choice->kit == Kit::Fusion) {
            // Qt's own style factory builds this one. Afterwards ribbonStyle() gives null, so the
            // flag below is not set and the option entries end up unchecked and disabled.
            QApplication::setStyle(QStringLiteral("fusion"));
        } else {
            Qtitan::CommonStyle* style = makeStyle(*choice);
            // Just the Office 2007 and Windows 7 Scenic rows ask for this; the others keep the
            // text-only button set at the top.
            if (systemButton && choice->followStyle)
                systemButton->setToolButtonStyle(Qt::ToolButtonFollowStyle);
            // QApplication takes ownership of the style, so it must not be deleted here.
            QApplication::setStyle(style);
        }
    }

    // Recorded before the entries are checked: if checking one leads back here through
    // styleChanged, the names already match and that call returns early.
    styleName_ = styleName;
    setChecked(fontNormalEntry_, true);
    if (styleEntries_) {
        for (QAction* entry : styleEntries_->actions())
            if (entry->objectName() == styleName)
                entry->setChecked(true);
    }
    // Before the entries are brought up to date, so that they show the flag in force.
    if (Qtitan::CommonStyle* style = ribbonStyle())
        style->setDialogsIgnored(true);
    updateOptionEntries();
}

void OlWindow::updateOptionEntries()
{
    Qtitan::CommonStyle* style = ribbonStyle();
    // An object of exactly the base class CommonStyle does not count as themed; only classes
    // derived from it do.
    const bool themedStyle =
        style && style->metaObject() != &Qtitan::CommonStyle::staticMetaObject;
    // Each flag tests themedStyle first, which also keeps a null style from being dereferenced.
    const struct {
        QAction* entry;
        bool flag;
    } entries[] = {
        {animationEntry_, themedStyle && style->isAnimationEnabled()},
        {nativeDialogsEntry_, themedStyle && style->isDialogsIgnored()},
        {nativeScrollBarsEntry_, themedStyle && style->isScrollBarsIgnored()},
    };
    for (const auto& option : entries) {
        if (!option.entry)
            continue;
        option.entry->setChecked(option.flag);
        option.entry->setEnabled(themedStyle);
    }
}

void OlWindow::styleChanged(QAction* styleEntry)
{
    if (styleEntry)
        setCustomStyle(styleEntry->objectName());
}

void OlWindow::setAnimation(bool enabled)
{
    if (Qtitan::CommonStyle* style = ribbonStyle())
        style->setAnimationEnabled(enabled);
}

// The style stores this as "ignored", with the same sense as the entry: native means true.
// updateOptionEntries reads the same flag back, so neither side inverts it.
void OlWindow::setNativeDialogs(bool native)
{
    if (Qtitan::CommonStyle* style = ribbonStyle())
        style->setDialogsIgnored(native);
}

void OlWindow::setNativeScrollBars(bool native)
{
    if (Qtitan::CommonStyle* style = ribbonStyle())
        style->setScrollBarsIgnored(native);
}

// Sizes are counted from the fixed base of 9, not from the present font, so choosing an entry
// twice does not add up: smaller gives 8, larger 10, largest 11. The normal entry, null and
// unknown entries give 9.
void OlWindow::optionsFont(QAction* fontEntry)
{
    int size = ribbonFontBaseSize;
    // The null test comes first because a null argument would otherwise equal an entry that was
    // never set and shrink the font to 8.
    if (fontEntry && fontEntry == fontSmallerEntry_)
        size -= 1;
    else if (fontEntry && fontEntry == fontLargerEntry_)
        size += 1;
    else if (fontEntry && fontEntry == fontLargestEntry_)
        size += 2;
    // Working on a copy of the present font keeps its family and weight; only the size changes.
    QFont font = ribbonBar()->font();
    font.setPointSize(size);
    ribbonBar()->setFont(font);
}

void OlWindow::initializeRibbon()
{
    if (!ribbonBar()->isFrameThemeEnabled())
        ribbonBar()->setFrameThemeEnabled(true);
}

// Toggles the ribbon's minimized state; the window's own size is not touched.
void OlWindow::maximizeToggle()
{
    ribbonBar()->setMinimized(!ribbonBar()->isMinimized());
}

void OlWindow::setTitleGroupsVisible(bool visible)
{
    ribbonBar()->setTitleGroupsVisible(visible);
}

// Any position other than the top one, not only the bottom one, leads back to the top.
void OlWindow::switchQuickAccessBarPosition()
{
    Qtitan::RibbonBar* bar = ribbonBar();
    bar->setQuickAccessBarPosition(bar->quickAccessBarPosition() == Qtitan::RibbonBar::QATopPosition
                                       ? Qtitan::RibbonBar::QABottomPosition
                                       : Qtitan::RibbonBar::QATopPosition);
}

// Adds to the caller's menu without clearing it. The window keeps ownership of the action, so the
// menu can be discarded and the action offered again.
void OlWindow::showQuickAccessCustomizeMenu(QMenu* menu)
{
    if (!menu)
        return;
    menu->addSection(tr("Common Customization"));
    menu->addAction(ribbonBar()->quickAccessBarPosition() == Qtitan::RibbonBar::QATopPosition
                        ? showBelowAction_
                        : showAboveAction_);
    menu->addSeparator();
}
