#pragma once
// The remaining-time text of a run, recomputed once a second from its progress.

#include <QString>
#include <QTime>

#include <optional>

class RemainingTimeEstimate {
public:
    /// A new run: nothing seen yet.
    void start();
    /// The text for a tick at `percent` progress (0..100), `elapsedSeconds` after the
    /// run started: empty when there is nothing to estimate, no value when nothing is
    /// to be sent. Repeated ticks at the same whole percent count the estimate down by a
    /// second, never below zero; an estimate more than an hour above the one taken at the last multiple of
    /// 5 percent shows as zero.
    std::optional<QString> tick(double percent, qint64 elapsedSeconds);

private:
    int lastPercent_ = -1;
    QTime estimate_;
    QTime reference_;
    int days_ = 0;
};
