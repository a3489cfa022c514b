#pragma once
// One of the ribbon layer's styles, without themes.

#include "platform/CommonStyle.h"

namespace Qtitan {

/// Light blue ribbon colours; one look only.
class Windows7ScenicStyle : public CommonStyle {
    Q_OBJECT
public:
    Windows7ScenicStyle();
    ~Windows7ScenicStyle() override;
};

}  // namespace Qtitan
