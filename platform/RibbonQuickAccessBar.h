#pragma once
// The ribbon's row of small command buttons that stays in view on every page.

#include <QWidget>

#include <memory>

class QMenu;
class QToolButton;

namespace Qtitan {

class ActionButtons;

/// Icon buttons for the actions added to it (QWidget::addAction), then a customise
/// button. The customise button's menu lists the actions, each to show or hide; just
/// before it opens, the list is made anew and showCustomizeMenu hands the menu out, so
/// that a window may append entries of its own each time.
class RibbonQuickAccessBar : public QWidget {
    Q_OBJECT
public:
    explicit RibbonQuickAccessBar(QWidget* parent = nullptr);
    ~RibbonQuickAccessBar() override;

    using QWidget::addAction;
    QAction* addAction(const QIcon& icon, const QString& text);

    /// Shows or hides an action's button; the action itself stays as it is.
    void setActionVisible(QAction* action, bool visible);
    bool isActionVisible(QAction* action) const;

    QToolButton* customizeButton() const { return customize_; }
    QMenu* customizeMenu() const;

signals:
    void showCustomizeMenu(QMenu* menu);

protected:
    void actionEvent(QActionEvent* event) override;

private:
    void rebuildCustomizeMenu();

    QToolButton* customize_ = nullptr;
    QMenu* menu_ = nullptr;
    std::unique_ptr<ActionButtons> buttons_;
};

}  // namespace Qtitan
