/*
 * Mirrors a widget's action list as tool buttons. The widget forwards its action events to
 * follow(), which keeps a hash from action to button; that hash finds the button to delete on
 * removal and the neighbour to insert before on addition.
 */
#include "platform/ActionButtons.h"

#include <QActionEvent>
#include <QBoxLayout>
#include <QToolButton>

namespace Qtitan {

ActionButtons::ActionButtons(QWidget* owner, QBoxLayout* layout) : owner_(owner), layout_(layout) {}

QToolButton* ActionButtons::follow(QActionEvent* event, Qt::ToolButtonStyle style, Qt::Alignment alignment)
{
    QAction* action = event->action();
    if (event->type() == QEvent::ActionRemoved) {
        // take() yields null for an unknown action, so delete then does nothing; a deleted button
        // also leaves its layout.
        delete buttons_.take(action);
        return nullptr;
    }
    if (event->type() != QEvent::ActionAdded)
        return nullptr;
    auto* button = new QToolButton(owner_);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(style);
    button->setDefaultAction(action);
    // Before the button of the action it was inserted before; -1 appends.
    const int at = event->before() ? layout_->indexOf(buttons_.value(event->before())) : -1;
    layout_->insertWidget(at, button, 0, alignment);
    buttons_.insert(action, button);
    return button;
}

void ActionButtons::setPalette(const QPalette& palette)
{
    for (QToolButton* button : qAsConst(buttons_))
        button->setPalette(palette);
}

}  // namespace Qtitan
