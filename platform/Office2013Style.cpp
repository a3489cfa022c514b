#include "platform/Office2013Style.h"

namespace Qtitan {

// tab row, tab text, page, page text, accent, accent text; one row per theme
Office2013Style::Office2013Style()
    : CommonStyle({
        {QColor("#ffffff"), QColor("#444444"), QColor("#ffffff"), QColor("#444444"), QColor("#2b579a"), QColor("#ffffff")},
        {QColor("#f3f3f3"), QColor("#444444"), QColor("#f8f8f8"), QColor("#444444"), QColor("#2b579a"), QColor("#ffffff")},
        {QColor("#c6c6c6"), QColor("#262626"), QColor("#dedede"), QColor("#262626"), QColor("#2b579a"), QColor("#ffffff")},
      })
{
}

Office2013Style::~Office2013Style() = default;

}  // namespace Qtitan
