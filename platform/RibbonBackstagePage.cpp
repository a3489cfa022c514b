/*
 * Fills its own background, so that nothing beneath the page shows through.
 */
#include "platform/RibbonBackstagePage.h"

namespace Qtitan {

RibbonBackstagePage::RibbonBackstagePage(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

RibbonBackstagePage::~RibbonBackstagePage() = default;

}  // namespace Qtitan
