#include "platform/RibbonSystemButton.h"

#include "platform/CommonStyle.h"
#include "platform/RibbonBackstageView.h"

#include <QAction>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace Qtitan {

RibbonSystemButton::RibbonSystemButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("ribbonSystemButton"));
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click triggers the default action; a button without one answers the click.
    connect(this, &QToolButton::triggered, this, &RibbonSystemButton::openBackstage);
    connect(this, &QToolButton::clicked, this, [this] {
        if (!defaultAction())
            openBackstage();
    });
}

RibbonSystemButton::~RibbonSystemButton() = default;

void RibbonSystemButton::setBackstage(RibbonBackstageView* backstage)
{
    backstage_ = backstage;
}

RibbonBackstageView* RibbonSystemButton::backstage() const
{
    return backstage_;
}

void RibbonSystemButton::openBackstage()
{
    if (backstage_)
        backstage_->open();
}

QSize RibbonSystemButton::sizeHint() const
{
    // Room around the text, as the tabs beside it have.
    const QSize base = QToolButton::sizeHint();
    return QSize(base.width() + 2 * fontMetrics().averageCharWidth(), base.height() + 4);
}

void RibbonSystemButton::paintEvent(QPaintEvent*)
{
    const CommonStyle::RibbonColors colors = CommonStyle::colorsFor(this);
    QStylePainter painter(this);
    QColor fill = colors.accent;
    // On a tab row of the accent colour the button still stands out.
    if (fill == colors.tabRow)
        fill = fill.darker(125);
    if (isDown())
        fill = fill.darker(120);
    else if (underMouse())
        fill = fill.lighter(115);
    painter.fillRect(rect(), fill);

    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.palette.setColor(QPalette::ButtonText, colors.accentText);
    option.palette.setColor(QPalette::WindowText, colors.accentText);
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}

}  // namespace Qtitan
