#include "common/CallFormButton.h"

#include "common/MessageBar.h"
#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWindow>

CallFormButton::CallFormButton(Qtitan::RibbonGroup* group, const QIcon& icon, const QString& text,
                               const QString& objectName, QWidget* parent)
    : QWidget(parent)
{
    // Nothing of this widget is drawn; shown with its parent it would lie, empty, over
    // the parent's top-left corner and take the clicks meant for what is under it.
    hide();
    button_ = new Qtitan::RibbonButton(group);
    action_ = new QAction(icon, text, group);
    action_->setCheckable(true);
    action_->setObjectName(objectName);
    MessageBar::instance()->setLabelToolTip(action_, this);
    // Screen changes reach widgets, never actions: the button brings them here.
    button_->installEventFilter(this);

    button_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button_->setLargeIcon(true);
    button_->setDefaultAction(action_);
    updateSize();
    if (group)
        group->addWidget(button_);
}

CallFormButton::~CallFormButton() = default;

QAction* CallFormButton::action() const
{
    return action_;
}

Qtitan::RibbonButton* CallFormButton::button() const
{
    return button_;
}

void CallFormButton::setCheckable(bool checkable)
{
    if (action_)
        action_->setCheckable(checkable);
}

CallFormButton::Size CallFormButton::sizeForDpi(double logicalDpi)
{
    // Multiplied before dividing so that whole DPI values give exact pixels (96 -> 48,
    // not 47.99...); then truncated.
    return Size{int(logicalDpi * 50 / 100), int(logicalDpi * 75 / 100), int(logicalDpi * 78 / 100)};
}

QScreen* CallFormButton::screenToFollow() const
{
    if (QWidget* active = QApplication::activeWindow())
        return active->screen();
    if (QWindow* window = windowHandle())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

void CallFormButton::updateSize()
{
    QScreen* screen = screenToFollow();
    if (!screen || !button_)
        return;
    const Size size = sizeForDpi(screen->logicalDotsPerInch());
    button_->setMinimumWidth(size.minimumWidth);
    button_->setMaximumWidth(size.maximumWidth);
    button_->setMinimumHeight(size.height);
    button_->setMaximumHeight(size.height);
}

bool CallFormButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal) {
        updateSize();
        // Consumed, except on the button: its fonts follow the new DPI too.
        return watched == action_;
    }
    return QWidget::eventFilter(watched, event);
}
