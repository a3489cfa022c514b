#pragma once
// The viewer side of the main window: the ribbon page "VIEWER" with the viewer's display
// controls, and one page of the central stack with the 3-D viewer.

#include "app/PageClasses.h"
#include "app/PageController.h"
#include "data/ProjectData.h"

#include <QPointer>

class QAction;

namespace Qtitan {
class RibbonGroup;
}  // namespace Qtitan

/// Serves one project; never shown itself. The viewer exists from construction on and
/// is bound to the project again at every navigation. GUI thread only.
class ViewerTab : public PageController {
    Q_OBJECT
public:
    ViewerTab(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack);
    ~ViewerTab() override;

    void setProject(SharedProject project);

    pages::Visualization* formVisualization() const { return formVisualization_; }
    QAction* refreshAction() const { return refreshAction_; }

signals:
    void sendFilterGroup(Qtitan::RibbonGroup* group);
    void sendSurfaceGroup(Qtitan::RibbonGroup* group);

public slots:
    void viewerActiveScenario(bool unused = false);
    void viewerItem(const QString& item);
    void setFocusFormViewer();

private:
    /// Binds the project again, which empties the viewer, and rebuilds its tree.
    void rebuildViewer();

    SharedProject project_;
    QPointer<QAction> refreshAction_;
    QPointer<pages::Visualization> formVisualization_;
};
