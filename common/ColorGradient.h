#pragma once
// The colour ramp of charts and surfaces.

#include <QColor>
#include <QList>

/// Stops added in order are spaced evenly over [0, 1]; colours between two stops are
/// interpolated linearly.
class ColorGradient {
public:
    void addColor(const QColor& color);
    int count() const { return stops_.size(); }

    /// The colour at x. Positions outside [0, 1] extrapolate from the nearest pair of
    /// stops and wrap each channel above 255 by its remainder after 255, as the
    /// surface colours have always been drawn. With one stop that stop, with none an
    /// invalid colour.
    QColor colorAt(double x) const;

private:
    QList<QColor> stops_;
};
