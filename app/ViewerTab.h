#pragma once
// The viewer side of the main window: the ribbon page "VIEWER" with the viewer's display
// controls, and one page of the central stack with the 3-D viewer.

#include "app/PageClasses.h"
#include "data/ProjectData.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QStackedWidget;

namespace Qtitan {
class RibbonBar;
class RibbonGroup;
class RibbonPage;
}  // namespace Qtitan

/// Serves one project; never shown itself. The viewer exists from construction on and
/// is bound to the project again at every navigation. GUI thread only.
class ViewerTab : public QWidget {
    Q_OBJECT
public:
    ViewerTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~ViewerTab() override;

    void setProject(SharedProject project);

    pages::Visualization* formVisualization() const { return formVisualization_; }
    int pageIndex() const { return pageIndex_; }
    Qtitan::RibbonPage* ribbonPage() const { return ribbonPage_; }
    QAction* refreshAction() const { return refreshAction_; }

signals:
    void sendFilterGroup(Qtitan::RibbonGroup* group);
    void sendSurfaceGroup(Qtitan::RibbonGroup* group);

public slots:
    void viewerActiveScenario(bool unused = false);
    void viewerItem(const QString& item);
    void setFocusFormViewer();

private:
    void selectRibbonPage();
    /// Binds the project again, which empties the viewer, and rebuilds its tree.
    void rebuildViewer();

    SharedProject project_;
    QPointer<QWidget> container_;
    QHBoxLayout* containerLayout_ = nullptr;
    int pageIndex_ = -1;
    QPointer<Qtitan::RibbonBar> ribbonBar_;
    QPointer<Qtitan::RibbonPage> ribbonPage_;
    QPointer<QAction> refreshAction_;
    QPointer<QStackedWidget> centralStack_;
    QPointer<pages::Visualization> formVisualization_;
};
