#include "platform/Windows7ScenicStyle.h"

namespace Qtitan {

// tab row, tab text, page, page text, accent, accent text
Windows7ScenicStyle::Windows7ScenicStyle()
    : CommonStyle({
          {QColor("#dce6f4"), QColor("#1e395b"), QColor("#f5f9fd"), QColor("#1e395b"), QColor("#1956b3"), QColor("#ffffff")},
      })
{
}

Windows7ScenicStyle::~Windows7ScenicStyle() = default;

}  // namespace Qtitan
