/*
 * Stacks a quick access bar, a row of tabs and the page area, and keeps tabs and pages in step.
 * entries_ pairs each page with its tab in tab order, and current_ is an index into it, or -1 when
 * there is no page. Tab clicks, new pages and destroyed pages all work on these two, and
 * currentPageIndexChanged goes out after they are up to date. A tab follows its page's default
 * action by itself, while applyColors hands palettes to the children at construction and after a
 * style change.
 */
#include "platform/RibbonBar.h"

#include "platform/ActionButtons.h"
#include "platform/CommonStyle.h"
#include "platform/RibbonPage.h"
#include "platform/RibbonQuickAccessBar.h"
#include "platform/RibbonSystemButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Qtitan {

namespace {

constexpr int kTabPadding = 12;  // pixels left and right of a tab's text
constexpr double kContextFontScale = 0.85;

/// What QAction::toolTip() makes of the text when no tool tip was set.
QString strippedText(QString text)
{
    text.remove(QStringLiteral("..."));
    // After a removal the index steps past the character that slid into place, so a doubled '&'
    // leaves one: "R&&D" gives "R&D", and "&Home" gives "Home".
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    }
    return text.trimmed();
}

/// The tab of one page: its title, and in the page's context colour a band above it
/// with the context title. Follows the page's default action (text, tool tip, enabled,
/// visible).
class RibbonTab : public QAbstractButton {
public:
    RibbonTab(RibbonPage* page, QWidget* parent) : QAbstractButton(parent), page_(page)
    {
        setObjectName(QStringLiteral("ribbonTab"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        connect(page->defaultAction(), &QAction::changed, this, &RibbonTab::follow);
        // The context colour and title are read afresh when measuring and painting, so nothing is
        // copied here.
        connect(page, &RibbonPage::contextChanged, this, [this] {
            updateGeometry();
            update();
        });
        // changed() reports later changes only; the state the action has now must be fetched once.
        follow();
    }

    void setSelected(bool selected)
    {
        if (selected == selected_)
            return;
        selected_ = selected;
        update();
    }

    QSize sizeHint() const override
    {
        // The wider of the two texts decides: a title of 40 pixels under a context title of 70
        // makes a tab 70 + 24 = 94 wide. The '&' is left out because it is not drawn.
        const int width = qMax(fontMetrics().horizontalAdvance(strippedText(text())),
                               QFontMetrics(contextFont()).horizontalAdvance(contextTitle()));
        return QSize(width + 2 * kTabPadding, bandHeight() + tabHeight());
    }
    // Keeps the layout from squeezing a tab below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CommonStyle::RibbonColors colors = CommonStyle::colorsFor(this);
        const QColor context = page_ ? RibbonPage::contextColorValue(page_->contextColor()) : QColor();
        QPainter painter(this);
        const QRect band(0, 0, width(), bandHeight());
        // bottom() is the last row inside the band: a band 16 high covers rows 0 to 15 and the tab
        // starts at 16.
        const QRect tab(0, band.bottom() + 1, width(), height() - band.height());
        if (context.isValid()) {
            painter.fillRect(band, context);
            painter.setFont(contextFont());
            // Lightness runs from 0 to 255; black text goes on light context colours, white on the
            // others.
            painter.setPen(context.lightness() > 150 ? Qt::black : Qt::white);
            const QString title = painter.fontMetrics().elidedText(contextTitle(), Qt::ElideRight, width() - 4);
            painter.drawText(band.adjusted(2, 0, -2, 0), Qt::AlignCenter, title);
        }
        // Selection wins over the context tint, and the tint over the hover colour. If none
        // applies the colour stays invalid, nothing is filled and the bar's tab row shows through.
        QColor fill;
        if (selected_)
            fill = colors.page;
        else if (context.isValid())
            fill = QColor(context.red(), context.green(), context.blue(), 60);
        else if (underMouse() && isEnabled())
            fill = colors.tabRow.lightness() > 128 ? colors.tabRow.darker(108) : colors.tabRow.lighter(125);
        if (fill.isValid())
            painter.fillRect(tab, fill);
        if (selected_) {
            // Left, top and right edges only; the open bottom lets the tab run into the page.
            painter.setPen(colors.page.darker(125));
            painter.drawLine(tab.topLeft(), tab.bottomLeft());
            painter.drawLine(tab.topLeft(), tab.topRight());
            painter.drawLine(tab.topRight(), tab.bottomRight());
        }
        // Painted after the fill and the border, so the strip lies over both.
        if (context.isValid())
            painter.fillRect(QRect(tab.left(), tab.top(), tab.width(), 3), context);
        QColor text = selected_ ? colors.pageText : colors.tabText;
        if (!isEnabled())
            text.setAlpha(110);
        // Drawing the band may have left the painter with the small context font.
        painter.setFont(font());
        painter.setPen(text);
        // Qualified because the local colour named text hides the method.
        painter.drawText(tab, Qt::AlignCenter | Qt::TextShowMnemonic, QAbstractButton::text());
    }

private:
    void follow()
    {
        if (!page_)
            return;
        const QAction* action = page_->defaultAction();
        setText(action->text());
        const QString tip = action->toolTip();
        // Without a tool tip of its own the action returns its stripped text, which would only
        // repeat the tab: "&Home" with the tip "Home" shows none.
        setToolTip(tip == strippedText(action->text()) ? QString() : tip);
        setEnabled(action->isEnabled());
        setVisible(action->isVisible());
        updateGeometry();
    }

    QFont contextFont() const
    {
        QFont small = font();
        // A font sized in pixels has a point size of -1, so the unit in use is the one scaled: 10
        // points become 8.5, 12 pixels become 10. The qMax keeps a tiny font at a size Qt accepts.
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() * kContextFontScale);
        else
            small.setPixelSize(qMax(1, int(small.pixelSize() * kContextFontScale)));
        return small;
    }
    QString contextTitle() const
    {
        return page_ && page_->contextColor() != ContextColorNone ? page_->contextTitle() : QString();
    }
    // Kept on every tab, so that a context colour coming or going moves nothing.
    int bandHeight() const { return QFontMetrics(contextFont()).height() + 2; }
    int tabHeight() const { return fontMetrics().height() + 10; }

    QPointer<RibbonPage> page_;
    bool selected_ = false;
};

}  // namespace

RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ribbonBar"));
    // The height follows the size hint, so a minimized bar gives its room to the widgets below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    quickAccessBar_ = new RibbonQuickAccessBar(this);
    layout_->addWidget(quickAccessBar_, 0, Qt::AlignLeft);

    tabRow_ = new QHBoxLayout();
    tabRow_->setContentsMargins(4, 0, 4, 0);
    tabRow_->setSpacing(2);
    tabs_ = new QHBoxLayout();
    tabs_->setContentsMargins(0, 0, 0, 0);
    tabs_->setSpacing(2);
    tabRow_->addLayout(tabs_);
    // The stretch keeps the tabs at the left and pushes the action buttons to the right end.
    tabRow_->addStretch(1);
    actions_ = new QHBoxLayout();
    actions_->setContentsMargins(0, 0, 0, 2);
    actions_->setSpacing(1);
    actionButtons_ = std::make_unique<ActionButtons>(this, actions_);
    tabRow_->addLayout(actions_);
    layout_->addLayout(tabRow_);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("ribbonPages"));
    stack_->setAutoFillBackground(true);
    layout_->addWidget(stack_);

    // Needs the quick access bar and the action buttons, so it comes after both are made.
    applyColors();
}

RibbonBar::~RibbonBar()
{
    // The pages' destroyed() must not come back to a bar half gone.
    for (const Entry& entry : qAsConst(entries_))
        disconnect(entry.page, nullptr, this, nullptr);
}

RibbonPage* RibbonBar::addPage(const QString& title)
{
    auto* page = new RibbonPage(title, stack_);
    // A page added later takes over the setting that setTitleGroupsVisible stored.
    page->setGroupTitlesVisible(titleGroupsVisible_);
    stack_->addWidget(page);
    auto* tab = new RibbonTab(page, this);
    tab->installEventFilter(this);
    tabs_->addWidget(tab, 0, Qt::AlignBottom);
    // The lambda holds the page, not its index, because indexes shift when an earlier page goes.
    connect(tab, &QAbstractButton::clicked, this, [this, page] { setCurrentPageIndex(pageIndex(page)); });
    connect(page, &QObject::destroyed, this, &RibbonBar::forgetPage);
    // The page is stored a second time as a plain QObject pointer, which forgetPage compares. The
    // entry must be in the list before setCurrentPageIndex checks its range.
    entries_.append(Entry{page, page, tab});
    // True for the first page and again for the first one after clearPages; later pages leave the
    // current one alone.
    if (current_ < 0)
        setCurrentPageIndex(0);
    return page;
}

RibbonPage* RibbonBar::page(int index) const
{
    return index >= 0 && index < entries_.size() ? entries_[index].page : nullptr;
}

int RibbonBar::pageIndex(RibbonPage* page) const
{
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].page == page)
            return i;
    }
    return -1;
}

void RibbonBar::clearPages()
{
    // The list is copied and emptied first, so whatever runs during the deletions finds a bar
    // without pages and no dangling pointers.
    const QList<Entry> entries = entries_;
    entries_.clear();
    const bool hadCurrent = current_ >= 0;
    current_ = -1;
    for (const Entry& entry : entries) {
        // Cuts off forgetPage, which would otherwise pick a new current page and emit for each
        // deletion; one signal at the end replaces them.
        disconnect(entry.page, nullptr, this, nullptr);
        delete entry.tab;
        delete entry.page;
    }
    if (hadCurrent)
        emit currentPageIndexChanged(-1);
}

// Runs from destroyed(), when only the QObject part of the page is left, so the pointer is
// compared and never used as a RibbonPage.
void RibbonBar::forgetPage(QObject* page)
{
    int index = -1;
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].object == page)
            index = i;
    }
    if (index < 0)
        return;
    delete entries_.takeAt(index).tab;
    if (index > current_)
        return;
    // The same page stays current under a lower number: with page 2 current and page 0 gone,
    // current_ becomes 1. Its tab is already marked, so only the signal is needed.
    if (index < current_) {
        --current_;
        emit currentPageIndexChanged(current_);
        return;
    }
    // The current page went: its neighbour takes over.
    current_ = -1;
    // current_ had to become -1 because setCurrentPageIndex ignores an unchanged index. If page 1
    // of three goes, the next page now has index 1 and takes over; if the last goes, qMin picks
    // the one before it.
    if (entries_.isEmpty())
        emit currentPageIndexChanged(-1);
    else
        setCurrentPageIndex(qMin(index, entries_.size() - 1));
}

void RibbonBar::setCurrentPageIndex(int index)
{
    if (index < 0 || index >= entries_.size() || index == current_)
        return;
    // Index, stack and tabs change before the signal, so a slot sees them agree.
    current_ = index;
    stack_->setCurrentWidget(entries_[index].page);
    syncTabs();
    emit currentPageIndexChanged(index);
}

void RibbonBar::syncTabs()
{
    // The cast holds because addPage, which fills entries_, stores a RibbonTab there.
    for (int i = 0; i < entries_.size(); ++i)
        static_cast<RibbonTab*>(entries_[i].tab)->setSelected(i == current_);
}

QAction* RibbonBar::addSystemButton(const QIcon& icon, const QString& text)
{
    // The button is made once, at the left end of the tab row. A later call changes the icon and
    // text of its action and adds no second button.
    if (!systemButton_) {
        systemButton_ = new RibbonSystemButton(this);
        systemButton_->setDefaultAction(new QAction(icon, text, this));
        tabRow_->insertWidget(0, systemButton_, 0, Qt::AlignBottom);
        applyColors();
    }
    QAction* action = systemButton_->defaultAction();
    action->setIcon(icon);
    action->setText(text);
    return action;
}

RibbonSystemButton* RibbonBar::systemButton() const
{
    return systemButton_;
}

void RibbonBar::setMinimizationEnabled(bool enabled)
{
    // Governs only the double click on a tab; setMinimized works either way, and a minimized bar
    // stays so when this is turned off.
    minimizationEnabled_ = enabled;
}

void RibbonBar::setMinimized(bool minimized)
{
    if (minimized == minimized_)
        return;
    minimized_ = minimized;
    // Only the page area goes. The tabs remain, and a click on one still changes the current page
    // in the hidden stack.
    stack_->setVisible(!minimized);
    updateGeometry();
    emit minimizationChanged(minimized);
}

void RibbonBar::setFrameThemeEnabled(bool enabled)
{
    frameTheme_ = enabled;
}

void RibbonBar::setTitleGroupsVisible(bool visible)
{
    titleGroupsVisible_ = visible;
    for (const Entry& entry : qAsConst(entries_))
        entry.page->setGroupTitlesVisible(visible);
}

void RibbonBar::updateLayout()
{
    for (const Entry& entry : qAsConst(entries_)) {
        entry.tab->updateGeometry();
        entry.tab->update();
        entry.page->updateGeometry();
    }
    // Drops the sizes the layout has cached, so the next pass measures tabs and pages again.
    layout_->invalidate();
    updateGeometry();
    update();
}

QAction* RibbonBar::addAction(const QIcon& icon, const QString& text, Qt::ToolButtonStyle style)
{
    auto* action = new QAction(icon, text, this);
    // QWidget::addAction has no parameter for the style, so it travels in this member. The event
    // reaches actionEvent before the call returns, and the reset gives actions added in other ways
    // an icon only.
    nextActionStyle_ = style;
    QWidget::addAction(action);
    nextActionStyle_ = Qt::ToolButtonIconOnly;
    return action;
}

void RibbonBar::setQuickAccessBarPosition(QuickAccessBarPosition position)
{
    if (position == quickAccessPosition_ || (position != QATopPosition && position != QABottomPosition))
        return;
    quickAccessPosition_ = position;
    // Takes the bar out of the layout without deleting it. It goes back in at index 0, above the
    // tabs, or at the end, below the pages.
    layout_->removeWidget(quickAccessBar_);
    if (position == QATopPosition)
        layout_->insertWidget(0, quickAccessBar_, 0, Qt::AlignLeft);
    else
        layout_->addWidget(quickAccessBar_, 0, Qt::AlignLeft);
}

void RibbonBar::actionEvent(QActionEvent* event)
{
    if (actionButtons_->follow(event, nextActionStyle_, Qt::AlignBottom))
        applyColors();
    QWidget::actionEvent(event);
}

void RibbonBar::changeEvent(QEvent* event)
{
    // applyColors sets palettes, which brings a palette change and not another style change.
    if (event->type() == QEvent::StyleChange)
        applyColors();
    QWidget::changeEvent(event);
}

bool RibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    // addPage installs this filter on each tab. The first click of the pair has already made the
    // tab's page current, and the event is passed on to the tab afterwards.
    if (event->type() == QEvent::MouseButtonDblClick && minimizationEnabled_) {
        for (const Entry& entry : qAsConst(entries_)) {
            if (entry.tab == watched) {
                setMinimized(!minimized_);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), CommonStyle::colorsFor(this).tabRow);
}

void RibbonBar::applyColors()
{
    const CommonStyle::RibbonColors colors = CommonStyle::colorsFor(this);
    // Pages and their groups: the page colours, with inputs to match on dark pages.
    QPalette pages = CommonStyle::surfacePalette(colors.page, colors.pageText);
    // A page of #444444 has lightness 68, so Button becomes about 82, Base about 92 and
    // AlternateBase about 102, each a step lighter than the page. Light pages keep what
    // surfacePalette gave.
    if (colors.page.lightness() < 128) {
        pages.setColor(QPalette::Button, colors.page.lighter(120));
        pages.setColor(QPalette::Base, colors.page.lighter(135));
        pages.setColor(QPalette::AlternateBase, colors.page.lighter(150));
        pages.setColor(QPalette::Text, colors.pageText);
    }
    // Set on the bar, the palette passes down to the stack and its pages.
    setPalette(pages);
    // What stands on the tab row takes the tab row's text colour.
    const QPalette row = CommonStyle::surfacePalette(colors.tabRow, colors.tabText);
    quickAccessBar_->setPalette(row);
    actionButtons_->setPalette(row);
    update();
}

}  // namespace Qtitan
