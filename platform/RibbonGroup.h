#pragma once
// One titled group of controls on a ribbon page.

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace Qtitan {

/// A row of controls (ribbon buttons or any other widgets) above the group's title,
/// with a thin line at its right edge that parts it from the next group. Widgets added
/// become children of the group; actions parented to the group die with it. A hidden
/// group leaves no gap on its page.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGroup(QWidget* parent = nullptr);
    explicit RibbonGroup(const QString& title, QWidget* parent = nullptr);
    ~RibbonGroup() override;

    QString title() const;
    void setTitle(const QString& title);
    /// The title's font; attributes the given font does not set follow the group's font
    /// (and so the ribbon bar's).
    QFont titleFont() const;
    void setTitleFont(const QFont& font);
    void setTitleVisible(bool visible);
    bool isTitleVisible() const { return titleVisible_; }

    /// Appends the widget to the group's row of controls; the group takes ownership.
    void addWidget(QWidget* widget);
    /// Deletes the widgets added with addWidget; other children of the group stay.
    void clear();

    /// Centres the row of controls in the group, both ways.
    void setControlsCentering(bool centering);
    bool isControlsCentering() const { return centering_; }
    /// Where the row of controls stands in the group when it needs less room than the
    /// group gives it; none (the default) is the top left.
    void setContentAlignment(Qt::Alignment alignment);
    Qt::Alignment contentAlignment() const { return alignment_; }

    /// The small button at the title's right that opens a group's further options; made
    /// on first use, hidden until shown.
    void setOptionButtonVisible(bool visible = true);
    bool isOptionButtonVisible() const;
    /// The option button's action (object name, tool tip, triggered), made on first use
    /// as a child of the group.
    QAction* optionButtonAction();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// The row that addWidget fills.
    QHBoxLayout* controlsLayout() const { return controls_; }

private:
    void applyAlignment();
    QToolButton* optionButton();

    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    QLabel* title_ = nullptr;
    QString titleText_;
    QPointer<QToolButton> optionButton_;
    bool titleVisible_ = true;
    bool optionVisible_ = false;
    bool centering_ = false;
    Qt::Alignment alignment_;
};

}  // namespace Qtitan
