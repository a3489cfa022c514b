#pragma once
// One of the ribbon layer's styles, with its themes.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Flat ribbon colours: white, light gray or dark gray.
class Office2013Style : public CommonStyle {
    Q_OBJECT
public:
    enum Theme { White, Gray, Dark };

    Office2013Style();
    ~Office2013Style() override;

    /// An index outside Theme is ignored.
    void setTheme(int theme) { setThemeIndex(theme); }
    Theme theme() const { return Theme(themeIndex()); }
};

}  // namespace Qtitan
