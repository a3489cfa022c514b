#include "platform/Office2016Style.h"

#include <iterator>

namespace Qtitan {

namespace {

const QColor kAccents[] = {QColor("#b7472a"), QColor("#217346"), QColor("#2b579a"), QColor("#80397b")};

}  // namespace

// tab row, tab text, page, page text, accent, accent text; one row per theme. The accent
// comes from the accent index, and the colourful theme's tab row is the accent.
Office2016Style::Office2016Style()
    : CommonStyle({
          {QColor(), QColor("#ffffff"), QColor("#f3f3f3"), QColor("#262626"), QColor(), QColor("#ffffff")},
          {QColor("#ffffff"), QColor("#444444"), QColor("#f8f8f8"), QColor("#262626"), QColor(), QColor("#ffffff")},
          {QColor("#444444"), QColor("#ffffff"), QColor("#b2b2b2"), QColor("#1a1a1a"), QColor(), QColor("#ffffff")},
          {QColor("#262626"), QColor("#ffffff"), QColor("#444444"), QColor("#f0f0f0"), QColor(), QColor("#ffffff")},
      })
{
}

Office2016Style::~Office2016Style() = default;

void Office2016Style::setAccentColorIndex(int index)
{
    if (index < 0 || index >= int(std::size(kAccents)))
        return;
    accentIndex_ = index;
    refreshRibbonWidgets();
}

CommonStyle::RibbonColors Office2016Style::ribbonColors() const
{
    RibbonColors colors = CommonStyle::ribbonColors();
    colors.accent = kAccents[accentIndex_];
    if (theme() == Colorful)
        colors.tabRow = colors.accent;
    return colors;
}

}  // namespace Qtitan
