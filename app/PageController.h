#pragma once
// What every page controller of the main window shares: one ribbon page and one page of
// the central stack at the same index, both gone with the controller.

#include "platform/RibbonBar.h"
#include "platform/RibbonPage.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

/// Never shown itself: it parents its pages' forms and carries their signals. The main
/// window adds controllers, and so ribbon pages and central pages, in one order; the
/// two indices agree. GUI thread only.
class PageController : public QWidget {
    Q_OBJECT
public:
    /// The central page's index in the stack, which is also the ribbon page's.
    int pageIndex() const { return pageIndex_; }
    Qtitan::RibbonPage* ribbonPage() const { return ribbonPage_; }

protected:
    PageController(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    /// Stops following the stack, takes the central page out of it and deletes the
    /// central and the ribbon page. The stack or the bar may be gone already.
    ~PageController() override;

    /// Appends the ribbon page; the page and the controller take the object name.
    Qtitan::RibbonPage* addRibbonPage(const QString& title, const QString& objectName);
    /// Adds an empty central page with a horizontal layout to the stack and keeps its
    /// index; the layout holds the shown form.
    QHBoxLayout* addCentralPage(const QString& objectName);
    /// Makes the ribbon page the bar's current one.
    void selectRibbonPage();

    QPointer<Qtitan::RibbonBar> ribbonBar_;
    QPointer<Qtitan::RibbonPage> ribbonPage_;
    QPointer<QStackedWidget> centralStack_;
    QPointer<QWidget> centralPage_;
    int pageIndex_ = -1;
};
