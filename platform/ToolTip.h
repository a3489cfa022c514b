#pragma once
// The ribbon layer's tool tip window.

#include <QBasicTimer>
#include <QLabel>
#include <QPointer>

namespace Qtitan {

/// A tool-tip window that is a child of the widget it explains. Being a child, its
/// first polish (when it is shown) reaches that widget as QEvent::ChildPolished with
/// the tip as the child: a form's event filter on the widget learns from it that the
/// widget's help is on screen and may show more of it elsewhere.
///
/// One tip is shown at a time. It hides when the pointer leaves the widget, on a click,
/// a key or the wheel anywhere, and after about ten seconds; a hidden tip deletes
/// itself. GUI thread only.
///
/// While the application hook is held (RibbonMainWindow holds it for its life), the tool
/// tips that Qt would show for the widget under the pointer are shown as ToolTip
/// instead: a widget's own tool tip, a tab's of a QTabBar, a cell's or a header
/// section's of an item view (ToolTipRole). Tips that code shows through
/// QToolTip::showText stay Qt's.
class ToolTip : public QLabel {
    Q_OBJECT
public:
    enum WrapMode {
        NativeWrap = 0,  ///< as Qt's own tips: rich text wraps at words, plain text keeps its lines
        WordWrap = 1,    ///< every text wraps at words to a quarter of the screen's width
    };

    /// A tip of `widget`, which owns it; null makes a parentless tip.
    explicit ToolTip(const QString& text, QWidget* widget = nullptr);
    ~ToolTip() override;

    /// Shows text (plain or rich) just below and right of globalPos, as the tip of
    /// widget. A tip already shown for the same widget takes the new text and place;
    /// otherwise the shown tip goes and a new one is made. An empty text hides the tip.
    static void showToolTip(const QPoint& globalPos, const QString& text, QWidget* widget);
    static void hideToolTip();
    /// The tip on screen, or null.
    static ToolTip* current();

    /// The explained widget (the parent), or null.
    QWidget* widget() const { return parentWidget(); }

    /// For tips made from now on.
    static void setWrapMode(int mode);
    static WrapMode wrapMode();

    /// Counted: the hook stays while anyone holds it.
    static void acquireApplicationHook();
    static void releaseApplicationHook();
    static bool isApplicationHookActive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void setTipText(const QString& text);
    void place(const QPoint& globalPos);
    void restartHideTimer();

    QBasicTimer hideTimer_;
    static QPointer<ToolTip> current_;
    static WrapMode wrapMode_;
};

}  // namespace Qtitan
