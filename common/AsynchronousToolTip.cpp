/*
 * Repeats a tip with a single-shot timer: a request stores place, text and clock reading, then
 * each timeout either shows the tip and re-arms the timer or ends the sequence.
 */
#include "common/AsynchronousToolTip.h"

#include <QElapsedTimer>
#include <QToolTip>

AsynchronousToolTip::AsynchronousToolTip(QObject* parent)
    : QObject(parent),
      clock_([] {
          static const QElapsedTimer since = [] {
              QElapsedTimer timer;
              timer.start();
              return timer;
          }();
          return since.elapsed();
      }),
      outlet_([](const QPoint& position, const QString& text) { QToolTip::showText(position, text); })
{
    pacer_.setSingleShot(true);
    pacer_.setInterval(kPeriodMs);
    connect(&pacer_, &QTimer::timeout, this, &AsynchronousToolTip::showToolTipFinish);
}

AsynchronousToolTip::~AsynchronousToolTip() = default;

void AsynchronousToolTip::showToolTip(const QPoint& position, const QString& text)
{
    position_ = position;
    text_ = text;
    started_ = clock_();
    pacer_.start();
}

void AsynchronousToolTip::showToolTipFinish()
{
    // Measured by the clock, not by counting periods: at 1999 ms the tip is shown once more, at
    // 2000 ms no longer.
    if (started_ < 0 || clock_() - started_ >= kDurationMs) {
        pacer_.stop();
        return;
    }
    outlet_(position_, text_);
    pacer_.start();
}
