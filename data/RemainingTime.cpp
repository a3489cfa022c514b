#include "data/RemainingTime.h"

#include <cmath>

namespace {

const QString kFormat = QStringLiteral("hh:mm:ss");

}  // namespace

void RemainingTimeEstimate::start()
{
    lastPercent_ = -1;
    estimate_ = QTime();
    // No reference until the first multiple of 5 percent: a run estimated at more than
    // an hour from its start must not show zero.
    reference_ = QTime();
    days_ = 0;
}

std::optional<QString> RemainingTimeEstimate::tick(double percent, qint64 elapsedSeconds)
{
    if (percent < 0.0 || percent > 100.0)
        return QString();
    if (percent == double(lastPercent_)) {
        if (percent >= 100.0)
            return std::nullopt;
        if (!estimate_.isValid())
            return QString();  // nothing estimated yet, nothing to count down
        // Counting down stops at zero; from midnight with days left it takes one of them.
        if (estimate_ == QTime(0, 0, 0) && days_ > 0) {
            --days_;
            estimate_ = QTime(23, 59, 59);
        } else if (estimate_ >= QTime(0, 0, 1)) {
            estimate_ = estimate_.addSecs(-1);
        } else {
            estimate_ = QTime(0, 0, 0);
        }
    } else {
        lastPercent_ = int(percent);
        if (lastPercent_ % 5 == 0)
            reference_ = estimate_;
        if (percent <= 0.0)
            return QString();  // nothing to extrapolate from yet
        const double seconds = double(elapsedSeconds) / percent * (100.0 - percent);
        days_ = int(seconds / 86400.0);
        const double whole = std::floor(seconds);
        estimate_ = QTime(0, 0, 0).addSecs(int(std::fmod(whole, 86400.0))).addMSecs(int((seconds - whole) * 1000.0));
    }
    const QString prefix = QStringLiteral("Remaining time: ");
    if (reference_.isValid() && estimate_ > reference_.addSecs(3600))
        return prefix + QStringLiteral("00:00:00");
    if (days_ >= 1)
        return prefix + QStringLiteral("%1D  %2").arg(days_).arg(estimate_.toString(kFormat));
    return prefix + estimate_.toString(kFormat);
}
