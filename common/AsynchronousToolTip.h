#pragma once
// A tool tip that stays up for two seconds at a place the pointer is not resting on.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

/// Shows a message at a screen position (a table cell the user just edited) although
/// the pointer rests elsewhere: Qt hides such a tip almost at once, so it is shown again
/// every 50 ms until 2000 ms have passed since the request, then left to Qt's own tool
/// tip timing. The first showing comes one period after the request. A new request
/// restarts the two seconds. GUI thread only.
class AsynchronousToolTip : public QObject {
    Q_OBJECT
public:
    /// Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;
    /// Puts the text on screen at the global position.
    using Outlet = std::function<void(const QPoint&, const QString&)>;

    static constexpr int kPeriodMs = 50;
    static constexpr int kDurationMs = 2000;

    explicit AsynchronousToolTip(QObject* parent = nullptr);
    ~AsynchronousToolTip() override;

    /// Starts (or restarts) showing text at the global position.
    void showToolTip(const QPoint& position, const QString& text);
    /// True while showings are still to come.
    bool isActive() const { return pacer_.isActive(); }

    // Clock and outlet that tests replace; QElapsedTimer's clock and QToolTip::showText
    // unless changed.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setOutlet(Outlet outlet) { outlet_ = std::move(outlet); }

public slots:
    /// One period has passed: shows the tip again, or ends the sequence once the two
    /// seconds are over (also when the period ended late).
    void showToolTipFinish();

private:
    QPoint position_;
    QString text_;
    qint64 started_ = -1;  ///< clock reading of the request; -1 before the first
    QTimer pacer_;
    Clock clock_;
    Outlet outlet_;
};
