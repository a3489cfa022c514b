#pragma once
#include "oldb/Records.h"

namespace oldb {

/// Progress tracker and cooperative cancellation token. Written by a worker and read
/// or aborted from another thread: every method is thread-safe (own lock). Values are
/// shares of 1. With setSteps(n) > 0, step(k) advances a counter and the value is
/// counter / n; setMinimum/setMaximum/setRange map the counter range onto 0..1.
class IProgress {
public:
    virtual ~IProgress() = default;
    /// True when an abort was requested or the callbacks' aborted answers true; with
    /// throw-on-abortion set it throws IException 9 instead.
    virtual bool aborted() = 0;
    virtual void reset() = 0;
    virtual void refresh() = 0;
    virtual void finish() = 0;
    virtual void setValue(double value) = 0;
    virtual void setMinimum(uint32_t minimum) = 0;
    virtual void setMaximum(uint32_t maximum) = 0;
    virtual void setRange(uint32_t minimum, uint32_t maximum) = 0;
    virtual void setSteps(uint32_t steps) = 0;
    virtual void step(uint32_t steps = 1) = 0;
    virtual double getValue() = 0;
    virtual void setInfo(const std::string& info) = 0;
    virtual void setThrowOnAbortion(bool throwOnAbortion) = 0;
    /// Forwards to the callbacks' question; 0 without one.
    virtual int question(const std::string& message) = 0;
    virtual const ProgressCallbacks& getCallbacks() = 0;
    virtual std::string getInfo() = 0;
    virtual void requestAbort() = 0;
    virtual bool isAbortRequested() = 0;
    virtual ProgressSnapshot snapshot() = 0;
};

}  // namespace oldb
