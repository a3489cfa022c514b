#pragma once
// The backstage: a full view over the window with a menu column and a page.

#include <QHash>
#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace Qtitan {

/// Opened, it covers its window down to the status bar: a menu column of entries at the
/// left (a back button first), the active page at the right. Entries are the view's
/// actions (addAction): an action whose property "alignment" holds Qt::AlignBottom
/// stands at the bottom of the column, others at the top in the order added; a
/// separator stands with the entry after it. The entries' shortcuts work in the whole
/// window, open or not.
///
/// Every way of closing (back button, Esc, a click outside, close()) goes through
/// QWidget::close, so a filter on the view sees the Close event and may ignore it to
/// keep the view open. Esc reaches the view as a KeyPress before the view asks to
/// close. aboutToShow and aboutToHide come right before the view shows and hides.
///
/// Created with the ribbon bar as parent, the view moves into the bar's window when it
/// first opens: a child of the bar could not cover the window.
class RibbonBackstageView : public QWidget {
    Q_OBJECT
public:
    explicit RibbonBackstageView(QWidget* parent = nullptr);
    ~RibbonBackstageView() override;

    /// The view takes the page; the first page added is the active one.
    void addPage(QWidget* page);
    /// Pages not added are ignored.
    void setActivePage(QWidget* page);
    QWidget* activePage() const;

    using QWidget::addAction;
    /// An entry owned by the view.
    QAction* addAction(const QIcon& icon, const QString& text);
    QAction* addSeparator();

    /// Prevented, a click outside the view leaves it open; otherwise it closes.
    void setClosePrevented(bool prevented);
    bool isClosePrevented() const { return closePrevented_; }

    void setVisible(bool visible) override;

public slots:
    /// Covers the window and shows the view; an open view only comes to the front.
    void open();

signals:
    void aboutToShow();
    void aboutToHide();

protected:
    void actionEvent(QActionEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* hostWindow() const;
    void cover();
    void watch(bool on);
    void arrangeMenu();
    void applyColors();

    QPointer<QWidget> home_;
    QPointer<QWidget> watchedHost_;
    QWidget* menu_ = nullptr;
    QVBoxLayout* menuLayout_ = nullptr;
    QToolButton* back_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QHash<QAction*, QWidget*> entries_;
    bool closePrevented_ = false;
};

}  // namespace Qtitan
