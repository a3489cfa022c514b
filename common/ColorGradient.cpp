#include "common/ColorGradient.h"

#include <cmath>
#include <cstdint>

namespace {

/// One channel: truncated toward zero, then read as an unsigned 32-bit number and
/// wrapped past 255.
int channel(double value)
{
    // Clamped first: converting a double beyond int64 (or NaN) is undefined.
    if (!std::isfinite(value))
        value = 0.0;
    value = std::fmax(-9.0e18, std::fmin(9.0e18, value));
    auto wrapped = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(value)));
    if (wrapped > 255u)
        wrapped %= 255u;
    return int(wrapped);
}

}  // namespace

void ColorGradient::addColor(const QColor& color)
{
    stops_.append(color);
}

QColor ColorGradient::colorAt(double x) const
{
    const int n = stops_.size();
    if (n == 0)
        return QColor();
    if (n == 1)
        return stops_.front();
    const double step = 1.0 / double(n - 1);
    int i = n - 1;
    for (int k = 1; k < n; ++k) {
        if (double(k) * step >= x) {
            i = k;
            break;
        }
    }
    const double t = (x - double(i - 1) * step) / step;
    const QColor& hi = stops_.at(i);
    const QColor& lo = stops_.at(i - 1);
    return QColor(channel(hi.red() * t + lo.red() * (1.0 - t)), channel(hi.green() * t + lo.green() * (1.0 - t)),
                  channel(hi.blue() * t + lo.blue() * (1.0 - t)), 255);
}
