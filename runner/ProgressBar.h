#pragma once
// The console progress bar: a scale line, a bar line and up to 51 stars per 100 steps.

#include <ostream>

namespace runner {

/// Draws like the classic text progress display: restart() prints a line end, the
/// scale and the bar; each advance that reaches the next tick prints stars, flushed at
/// once, and reaching the expected count closes the bar with a line end.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& out, unsigned long expected = 100);
    void restart(unsigned long expected);
    /// Advances one step.
    void advance();
    unsigned long count() const { return count_; }
    unsigned long expected() const { return expected_; }

    /// Progress callback: the completed share 0..1 of the current phase.
    void setShare(double share);
    /// Info callback: the text on a line of its own, then a fresh bar.
    void showInfo(const std::string& text);

private:
    void displayTick();

    std::ostream& out_;
    unsigned long count_ = 0;
    unsigned long nextTickCount_ = 0;
    unsigned long tick_ = 0;
    unsigned long expected_ = 100;
};

}  // namespace runner
