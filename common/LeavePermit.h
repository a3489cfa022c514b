#pragma once
// The answer whether the project bound to the main window may be let go.

#include <functional>
#include <utility>

/// Granted or refused. A grant that gives up edits which could not be stored holds for
/// the one leave it was asked for: it lapses when the permit goes, whether that leave
/// happened or was cut short (a refusal, a Cancel), so a leave that did not happen gives
/// nothing up. Held by the code that leaves, for as long as the leave takes. GUI thread.
class LeavePermit {
public:
    /// Refused.
    LeavePermit() = default;
    /// Granted; `lapse` runs when the permit goes.
    static LeavePermit granted(std::function<void()> lapse = {})
    {
        LeavePermit permit;
        permit.granted_ = true;
        permit.lapse_ = std::move(lapse);
        return permit;
    }
    LeavePermit(LeavePermit&& other) noexcept
        : granted_(std::exchange(other.granted_, false)), lapse_(std::exchange(other.lapse_, {}))
    {
    }
    LeavePermit& operator=(LeavePermit&& other) noexcept
    {
        if (this != &other) {
            lapseNow();
            granted_ = std::exchange(other.granted_, false);
            lapse_ = std::exchange(other.lapse_, {});
        }
        return *this;
    }
    LeavePermit(const LeavePermit&) = delete;
    LeavePermit& operator=(const LeavePermit&) = delete;
    ~LeavePermit() { lapseNow(); }

    explicit operator bool() const { return granted_; }

private:
    void lapseNow()
    {
        if (auto lapse = std::exchange(lapse_, {}))
            lapse();
    }

    bool granted_ = false;
    std::function<void()> lapse_;
};
