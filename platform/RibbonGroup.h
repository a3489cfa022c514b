#pragma once
// One titled group of controls on a ribbon page.

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Qtitan {

/// A row of controls (ribbon buttons or any other widgets) above the group's title,
/// with a thin line at its right edge that parts it from the next group. Widgets added
/// become children of the group; actions parented to the group die with it.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGroup(QWidget* parent = nullptr);
    explicit RibbonGroup(const QString& title, QWidget* parent = nullptr);
    ~RibbonGroup() override;

    QString title() const;
    void setTitle(const QString& title);

    /// Appends the widget to the group's row of controls; the group takes ownership.
    void addWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    /// The row that addWidget fills.
    QHBoxLayout* controlsLayout() const { return controls_; }

private:
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    QLabel* title_ = nullptr;
};

}  // namespace Qtitan
