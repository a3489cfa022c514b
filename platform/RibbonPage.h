#pragma once
// One page (tab) of the ribbon bar and its groups.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;

namespace Qtitan {

class RibbonGroup;

/// The colour band a page's tab may carry, with a context title, to draw the eye to a
/// state (a running queue, values to check).
enum ContextColor {
    ContextColorNone = 0,
    ContextColorGreen = 1,
    ContextColorBlue = 2,
    ContextColorRed = 3,
    ContextColorYellow = 4,
    ContextColorCyan = 5,
    ContextColorPurple = 6,
    ContextColorOrange = 7,
};

/// A row of ribbon groups, shown by the ribbon bar while its tab is current. Made by
/// RibbonBar::addPage, which owns it. Groups are laid out left to right in the order
/// they were added; a hidden group leaves no gap.
class RibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPage(const QString& title, QWidget* parent = nullptr);
    ~RibbonPage() override;

    QString title() const;
    void setTitle(const QString& title);

    /// The tab's action, owned by the page: its text is the title, its tool tip the
    /// tab's, its object name free for the caller; hiding or disabling it does the same
    /// to the tab.
    QAction* defaultAction() const { return defaultAction_; }

    /// Appends a group; the page owns it.
    RibbonGroup* addGroup(const QString& title);
    int groupCount() const;
    /// Null outside 0..groupCount()-1.
    RibbonGroup* group(int index) const;
    /// Deletes the group, and with it its widgets and every action parented to it.
    void removeGroup(RibbonGroup* group);
    void removeGroup(int index);
    /// Deletes every group.
    void clearGroups();

    void setContextColor(ContextColor color);
    ContextColor contextColor() const { return contextColor_; }
    /// Shown in the context colour's band above the tab; only with a colour.
    void setContextTitle(const QString& title);
    QString contextTitle() const { return contextTitle_; }

    /// The colour a context colour stands for; invalid for ContextColorNone.
    static QColor contextColorValue(ContextColor color);

    /// Shown or hidden titles of this page's groups, also of those added later.
    void setGroupTitlesVisible(bool visible);

signals:
    /// The context colour or title changed: the tab is to be drawn again.
    void contextChanged();

private:
    QList<RibbonGroup*> liveGroups() const;

    QAction* defaultAction_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    // Guarded: a group deleted by anyone else no longer counts.
    QList<QPointer<RibbonGroup>> groups_;
    ContextColor contextColor_ = ContextColorNone;
    QString contextTitle_;
    bool groupTitlesVisible_ = true;
};

}  // namespace Qtitan
