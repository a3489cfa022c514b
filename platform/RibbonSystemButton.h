#pragma once
// The button at the left of the ribbon's tabs that opens the backstage.

#include <QPointer>
#include <QToolButton>

namespace Qtitan {

class RibbonBackstageView;

/// Made by RibbonBar::addSystemButton, driven by the action that call returns. Drawn in
/// the style's accent colour; text only (Qt::ToolButtonTextOnly) or as the style has it
/// (Qt::ToolButtonFollowStyle), by its tool-button style.
class RibbonSystemButton : public QToolButton {
    Q_OBJECT
public:
    explicit RibbonSystemButton(QWidget* parent = nullptr);
    ~RibbonSystemButton() override;

    /// A click (or triggering the button's action) opens this backstage; null detaches.
    void setBackstage(RibbonBackstageView* backstage);
    RibbonBackstageView* backstage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openBackstage();

    QPointer<RibbonBackstageView> backstage_;
};

}  // namespace Qtitan
