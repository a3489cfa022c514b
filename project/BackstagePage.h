#pragma once
// The ribbon layer's backstage page, the base of the project page. Until the layer
// offers it, a plain widget stands in for it.

#if __has_include("platform/RibbonBackstagePage.h")
#include "platform/RibbonBackstagePage.h"
#else
#include <QWidget>

namespace Qtitan {

class RibbonBackstagePage : public QWidget {
public:
    explicit RibbonBackstagePage(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace Qtitan
#endif
