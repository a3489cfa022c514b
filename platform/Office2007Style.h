#pragma once
// One of the ribbon layer's styles, with its themes.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Ribbon colours in blue, black, silver or aqua.
class Office2007Style : public CommonStyle {
    Q_OBJECT
public:
    enum Theme { Blue, Black, Silver, Aqua };

    Office2007Style();
    ~Office2007Style() override;

    /// An index outside Theme is ignored.
    void setTheme(int theme) { setThemeIndex(theme); }
    Theme theme() const { return Theme(themeIndex()); }
};

}  // namespace Qtitan
