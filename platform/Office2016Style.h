#pragma once
// One of the ribbon layer's styles, with its themes and accent colours.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Flat ribbon colours; the colourful theme paints the tab row in the accent colour,
/// chosen by index.
class Office2016Style : public CommonStyle {
    Q_OBJECT
public:
    enum Theme { Colorful, White, DarkGray, Black };

    Office2016Style();
    ~Office2016Style() override;

    /// An index outside Theme is ignored.
    void setTheme(int theme) { setThemeIndex(theme); }
    Theme theme() const { return Theme(themeIndex()); }

    /// 0 red-orange, 1 green, 2 blue, 3 purple; other indices are ignored.
    void setAccentColorIndex(int index);
    int accentColorIndex() const { return accentIndex_; }

    RibbonColors ribbonColors() const override;

private:
    int accentIndex_ = 2;
};

}  // namespace Qtitan
