#pragma once
// The large or small tool button of a ribbon group.

#include <QStringList>
#include <QToolButton>

namespace Qtitan {

/// A tool button as ribbon groups hold them: flat until hovered, usually driven by a
/// default action (QToolButton::setDefaultAction) and shown with its text under a large
/// icon (Qt::ToolButtonTextUnderIcon with setLargeIcon(true)). Under a large icon the
/// text takes up to two lines: as broken with "\n", else broken at the space that makes
/// it narrowest; a text wider than the button is drawn smaller, then elided.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    explicit RibbonButton(QWidget* parent = nullptr);
    ~RibbonButton() override;

    /// Large icons are the style's large icon size (32 pixels on most styles), small ones
    /// its small icon size (16).
    void setLargeIcon(bool large);
    bool largeIcon() const { return largeIcon_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool textUnderLargeIcon() const;
    QStringList textLines() const;

    bool largeIcon_ = false;
};

}  // namespace Qtitan
