#include "platform/RibbonGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Qtitan {

RibbonGroup::RibbonGroup(QWidget* parent) : RibbonGroup(QString(), parent) {}

RibbonGroup::RibbonGroup(const QString& title, QWidget* parent) : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 2, 5, 2);
    layout_->setSpacing(2);
    controls_ = new QHBoxLayout();
    controls_->setContentsMargins(0, 0, 0, 0);
    controls_->setSpacing(2);
    layout_->addLayout(controls_, 1);

    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("ribbonGroupTitle"));
    title_->setAlignment(Qt::AlignCenter);
    layout_->addWidget(title_);
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::title() const
{
    return title_->text();
}

void RibbonGroup::setTitle(const QString& title)
{
    title_->setText(title);
}

void RibbonGroup::addWidget(QWidget* widget)
{
    if (!widget)
        return;
    controls_->addWidget(widget);
}

void RibbonGroup::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const int x = width() - 1;
    painter.drawLine(x, 3, x, height() - 4);
}

}  // namespace Qtitan
