/*
 * Declares the progress tracker, which combines a value between threads, a counter that can drive
 * that value, and an abort flag. The fields that change are guarded by one mutex, which is
 * released before a callback runs.
 */
#pragma once
#include "oldb/IProgress.h"

#include <mutex>

namespace oldb::impl {

/// The library's progress tracker: a lock of its own, never the project's.
class Progress final : public IProgress {
public:
    explicit Progress(ProgressCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
    bool aborted() override;
    void reset() override;
    void refresh() override;
    void finish() override;
    void setValue(double value) override;
    void setMinimum(uint32_t minimum) override;
    void setMaximum(uint32_t maximum) override;
    void setRange(uint32_t minimum, uint32_t maximum) override;
    void setSteps(uint32_t steps) override;
    void step(uint32_t steps) override;
    double getValue() override;
    void setInfo(const std::string& info) override;
    void setThrowOnAbortion(bool throwOnAbortion) override;
    int question(const std::string& message) override;
    const ProgressCallbacks& getCallbacks() override { return callbacks_; }
    std::string getInfo() override;
    void requestAbort() override;
    bool isAbortRequested() override;
    ProgressSnapshot snapshot() override;

private:
    void updateFromCounter();  // with the lock held; returns nothing, sets value_
    void publish(double value);

    std::mutex mutex_;
    // Const, so it can be read without the lock.
    const ProgressCallbacks callbacks_;
    double value_ = 0.0;
    std::string info_;
    bool abort_ = false;
    bool throwOnAbortion_ = false;
    // All zero at first, which means that step leaves the value alone until a range or a step
    // count is set.
    uint32_t minimum_ = 0, maximum_ = 0, steps_ = 0;
    // Wider than the steps added to it, so long counts do not wrap at 32 bits.
    uint64_t counter_ = 0;
};

}  // namespace oldb::impl
