#include "platform/Office2010Style.h"

namespace Qtitan {

// tab row, tab text, page, page text, accent, accent text; one row per theme
Office2010Style::Office2010Style()
    : CommonStyle({
        {QColor("#3b3b3b"), QColor("#ffffff"), QColor("#e0e0e0"), QColor("#1f1f1f"), QColor("#5e5e5e"), QColor("#ffffff")},
        {QColor("#dfe9f5"), QColor("#1e395b"), QColor("#f3f7fc"), QColor("#1e395b"), QColor("#2b5797"), QColor("#ffffff")},
        {QColor("#e9ecf0"), QColor("#3b3b3b"), QColor("#f7f8f9"), QColor("#3b3b3b"), QColor("#6e7885"), QColor("#ffffff")},
      })
{
}

Office2010Style::~Office2010Style() = default;

}  // namespace Qtitan
