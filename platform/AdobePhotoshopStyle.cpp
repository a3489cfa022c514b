#include "platform/AdobePhotoshopStyle.h"

namespace Qtitan {

// tab row, tab text, page, page text, accent, accent text; one row per theme
AdobePhotoshopStyle::AdobePhotoshopStyle()
    : CommonStyle({
        {QColor("#b8b8b8"), QColor("#000000"), QColor("#d6d6d6"), QColor("#000000"), QColor("#5a5a5a"), QColor("#ffffff")},
        {QColor("#6e6e6e"), QColor("#ffffff"), QColor("#8a8a8a"), QColor("#ffffff"), QColor("#3f3f3f"), QColor("#ffffff")},
        {QColor("#474747"), QColor("#ffffff"), QColor("#535353"), QColor("#ffffff"), QColor("#2e2e2e"), QColor("#ffffff")},
        {QColor("#282828"), QColor("#ffffff"), QColor("#323232"), QColor("#e6e6e6"), QColor("#1a1a1a"), QColor("#ffffff")},
      })
{
}

AdobePhotoshopStyle::~AdobePhotoshopStyle() = default;

}  // namespace Qtitan
