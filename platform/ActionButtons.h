#pragma once
// Tool buttons that stand for a widget's actions (internal to the ribbon layer).

#include <QHash>
#include <QList>

class QAction;
class QActionEvent;
class QBoxLayout;
class QPalette;
class QToolButton;
class QWidget;

namespace Qtitan {

/// One flat tool button per action of a widget, in the order of its actions, kept in a
/// box layout that holds nothing else. The widget passes its action events on.
class ActionButtons {
public:
    /// The buttons are children of owner, placed in layout.
    ActionButtons(QWidget* owner, QBoxLayout* layout);

    /// Makes or deletes the button of an added or removed action; the new button takes
    /// the given look, or null for other events.
    QToolButton* follow(QActionEvent* event, Qt::ToolButtonStyle style, Qt::Alignment alignment);
    QToolButton* button(QAction* action) const { return buttons_.value(action); }
    void setPalette(const QPalette& palette);

private:
    QWidget* owner_;
    QBoxLayout* layout_;
    QHash<QAction*, QToolButton*> buttons_;
};

}  // namespace Qtitan
