#include "platform/ToolTip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScreen>
#include <QTabBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTimerEvent>
#include <QTextDocument>
#include <QToolTip>

namespace Qtitan {

namespace {

// Where the tip stands from the pointer (pixels), as Qt's own tool tips on X11.
const QPoint kOffset(2, 16);

/// The text Qt would show for a help event at pos of widget, and the widget Qt would
/// show it for; false where Qt's own answer is to be kept (nothing of ours to show).
bool tipAt(QWidget* widget, const QPoint& pos, QString* text, QWidget** owner)
{
    *owner = widget;
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        const int tab = tabs->tabAt(pos);
        if (tab >= 0 && !tabs->tabToolTip(tab).isEmpty()) {
            *text = tabs->tabToolTip(tab);
            return true;
        }
    }
    // Item views answer on their viewport, for the view.
    auto* view = widget->parentWidget() ? qobject_cast<QAbstractItemView*>(widget->parentWidget()) : nullptr;
    if (view && view->viewport() == widget && view->model()) {
        QString cell;
        if (auto* header = qobject_cast<QHeaderView*>(view)) {
            const int section = header->logicalIndexAt(pos);
            if (section >= 0)
                cell = view->model()->headerData(section, header->orientation(), Qt::ToolTipRole).toString();
        } else {
            cell = view->indexAt(pos).data(Qt::ToolTipRole).toString();
        }
        if (!cell.isEmpty()) {
            *text = cell;
            *owner = view;
            return true;
        }
    }
    *text = widget->toolTip();
    return !text->isEmpty();
}

/// Turns the help events of every widget into ribbon tool tips; installed on the
/// application while held.
class ApplicationToolTips : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType() || qobject_cast<ToolTip*>(watched))
            return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        QWidget* owner = nullptr;
        // Nothing of ours: the event goes on as usual, and on to the parent when ignored.
        if (!tipAt(static_cast<QWidget*>(watched), help->pos(), &text, &owner))
            return QObject::eventFilter(watched, event);
        QToolTip::hideText();
        ToolTip::showToolTip(help->globalPos(), text, owner);
        return true;
    }

    static QPointer<ApplicationToolTips> instance;
    static int holders;
};

QPointer<ApplicationToolTips> ApplicationToolTips::instance;
int ApplicationToolTips::holders = 0;

}  // namespace

QPointer<ToolTip> ToolTip::current_;
ToolTip::WrapMode ToolTip::wrapMode_ = ToolTip::NativeWrap;

ToolTip::ToolTip(const QString& text, QWidget* widget) : QLabel(widget, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    const int frame = style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this);
    setMargin(1 + frame);
    setFrameStyle(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft);
    setIndent(1);
    setTipText(text);
}

ToolTip::~ToolTip() = default;

ToolTip* ToolTip::current()
{
    return current_;
}

void ToolTip::showToolTip(const QPoint& globalPos, const QString& text, QWidget* widget)
{
    if (text.isEmpty()) {
        hideToolTip();
        return;
    }
    if (current_ && current_->widget() == widget) {
        current_->setTipText(text);
    } else {
        hideToolTip();
        current_ = new ToolTip(text, widget);
        // Application-wide: a click or a key anywhere ends the tip.
        qApp->installEventFilter(current_);
    }
    current_->place(globalPos);
    current_->restartHideTimer();
    // The first show polishes the tip, which tells its widget with ChildPolished.
    current_->show();
}

void ToolTip::hideToolTip()
{
    if (!current_)
        return;
    ToolTip* tip = current_;
    current_ = nullptr;
    tip->hideTimer_.stop();
    tip->hide();
    // Later: the request may come from inside the tip's own event handling.
    tip->deleteLater();
}

void ToolTip::setWrapMode(int mode)
{
    if (mode == NativeWrap || mode == WordWrap)
        wrapMode_ = WrapMode(mode);
}

ToolTip::WrapMode ToolTip::wrapMode()
{
    return wrapMode_;
}

void ToolTip::acquireApplicationHook()
{
    if (!qApp)
        return;
    if (!ApplicationToolTips::instance) {
        ApplicationToolTips::instance = new ApplicationToolTips(qApp);
        qApp->installEventFilter(ApplicationToolTips::instance);
    }
    ++ApplicationToolTips::holders;
}

void ToolTip::releaseApplicationHook()
{
    if (ApplicationToolTips::holders == 0 || --ApplicationToolTips::holders > 0)
        return;
    delete ApplicationToolTips::instance;
}

bool ToolTip::isApplicationHookActive()
{
    return ApplicationToolTips::instance;
}

void ToolTip::setTipText(const QString& text)
{
    setWordWrap(wrapMode_ == WordWrap || Qt::mightBeRichText(text));
    setText(text);
}

void ToolTip::place(const QPoint& globalPos)
{
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QSize size = sizeHint();
    // As Qt's own tips: a wrapped text takes at most a quarter of the screen's width.
    if (screen && wordWrap() && size.width() > screen->geometry().width() / 4) {
        const int width = screen->geometry().width() / 4;
        size = QSize(width, heightForWidth(width));
    }
    resize(size);
    QPoint at = globalPos + kOffset;
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (at.x() + width() > area.right() + 1)
            at.rx() = area.right() + 1 - width();
        if (at.y() + height() > area.bottom() + 1)
            at.ry() = globalPos.y() - height() - 4;  // above the pointer instead
        at.rx() = qMax(at.x(), area.left());
        at.ry() = qMax(at.y(), area.top());
    }
    move(at);
}

void ToolTip::restartHideTimer()
{
    // Qt's own tips: ten seconds, longer for long texts.
    const int ms = 10000 + 40 * qMax(0, text().length() - 100);
    hideTimer_.start(ms, this);
}

bool ToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (this == current_) {
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::Hide:
            if (watched == widget())
                hideToolTip();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::WindowDeactivate:
            hideToolTip();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void ToolTip::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
    painter.end();
    QLabel::paintEvent(event);
}

void ToolTip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == hideTimer_.timerId()) {
        if (this == current_)
            hideToolTip();
        return;
    }
    QLabel::timerEvent(event);
}

}  // namespace Qtitan
