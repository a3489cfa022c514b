/*
 * Shows the bar's actions as buttons, followed by an arrow button that opens a menu for hiding and
 * showing them. An added action reaches ActionButtons through actionEvent, and button() finds its
 * button again. Whether an action is shown is stored nowhere but in that button, and the menu is
 * filled from there each time it is about to open.
 */
#include "platform/RibbonQuickAccessBar.h"

#include "platform/ActionButtons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace Qtitan {

RibbonQuickAccessBar::RibbonQuickAccessBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ribbonQuickAccessBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    auto* actionRow = new QHBoxLayout();
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(1);
    layout->addLayout(actionRow);
    buttons_ = std::make_unique<ActionButtons>(this, actionRow);

    customize_ = new QToolButton(this);
    customize_->setObjectName(QStringLiteral("ribbonQuickAccessCustomize"));
    customize_->setAutoRaise(true);
    customize_->setFocusPolicy(Qt::NoFocus);
    customize_->setArrowType(Qt::DownArrow);
    // The menu opens on click, not as the button's own menu, which would add a second
    // arrow to the button.
    menu_ = new QMenu(this);
    connect(menu_, &QMenu::aboutToShow, this, &RibbonQuickAccessBar::rebuildCustomizeMenu);
    connect(customize_, &QToolButton::clicked, this,
            [this] { menu_->popup(customize_->mapToGlobal(customize_->rect().bottomLeft())); });
    layout->addWidget(customize_);
}

RibbonQuickAccessBar::~RibbonQuickAccessBar() = default;

QAction* RibbonQuickAccessBar::addAction(const QIcon& icon, const QString& text)
{
    auto* action = new QAction(icon, text, this);
    // Sends the action event that actionEvent hands to buttons_.
    QWidget::addAction(action);
    return action;
}

QMenu* RibbonQuickAccessBar::customizeMenu() const
{
    return menu_;
}

void RibbonQuickAccessBar::setActionVisible(QAction* action, bool visible)
{
    if (QToolButton* button = buttons_->button(action))
        button->setVisible(visible);
}

bool RibbonQuickAccessBar::isActionVisible(QAction* action) const
{
    const QToolButton* button = buttons_->button(action);
    // isHidden rather than isVisible: a button on a bar that is itself not showing would otherwise
    // count as switched off.
    return button && !button->isHidden();
}

void RibbonQuickAccessBar::rebuildCustomizeMenu()
{
    QMenu* menu = customizeMenu();
    menu->clear();
    const QList<QAction*> own = actions();
    for (QAction* action : own) {
        if (action->isSeparator())
            continue;
        QAction* entry = menu->addAction(action->icon(), action->iconText());
        entry->setCheckable(true);
        // Set before the connection below, so that filling the menu does not call
        // setActionVisible.
        entry->setChecked(isActionVisible(action));
        connect(entry, &QAction::toggled, this, [this, action](bool on) { setActionVisible(action, on); });
    }
    // Emitted after the entries are in place, so receivers can append their own; they must do so
    // each time, as the next rebuild clears the menu.
    emit showCustomizeMenu(menu);
}

void RibbonQuickAccessBar::actionEvent(QActionEvent* event)
{
    buttons_->follow(event, Qt::ToolButtonIconOnly, Qt::Alignment());
    QWidget::actionEvent(event);
}

}  // namespace Qtitan
