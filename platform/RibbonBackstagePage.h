#pragma once
// A page of the backstage view.

#include <QWidget>

namespace Qtitan {

/// The base of the pages shown beside the backstage's menu (RibbonBackstageView::addPage);
/// a plain widget that fills its background.
class RibbonBackstagePage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonBackstagePage(QWidget* parent = nullptr);
    ~RibbonBackstagePage() override;
};

}  // namespace Qtitan
