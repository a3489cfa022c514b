/*
 * Turns a count of steps into a text bar, with its state in four counters that restart() resets.
 * setShare() drives advance(), which calls displayTick() once the count reaches the next star's
 * threshold. Stars are only ever appended, so a share lower than the last one changes nothing.
 */
#include "runner/ProgressBar.h"

namespace runner {

ProgressBar::ProgressBar(std::ostream& out, unsigned long expected) : out_(out)
{
    restart(expected);
}

void ProgressBar::restart(unsigned long expected)
{
    count_ = nextTickCount_ = tick_ = 0;
    expected_ = expected ? expected : 1;
    out_ << "\n"
         << "0%   10   20   30   40   50   60   70   80   90   100%\n"
         << "|----|----|----|----|----|----|----|----|----|----|" << std::endl;
}

void ProgressBar::advance()
{
    if (++count_ >= nextTickCount_)
        displayTick();
}

void ProgressBar::displayTick()
{
    // With 100 expected, count 98 prints the 50th star and count 100 the 51st, because the loop
    // prints before it compares.
    const auto ticksNeeded =
        static_cast<unsigned long>((static_cast<double>(count_) / expected_) * 50.0);
    do {
        out_ << '*' << std::flush;
    } while (++tick_ < ticksNeeded);
    nextTickCount_ = static_cast<unsigned long>((tick_ / 50.0) * expected_);
    if (count_ == expected_) {
        if (tick_ < 51)
            out_ << '*';
        out_ << std::endl;
    }
}

void ProgressBar::setShare(double share)
{
    // NaN compares false and stops at once; a share above 1 stops at the full bar.
    while (count_ < expected_ && count_ < 100.0 * share)
        advance();
}

void ProgressBar::showInfo(const std::string& text)
{
    out_ << "\n" << text << "\n";
    restart(100);
}

}  // namespace runner
