#include "platform/ToolTip.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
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

}  // namespace

QPointer<ToolTip> ToolTip::current_;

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
    setWordWrap(Qt::mightBeRichText(text));
    setText(text);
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
        current_->setWordWrap(Qt::mightBeRichText(text));
        current_->setText(text);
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

void ToolTip::place(const QPoint& globalPos)
{
    resize(sizeHint());
    QPoint at = globalPos + kOffset;
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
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
