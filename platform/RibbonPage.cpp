/*
 * Lays groups out in a row ahead of a closing stretch and keeps guarded pointers to them.
 * Counting, indexing and clearing work on the pointers still alive, so a group deleted elsewhere
 * drops out by itself. The title is held by the tab's action alone, and a change of context colour
 * or title is announced by a signal.
 */
#include "platform/RibbonPage.h"

#include "platform/RibbonGroup.h"

#include <QAction>
#include <QHBoxLayout>

namespace Qtitan {

RibbonPage::RibbonPage(const QString& title, QWidget* parent) : QWidget(parent)
{
    defaultAction_ = new QAction(title, this);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(0);
    layout_->addStretch(1);
}

RibbonPage::~RibbonPage() = default;

QString RibbonPage::title() const
{
    return defaultAction_->text();
}

void RibbonPage::setTitle(const QString& title)
{
    defaultAction_->setText(title);
}

RibbonGroup* RibbonPage::addGroup(const QString& title)
{
    auto* group = new RibbonGroup(title, this);
    group->setTitleVisible(groupTitlesVisible_);
    // Before the closing stretch, so that groups keep their widths at the left.
    layout_->insertWidget(layout_->count() - 1, group);
    groups_.append(group);
    return group;
}

// Indices count live groups only: if the first of three was deleted elsewhere, group(0) is the
// former second one.
QList<RibbonGroup*> RibbonPage::liveGroups() const
{
    QList<RibbonGroup*> live;
    for (const QPointer<RibbonGroup>& group : groups_) {
        if (group)
            live.append(group);
    }
    return live;
}

int RibbonPage::groupCount() const
{
    return liveGroups().size();
}

RibbonGroup* RibbonPage::group(int index) const
{
    return liveGroups().value(index, nullptr);
}

// A null pointer or a group of another page is ignored, so removeGroup(int) may pass on the null
// it gets for an index out of range.
void RibbonPage::removeGroup(RibbonGroup* group)
{
    if (!group || !groups_.contains(group))
        return;
    groups_.removeAll(group);
    delete group;
}

void RibbonPage::removeGroup(int index)
{
    removeGroup(group(index));
}

void RibbonPage::clearGroups()
{
    const QList<RibbonGroup*> groups = liveGroups();
    groups_.clear();
    qDeleteAll(groups);
}

void RibbonPage::setContextColor(ContextColor color)
{
    if (color == contextColor_)
        return;
    contextColor_ = color;
    emit contextChanged();
}

void RibbonPage::setContextTitle(const QString& title)
{
    if (title == contextTitle_)
        return;
    contextTitle_ = title;
    emit contextChanged();
}

QColor RibbonPage::contextColorValue(ContextColor color)
{
    // In the order of ContextColor, from green on.
    static const QColor kColors[] = {QColor("#5ea84c"), QColor("#3c7fd0"), QColor("#d2483c"), QColor("#e0b530"),
                                     QColor("#33a9c4"), QColor("#8d5cc0"), QColor("#e8822c")};
    // Checked before the table is read: green (1) takes entry 0 and orange (7) entry 6.
    if (color <= ContextColorNone || color > ContextColorOrange)
        return QColor();
    return kColors[color - 1];
}

void RibbonPage::setGroupTitlesVisible(bool visible)
{
    // Remembered because addGroup applies it to later groups.
    groupTitlesVisible_ = visible;
    const QList<RibbonGroup*> groups = liveGroups();
    for (RibbonGroup* group : groups)
        group->setTitleVisible(visible);
}

}  // namespace Qtitan
