/*
 * Stacks a row of controls over a title row and draws a dividing line at the right edge. The title
 * text, the visibility flags and the alignment choices are kept in fields apart from the widgets,
 * so they read back as they were set even while the group is hidden. The option button and its
 * action are made together by the first call that needs either; the button shares the lower row
 * with the title.
 */
#include "platform/RibbonGroup.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace Qtitan {

namespace {

/// A small corner with an arrow into it, drawn in the text colour.
QIcon optionIcon(const QColor& color)
{
    QPixmap pixmap(10, 10);
    // A new pixmap starts with undefined content, so it is cleared before the lines are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(color, 1));
    painter.drawLine(1, 1, 8, 1);
    painter.drawLine(1, 1, 1, 8);
    painter.drawLine(4, 4, 8, 8);
    painter.drawLine(8, 5, 8, 8);
    painter.drawLine(5, 8, 8, 8);
    return QIcon(pixmap);
}

}  // namespace

RibbonGroup::RibbonGroup(QWidget* parent) : RibbonGroup(QString(), parent) {}

RibbonGroup::RibbonGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 2, 5, 2);
    layout_->setSpacing(2);
    controls_ = new QHBoxLayout();
    controls_->setContentsMargins(0, 0, 0, 0);
    controls_->setSpacing(2);
    // The stretch factor gives spare height to the controls, which keeps the title row at the
    // bottom.
    layout_->addLayout(controls_, 1);

    titleRow_ = new QHBoxLayout();
    titleRow_->setContentsMargins(0, 0, 0, 0);
    titleRow_->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("ribbonGroupTitle"));
    title_->setAlignment(Qt::AlignCenter);
    titleRow_->addWidget(title_, 1);
    setTitle(title);
    layout_->addLayout(titleRow_);
    applyAlignment();
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::title() const
{
    return titleText_;
}

// title() gives back the text with its marks, while the label gets it without them: "&Cut &&
// Paste" shows as "Cut & Paste". A lone "&" at the very end is kept.
void RibbonGroup::setTitle(const QString& title)
{
    titleText_ = title;
    // A group title takes no shortcut: its mnemonic marks are not shown, "&&" is one "&".
    QString shown;
    for (int i = 0; i < title.size(); ++i) {
        if (title.at(i) == QLatin1Char('&') && i + 1 < title.size())
            ++i;
        shown += title.at(i);
    }
    title_->setText(shown);
}

QFont RibbonGroup::titleFont() const
{
    return title_->font();
}

void RibbonGroup::setTitleFont(const QFont& font)
{
    title_->setFont(font);
}

void RibbonGroup::setTitleVisible(bool visible)
{
    titleVisible_ = visible;
    title_->setVisible(visible);
}

void RibbonGroup::addWidget(QWidget* widget)
{
    if (!widget)
        return;
    controls_->addWidget(widget);
}

void RibbonGroup::clear()
{
    // takeAt hands over the layout item only; its widget would stay behind as a child of the
    // group, so both are deleted.
    while (QLayoutItem* item = controls_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void RibbonGroup::setControlsCentering(bool centering)
{
    centering_ = centering;
    applyAlignment();
}

void RibbonGroup::setContentAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    applyAlignment();
}

void RibbonGroup::applyAlignment()
{
    Qt::Alignment alignment = alignment_ | (centering_ ? Qt::AlignCenter : Qt::Alignment());
    // With no flag at all the layout would stretch the row over its whole area, so an empty choice
    // becomes left and top.
    if (!alignment)
        alignment = Qt::AlignLeft | Qt::AlignTop;
    layout_->setAlignment(controls_, alignment);
    layout_->invalidate();
}

QToolButton* RibbonGroup::optionButton()
{
    if (!optionButton_) {
        auto* action = new QAction(optionIcon(palette().color(QPalette::WindowText)), QString(), this);
        optionButton_ = new QToolButton(this);
        optionButton_->setObjectName(QStringLiteral("ribbonGroupOption"));
        optionButton_->setAutoRaise(true);
        optionButton_->setFocusPolicy(Qt::NoFocus);
        optionButton_->setIconSize(QSize(10, 10));
        optionButton_->setDefaultAction(action);
        optionButton_->setVisible(optionVisible_);
        titleRow_->addWidget(optionButton_, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return optionButton_;
}

void RibbonGroup::setOptionButtonVisible(bool visible)
{
    // Stored first, because optionButton() may make the button on the next line and reads this
    // flag for it.
    optionVisible_ = visible;
    optionButton()->setVisible(visible);
}

bool RibbonGroup::isOptionButtonVisible() const
{
    return optionVisible_;
}

QAction* RibbonGroup::optionButtonAction()
{
    return optionButton()->defaultAction();
}

void RibbonGroup::changeEvent(QEvent* event)
{
    // The option button's picture is drawn in the text colour of the page it is on.
    if (event->type() == QEvent::PaletteChange && optionButton_)
        optionButton_->defaultAction()->setIcon(optionIcon(palette().color(QPalette::WindowText)));
    QWidget::changeEvent(event);
}

void RibbonGroup::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The line takes the last pixel column and leaves three pixels free at both ends: at height 90
    // it runs from y 3 to y 86.
    const int x = width() - 1;
    painter.drawLine(x, 3, x, height() - 4);
}

}  // namespace Qtitan
