#pragma once
// The ribbon: tabs with their pages of groups, the system button and the quick-access bar.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace Qtitan {

class ActionButtons;
class RibbonPage;
class RibbonQuickAccessBar;
class RibbonSystemButton;

/// From top to bottom: the quick-access bar when it stands above the tabs; the row of
/// the system button, one tab per page and the bar's own actions at the right; the
/// current page; the quick-access bar when it stands below. Minimised, only the rows
/// without the page remain. The bar's font is the font of everything on it.
///
/// Pages are numbered in the order they were added. currentPageIndexChanged is emitted
/// whenever the current index changes, by a click on a tab or by a call, and only then:
/// selecting the current page again is silent, so a receiver may select it again.
class RibbonBar : public QWidget {
    Q_OBJECT
public:
    enum QuickAccessBarPosition { QATopPosition = 1, QABottomPosition = 2 };

    explicit RibbonBar(QWidget* parent = nullptr);
    ~RibbonBar() override;

    /// Appends a page, owned by the bar. The first page becomes the current one.
    RibbonPage* addPage(const QString& title);
    int pageCount() const { return entries_.size(); }
    /// Null outside 0..pageCount()-1.
    RibbonPage* page(int index) const;
    /// -1 for a page not on this bar.
    int pageIndex(RibbonPage* page) const;
    /// Deletes every page; the current index becomes -1.
    void clearPages();
    /// -1 without pages.
    int currentPageIndex() const { return current_; }

    /// Makes the system button (once; later calls give it the new icon and text) and
    /// returns its action, owned by the bar.
    QAction* addSystemButton(const QIcon& icon, const QString& text);
    /// Null before addSystemButton.
    RibbonSystemButton* systemButton() const;

    /// Whether a double click on a tab minimises or restores the ribbon; calls below
    /// work either way.
    void setMinimizationEnabled(bool enabled);
    bool isMinimizationEnabled() const { return minimizationEnabled_; }
    void setMinimized(bool minimized);
    bool isMinimized() const { return minimized_; }
    void setMaximized(bool maximized) { setMinimized(!maximized); }
    bool isMaximized() const { return !minimized_; }

    /// Window frames belong to the window manager here: the flag is kept for callers
    /// that read it back.
    void setFrameThemeEnabled(bool enabled = true);
    bool isFrameThemeEnabled() const { return frameTheme_; }

    /// Titles of every group, also of groups added later.
    void setTitleGroupsVisible(bool visible);
    bool isTitleGroupsVisible() const { return titleGroupsVisible_; }

    /// Measures tabs and pages again, after texts changed.
    void updateLayout();

    /// Actions added to the bar (this or QWidget::addAction) appear as buttons at the
    /// right of the tabs; their shortcuts work in the whole window.
    using QWidget::addAction;
    QAction* addAction(const QIcon& icon, const QString& text, Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly);

    RibbonQuickAccessBar* quickAccessBar() const { return quickAccessBar_; }
    void setQuickAccessBarPosition(QuickAccessBarPosition position);
    QuickAccessBarPosition quickAccessBarPosition() const { return quickAccessPosition_; }

public slots:
    /// Indices outside 0..pageCount()-1 are ignored.
    void setCurrentPageIndex(int index);

signals:
    void currentPageIndexChanged(int index);
    void minimizationChanged(bool minimized);

protected:
    void actionEvent(QActionEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();
    void forgetPage(QObject* page);
    void syncTabs();

    struct Entry {
        RibbonPage* page;
        QObject* object;  // the page as QObject, to know it again in its destroyed()
        QWidget* tab;
    };

    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* tabRow_ = nullptr;
    QHBoxLayout* tabs_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QList<Entry> entries_;
    int current_ = -1;
    QPointer<RibbonSystemButton> systemButton_;
    RibbonQuickAccessBar* quickAccessBar_ = nullptr;
    QuickAccessBarPosition quickAccessPosition_ = QATopPosition;
    std::unique_ptr<ActionButtons> actionButtons_;
    Qt::ToolButtonStyle nextActionStyle_ = Qt::ToolButtonIconOnly;
    bool minimizationEnabled_ = true;
    bool minimized_ = false;
    bool frameTheme_ = false;
    bool titleGroupsVisible_ = true;
};

}  // namespace Qtitan
