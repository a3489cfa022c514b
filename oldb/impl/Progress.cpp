/*
 * Tracks the progress of one operation and passes changes on to optional host callbacks. The
 * working thread sets a value or counts steps, and the result is stored under the tracker's lock,
 * then published. Another thread can read a snapshot or request an abort, which the worker notices
 * the next time it calls aborted.
 */
#include "oldb/impl/Progress.h"

#include <algorithm>

namespace oldb::impl {

// Callbacks are called after the lock is released: they may call back into the tracker.

bool Progress::aborted()
{
    bool flag, toThrow;
    {
        std::lock_guard<std::mutex> g(mutex_);
        flag = abort_;
        toThrow = throwOnAbortion_;
    }
    // The host is asked only when no abort was requested here. Its answer is not stored, so
    // isAbortRequested stays false after a host abort.
    if (!flag && callbacks_.aborted) flag = callbacks_.aborted(callbacks_.context);
    if (flag && toThrow) throw IException(ErrorCode::ABORTED, "The operation was cancelled");
    return flag;
}

void Progress::reset()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        value_ = 0.0;
        info_.clear();
        // Withdraws an earlier abort request. The range, the step count and the throw setting
        // survive a reset.
        abort_ = false;
        counter_ = 0;
    }
    publish(0.0);
}

void Progress::refresh()
{
    if (callbacks_.refresh) callbacks_.refresh(callbacks_.context);
}

void Progress::finish()
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        value_ = 1.0;
    }
    publish(1.0);
}

void Progress::publish(double value)
{
    if (callbacks_.progress) callbacks_.progress(callbacks_.context, value);
}

void Progress::setValue(double value)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        value_ = value;
    }
    publish(value);
}

void Progress::updateFromCounter()
{
    // A step count takes precedence over a range. With neither set, the value stays as it was.
    if (steps_ > 0) {
        // Capped, so 12 steps counted of 10 give 1.0 and not 1.2.
        value_ = std::min(1.0, static_cast<double>(counter_) / steps_);
    } else if (maximum_ > minimum_) {
        double c = std::clamp(static_cast<double>(counter_), static_cast<double>(minimum_), static_cast<double>(maximum_));
        // For a range of 10 to 30, a counter of 15 gives 5 / 20 = 0.25.
        value_ = (c - minimum_) / (static_cast<double>(maximum_) - minimum_);
    }
}

void Progress::setMinimum(uint32_t minimum)
{
    std::lock_guard<std::mutex> g(mutex_);
    minimum_ = minimum;
    // Keeps the counter from lying below the new minimum.
    counter_ = std::max<uint64_t>(counter_, minimum);
}
void Progress::setMaximum(uint32_t maximum)
{
    std::lock_guard<std::mutex> g(mutex_);
    maximum_ = maximum;
}
void Progress::setRange(uint32_t minimum, uint32_t maximum)
{
    std::lock_guard<std::mutex> g(mutex_);
    minimum_ = minimum;
    maximum_ = maximum;
    counter_ = minimum;
}
void Progress::setSteps(uint32_t steps)
{
    std::lock_guard<std::mutex> g(mutex_);
    steps_ = steps;
    counter_ = 0;
}
void Progress::step(uint32_t steps)
{
    double v;
    {
        std::lock_guard<std::mutex> g(mutex_);
        counter_ += steps;
        updateFromCounter();
        // Copied under the lock, so publish needs no lock.
        v = value_;
    }
    publish(v);
}

double Progress::getValue()
{
    std::lock_guard<std::mutex> g(mutex_);
    return value_;
}

void Progress::setInfo(const std::string& info)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        info_ = info;
    }
    if (callbacks_.info) callbacks_.info(callbacks_.context, info);
}

void Progress::setThrowOnAbortion(bool throwOnAbortion)
{
    std::lock_guard<std::mutex> g(mutex_);
    throwOnAbortion_ = throwOnAbortion;
}

int Progress::question(const std::string& message)
{
    // Without a host callback the answer is 0.
    return callbacks_.question ? callbacks_.question(callbacks_.context, message) : 0;
}

std::string Progress::getInfo()
{
    std::lock_guard<std::mutex> g(mutex_);
    return info_;
}

void Progress::requestAbort()
{
    std::lock_guard<std::mutex> g(mutex_);
    abort_ = true;
}

bool Progress::isAbortRequested()
{
    std::lock_guard<std::mutex> g(mutex_);
    return abort_;
}

ProgressSnapshot Progress::snapshot()
{
    std::lock_guard<std::mutex> g(mutex_);
    return {value_, info_, abort_};
}

}  // namespace oldb::impl
