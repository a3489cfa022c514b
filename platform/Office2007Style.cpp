#include "platform/Office2007Style.h"

namespace Qtitan {

// tab row, tab text, page, page text, accent, accent text; one row per theme
Office2007Style::Office2007Style()
    : CommonStyle({
        {QColor("#c4d7f0"), QColor("#15428b"), QColor("#e3edfa"), QColor("#15428b"), QColor("#1e5aa8"), QColor("#ffffff")},
        {QColor("#535353"), QColor("#ffffff"), QColor("#e0e0e0"), QColor("#1f1f1f"), QColor("#3d3d3d"), QColor("#ffffff")},
        {QColor("#dde1e6"), QColor("#333333"), QColor("#f0f1f3"), QColor("#333333"), QColor("#6d7a8a"), QColor("#ffffff")},
        {QColor("#cde6f4"), QColor("#1f4e79"), QColor("#e6f3fa"), QColor("#1f4e79"), QColor("#2a7ab0"), QColor("#ffffff")},
      })
{
}

Office2007Style::~Office2007Style() = default;

}  // namespace Qtitan
