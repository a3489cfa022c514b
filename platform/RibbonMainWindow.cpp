/*
 * Puts a ribbon bar in the main window's menu place, and pairs one acquire of the tool tip hook
 * with one release on destruction.
 */
#include "platform/RibbonMainWindow.h"

#include "platform/RibbonBar.h"
#include "platform/ToolTip.h"

namespace Qtitan {

RibbonMainWindow::RibbonMainWindow(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    ribbonBar_ = new RibbonBar(this);
    setMenuWidget(ribbonBar_);
    ToolTip::acquireApplicationHook();
}

RibbonBar* RibbonMainWindow::ribbonBar() const
{
    return ribbonBar_;
}

RibbonMainWindow::~RibbonMainWindow()
{
    ToolTip::releaseApplicationHook();
}

}  // namespace Qtitan
