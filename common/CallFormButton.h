#pragma once
// The large checkable ribbon button that opens a form.

#include <QPointer>
#include <QWidget>

class QAction;
class QIcon;
class QScreen;

namespace Qtitan {
class RibbonButton;
class RibbonGroup;
}  // namespace Qtitan

/// Puts one large ribbon button (text under the icon) into a ribbon group, driven by a
/// checkable action named `objectName`, which is also the help-catalog key of the
/// action's tool tip. The button and the action belong to the group and die with it;
/// this object, owned by its parent, only keeps them sized to the screen's DPI.
class CallFormButton : public QWidget {
    Q_OBJECT
public:
    CallFormButton(Qtitan::RibbonGroup* group, const QIcon& icon, const QString& text, const QString& objectName,
                   QWidget* parent = nullptr);
    ~CallFormButton() override;

    /// The form's action (null once the group is gone); tab controllers connect to its
    /// triggered() signal.
    QAction* action() const;
    /// The ribbon button (null once the group is gone).
    Qtitan::RibbonButton* button() const;
    void setCheckable(bool checkable);

    /// Button size limits in pixels for a logical DPI.
    struct Size {
        int minimumWidth;
        int maximumWidth;
        int height;
    };
    static Size sizeForDpi(double logicalDpi);
    /// Sizes the button from the logical DPI of the active window's screen, else of
    /// this widget's window, else of the primary screen; nothing without a screen.
    void updateSize();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScreen* screenToFollow() const;

    QPointer<Qtitan::RibbonButton> button_;
    QPointer<QAction> action_;
};
