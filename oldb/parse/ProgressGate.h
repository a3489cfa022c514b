#pragma once
// Forwards progress, status texts and cancellation between a long operation and
// its optional ProgressCallbacks. Used on the thread that runs the operation only.

#include "oldb/Types.h"

#include <string>

namespace oldb {

class ProgressGate {
public:
    /// `callbacks` may be null; `operation` names the work in the abort message.
    ProgressGate(ProgressCallbacks* callbacks, std::string operation);

    void info(const std::string& text);
    /// Reports the completed share, clamped to 0..1; repeats of nearly the same
    /// share are dropped so a tight loop may call it freely.
    void progress(double share);
    /// True once `aborted` answered true (asked again on every call until then).
    bool aborted();
    /// Throws IException code 9 when the operation must stop.
    void checkAbort();
    [[noreturn]] void throwAborted() const;

private:
    ProgressCallbacks* callbacks_;
    std::string operation_;
    double lastShare_ = -1.0;
    bool aborted_ = false;
};

}  // namespace oldb
