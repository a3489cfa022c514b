#include "oldb/parse/ProgressGate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace oldb {

ProgressGate::ProgressGate(ProgressCallbacks* callbacks, std::string operation)
    : callbacks_(callbacks), operation_(std::move(operation))
{
}

void ProgressGate::info(const std::string& text)
{
    if (callbacks_ && callbacks_->info) callbacks_->info(callbacks_->context, text);
}

void ProgressGate::progress(double share)
{
    if (!callbacks_ || !callbacks_->progress || std::isnan(share)) return;
    share = std::clamp(share, 0.0, 1.0);
    if (share != 1.0 && std::fabs(share - lastShare_) < 0.005) return;
    if (share == lastShare_) return;
    lastShare_ = share;
    callbacks_->progress(callbacks_->context, share);
}

bool ProgressGate::aborted()
{
    if (!aborted_ && callbacks_ && callbacks_->aborted)
        aborted_ = callbacks_->aborted(callbacks_->context);
    return aborted_;
}

void ProgressGate::checkAbort()
{
    if (aborted()) throwAborted();
}

void ProgressGate::throwAborted() const
{
    throw IException(ErrorCode::ABORTED, operation_ + " was cancelled.");
}

}  // namespace oldb
