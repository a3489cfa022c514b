/*
 * Lays a menu column and a stack of pages over the host window and keeps them in place while open.
 * An action added to the view arrives in actionEvent, which builds its widget in entries_;
 * arrangeMenu then lays the column out in the order of actions(). Showing and hiding both run
 * through setVisible, which announces the change, moves the view into its window and lets watch
 * install or remove the event filters. While open, those filters refit the view after a resize and
 * close it on a click outside.
 */
#include "platform/RibbonBackstageView.h"

#include "platform/CommonStyle.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Qtitan {

namespace {

constexpr int kEntryMargin = 12;  // pixels left of the icon and right of the text
constexpr int kEntryGap = 8;      // pixels between icon and text
constexpr int kMenuMinimumWidth = 150;

/// An entry of the menu column: icon and text from the left, in the accent colours.
class BackstageEntry : public QToolButton {
public:
    explicit BackstageEntry(QWidget* parent) : QToolButton(parent)
    {
        setAutoRaise(true);
        // An entry takes no focus, so a click on the menu leaves Esc going where it went before.
        setFocusPolicy(Qt::NoFocus);
        setIconSize(QSize(20, 20));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QString shown = text();  // without the mnemonic's '&'
        // A 20 pixel icon with a 60 pixel text gives 24 + 20 + 8 + 60 = 112; the back button, with
        // a 28 pixel icon and no text, gives 52.
        int width = 2 * kEntryMargin + iconSize().width();
        if (!shown.isEmpty())
            width += kEntryGap + fontMetrics().horizontalAdvance(shown);
        return QSize(width, qMax(iconSize().height(), fontMetrics().height()) + 14);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const CommonStyle::RibbonColors colors = CommonStyle::colorsFor(this);
        QPainter painter(this);
        // An idle or disabled entry fills nothing, so the accent background of menu_ shows
        // through.
        if (isEnabled() && isDown())
            painter.fillRect(rect(), colors.accent.darker(120));
        else if (isEnabled() && underMouse())
            painter.fillRect(rect(), colors.accent.lighter(120));
        const QRect iconRect(kEntryMargin, (height() - iconSize().height()) / 2, iconSize().width(),
                             iconSize().height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        QColor textColor = colors.accentText;
        if (!isEnabled())
            textColor.setAlpha(120);
        painter.setPen(textColor);
        // right() is the last pixel inside the rectangle, hence the + 1: an icon of 20 covers 12
        // to 31 and the text starts at 40.
        const QRect textRect(iconRect.right() + 1 + kEntryGap, 0, width() - iconRect.right() - kEntryGap - kEntryMargin,
                             height());
        // The action's own text: the button's has lost its mnemonic.
        const QString label = defaultAction() ? defaultAction()->text() : text();
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, label);
    }
};

/// A left-pointing arrow in a circle, drawn in the given colour.
QIcon backIcon(const QColor& color)
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.5));
    painter.drawEllipse(QRectF(3, 3, 34, 34));
    painter.drawLine(QPointF(11, 20), QPointF(29, 20));
    painter.drawLine(QPointF(11, 20), QPointF(18, 13));
    painter.drawLine(QPointF(11, 20), QPointF(18, 27));
    return QIcon(pixmap);
}

// An unset property reads as 0 and means the top. Only the one bit is tested, so a stored int that
// combines Qt::AlignBottom with a horizontal flag still counts as bottom.
bool standsAtBottom(const QAction* action)
{
    return action->property("alignment").toInt() & Qt::AlignBottom;
}

}  // namespace

// home_ keeps the widget the view was made under, because setVisible may give the view another
// parent later.
RibbonBackstageView::RibbonBackstageView(QWidget* parent) : QWidget(parent), home_(parent)
{
    setObjectName(QStringLiteral("ribbonBackstageView"));
    // Closed until opened, also when its parent shows.
    QWidget::setVisible(false);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menu_ = new QWidget(this);
    menu_->setObjectName(QStringLiteral("ribbonBackstageMenu"));
    menu_->setAutoFillBackground(true);
    menu_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    menu_->setMinimumWidth(kMenuMinimumWidth);
    menuLayout_ = new QVBoxLayout(menu_);
    menuLayout_->setContentsMargins(0, 8, 0, 8);
    menuLayout_->setSpacing(0);
    back_ = new BackstageEntry(menu_);
    back_->setObjectName(QStringLiteral("ribbonBackstageBack"));
    back_->setIconSize(QSize(28, 28));
    connect(back_, &QToolButton::clicked, this, &QWidget::close);
    layout->addWidget(menu_);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("ribbonBackstagePages"));
    layout->addWidget(pages_, 1);

    // Between them these two use the menu, its layout and the back button, so they run once all of
    // those exist.
    applyColors();
    arrangeMenu();
}

RibbonBackstageView::~RibbonBackstageView()
{
    // Takes the filters off while the members that eventFilter reads are still there.
    watch(false);
}

void RibbonBackstageView::addPage(QWidget* page)
{
    if (!page)
        return;
    pages_->addWidget(page);
}

void RibbonBackstageView::setActivePage(QWidget* page)
{
    // Null changes nothing either. Membership is asked first, as setCurrentWidget prints a warning
    // for a widget it does not hold.
    if (page && pages_->indexOf(page) >= 0)
        pages_->setCurrentWidget(page);
}

QWidget* RibbonBackstageView::activePage() const
{
    return pages_->currentWidget();
}

QAction* RibbonBackstageView::addAction(const QIcon& icon, const QString& text)
{
    auto* action = new QAction(icon, text, this);
    // The base class sends ActionAdded at once, so the entry exists when this returns. A property
    // set on the returned action afterwards is picked up by eventFilter.
    QWidget::addAction(action);
    return action;
}

QAction* RibbonBackstageView::addSeparator()
{
    auto* action = new QAction(this);
    // Must come before the action is added: actionEvent decides between a line and a button at
    // that moment.
    action->setSeparator(true);
    QWidget::addAction(action);
    return action;
}

void RibbonBackstageView::setClosePrevented(bool prevented)
{
    closePrevented_ = prevented;
}

QWidget* RibbonBackstageView::hostWindow() const
{
    // home_ turns null when its widget is deleted, and the callers then go without a host.
    return home_ ? home_->window() : nullptr;
}

void RibbonBackstageView::open()
{
    // isHidden() tells whether the view itself was closed; a view opened in a window not yet on
    // screen counts as open.
    if (!isHidden()) {
        raise();
        return;
    }
    show();
}

void RibbonBackstageView::setVisible(bool visible)
{
    // show(), hide() and close() all arrive here. The isHidden() tests make a repeated call emit
    // nothing.
    if (visible && isHidden()) {
        emit aboutToShow();
        QWidget* host = hostWindow();
        // cover() and raise() work within one parent, so the view has to be the window's own child
        // before either is called.
        if (host && host != this && parentWidget() != host)
            setParent(host);
        watch(true);
        cover();
        QWidget::setVisible(true);
        raise();
        // Focus already inside the view, in a field of the page say, is left there; otherwise the
        // view takes it so that Esc reaches keyPressEvent.
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!visible && !isHidden()) {
        // Emitted while the view still shows. The filters go before the hiding, so nothing is
        // watched for a closed view.
        emit aboutToHide();
        watch(false);
    }
    QWidget::setVisible(visible);
}

void RibbonBackstageView::cover()
{
    QWidget* host = parentWidget();
    // Until setVisible has moved the view into its window, its geometry stays as it is.
    if (!host || host != hostWindow())
        return;
    QRect area = host->rect();
    // The status bar stays in view: it shows the help of what is under the pointer.
    if (auto* window = qobject_cast<QMainWindow*>(host)) {
        // QMainWindow::statusBar() would create a bar where there is none, so an existing one is
        // looked up. With its top at 578 in a window 600 high, the view ends at pixel row 577.
        auto* status = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (status && !status->isHidden())
            area.setBottom(status->geometry().top() - 1);
    }
    setGeometry(area);
}

void RibbonBackstageView::watch(bool on)
{
    // The old filter goes first, since the host may be another window than at the last call; the
    // pointer is null if that window was deleted.
    if (watchedHost_) {
        watchedHost_->removeEventFilter(this);
        watchedHost_ = nullptr;
    }
    // qApp is null once the application object is gone, which a late destructor can meet.
    if (qApp)
        qApp->removeEventFilter(this);
    if (!on)
        return;
    watchedHost_ = hostWindow();
    if (watchedHost_ && watchedHost_ != this)
        watchedHost_->installEventFilter(this);
    // Clicks anywhere, to close on one outside the view.
    if (qApp)
        qApp->installEventFilter(this);
}

// Serves the application, the host window and the entries' actions, so the cases check what was
// watched. Nothing is swallowed: a click that closes the view still reaches its target. A host
// event comes twice, through the application's filter and the host's own, which is harmless as
// cover() and raise() give the same result again.
bool RibbonBackstageView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    // Arrives for changes inside a window of unchanged size, such as a status bar shown or hidden.
    case QEvent::LayoutRequest:
        if (watched == watchedHost_)
            cover();
        break;
    case QEvent::ChildAdded:
        // A widget added to the window later would lie on top of the view.
        if (watched == watchedHost_ && !isHidden())
            raise();
        break;
    case QEvent::MouseButtonPress:
        // A press also passes through the native window object, which is no widget. Dialogs and
        // popups have a window() of their own, so clicks in them leave the view open.
        if (!closePrevented_ && !isHidden() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget != this && widget->window() == window() && !isAncestorOf(widget))
                close();
        }
        break;
    // An alignment set after the action was added moves its entry. The filter on the action is
    // independent of watch(), so this works in a closed view too.
    case QEvent::DynamicPropertyChange:
        if (entries_.contains(qobject_cast<QAction*>(watched)))
            arrangeMenu();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonBackstageView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!isHidden())
            close();
        // Accepted even if a filter kept the view open, so Esc does not travel on to the window.
        // closePrevented_ has no say here.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RibbonBackstageView::actionEvent(QActionEvent* event)
{
    QAction* action = event->action();
    QWidget* host = hostWindow();
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget* entry = nullptr;
        if (action->isSeparator()) {
            auto* line = new QFrame(menu_);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setContentsMargins(kEntryMargin, 4, kEntryMargin, 4);
            entry = line;
        } else {
            auto* button = new BackstageEntry(menu_);
            // The default action supplies icon, text and enabled state, and a click triggers it.
            button->setDefaultAction(action);
            entry = button;
            // Shortcuts of the entries (open, close) serve the whole window.
            if (host && host != this)
                host->addAction(action);
        }
        entries_.insert(action, entry);
        action->installEventFilter(this);
        arrangeMenu();
        break;
    }
    case QEvent::ActionRemoved:
        action->removeEventFilter(this);
        if (host && host != this)
            host->removeAction(action);
        // take() gives null for an action without an entry, and deleting null does nothing. The
        // column is then laid out anew, because a separator may now belong to another entry.
        delete entries_.take(action);
        arrangeMenu();
        break;
    default:
        break;
    }
    QWidget::actionEvent(event);
}

// Rebuilds the whole column, since one change of order or alignment can move several entries. With
// Open, a separator and a bottom-aligned Exit, the top gets Open and the bottom gets the separator
// and Exit. A separator with no entry after it decides for itself and, without the property,
// stands at the top.
void RibbonBackstageView::arrangeMenu()
{
    while (QLayoutItem* item = menuLayout_->takeAt(0))
        delete item;  // widgets stay; only the layout's hold on them goes
    menuLayout_->addWidget(back_, 0, Qt::AlignLeft);
    menuLayout_->addSpacing(8);
    const QList<QAction*> all = actions();
    QList<QWidget*> top;
    QList<QWidget*> bottom;
    for (int i = 0; i < all.size(); ++i) {
        // entries_ is a hash without order, so the order is taken from actions().
        QWidget* entry = entries_.value(all[i]);
        if (!entry)
            continue;
        const QAction* decides = all[i];
        // A separator goes with the next entry, unless it says where it stands.
        if (all[i]->isSeparator() && !all[i]->property("alignment").isValid()) {
            for (int j = i + 1; j < all.size(); ++j) {
                if (!all[j]->isSeparator()) {
                    decides = all[j];
                    break;
                }
            }
        }
        (standsAtBottom(decides) ? bottom : top).append(entry);
    }
    for (QWidget* entry : qAsConst(top))
        menuLayout_->addWidget(entry);
    menuLayout_->addStretch(1);
    for (QWidget* entry : qAsConst(bottom))
        menuLayout_->addWidget(entry);
}

void RibbonBackstageView::changeEvent(QEvent* event)
{
    // applyColors changes palettes, not the style, so it does not bring this event back.
    if (event->type() == QEvent::StyleChange)
        applyColors();
    QWidget::changeEvent(event);
}

void RibbonBackstageView::applyColors()
{
    const CommonStyle::RibbonColors colors = CommonStyle::colorsFor(this);
    QPalette menu = CommonStyle::surfacePalette(colors.accent, colors.accentText);
    // Separator lines are drawn in these.
    menu.setColor(QPalette::Dark, colors.accentText);
    menu.setColor(QPalette::Light, colors.accentText);
    menu_->setPalette(menu);
    // The colour is drawn into the pixmap, so a new style needs a new icon.
    back_->setIcon(backIcon(colors.accentText));
    update();
}

}  // namespace Qtitan
