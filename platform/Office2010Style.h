#pragma once
// One of the ribbon layer's styles, with its themes.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Ribbon colours in black, blue or silver.
class Office2010Style : public CommonStyle {
    Q_OBJECT
public:
    enum Theme { Black, Blue, Silver };

    Office2010Style();
    ~Office2010Style() override;

    /// An index outside Theme is ignored.
    void setTheme(int theme) { setThemeIndex(theme); }
    Theme theme() const { return Theme(themeIndex()); }
};

}  // namespace Qtitan
