#pragma once
// One of the ribbon layer's styles, with its themes.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Gray to black ribbon surfaces, with light text on the dark ones.
class AdobePhotoshopStyle : public CommonStyle {
    Q_OBJECT
public:
    enum Theme { LightGray, Gray, DarkGray, Black };

    AdobePhotoshopStyle();
    ~AdobePhotoshopStyle() override;

    /// An index outside Theme is ignored.
    void setTheme(int theme) { setThemeIndex(theme); }
    Theme theme() const { return Theme(themeIndex()); }
};

}  // namespace Qtitan
