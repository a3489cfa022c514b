#pragma once
// Progress, status texts and cancellation of one long operation of the report and
// legacy code, over an optional callbacks record.

#include "oldb/Types.h"

#include <string>

namespace oldb::report {

class Steps {
public:
    /// `callbacks` may be null; `operation` names the work in the cancel message.
    Steps(ProgressCallbacks* callbacks, std::string operation)
        : callbacks_(callbacks), operation_(std::move(operation))
    {
    }
    void info(const std::string& text) const
    {
        if (callbacks_ && callbacks_->info) callbacks_->info(callbacks_->context, text);
    }
    void progress(double share) const
    {
        if (callbacks_ && callbacks_->progress)
            callbacks_->progress(callbacks_->context, share < 0 ? 0 : (share > 1 ? 1 : share));
    }
    /// Throws IException 9 when the caller asked to stop.
    void checkAbort() const
    {
        if (callbacks_ && callbacks_->aborted && callbacks_->aborted(callbacks_->context))
            throw IException(ErrorCode::ABORTED, operation_ + " was cancelled");
    }

private:
    ProgressCallbacks* callbacks_;
    std::string operation_;
};

}  // namespace oldb::report
