#include "common/vtk/FramingCubeAxes.h"

#include <vtkAxisActor.h>
#include <vtkAxisFollower.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <limits>

vtkStandardNewMacro(FramingCubeAxes);

namespace {

/// Labels closer than this many pixels read as one.
constexpr double kLabelGap = 2.0;
/// Text squeezed below this share of its proportions no longer reads.
constexpr double kLeastProportion = 0.5;

/// The interval of an outline's corners projected on a direction.
void project(const FramingCubeAxes::Outline& outline, double nx, double ny, double& low, double& high)
{
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (const auto& p : outline) {
        const double d = p[0] * nx + p[1] * ny;
        low = std::min(low, d);
        high = std::max(high, d);
    }
}

double distance(const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    return std::hypot(b[0] - a[0], b[1] - a[1]);
}

bool finite(const FramingCubeAxes::Outline& outline)
{
    for (const auto& p : outline)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return false;
    return true;
}

}  // namespace

int FramingCubeAxes::RenderOpaqueGeometry(vtkViewport* viewport)
{
    // The labels' visibility must be settled before any of them is drawn in this frame.
    labelsSettled_ = updateLabelVisibility(vtkRenderer::SafeDownCast(viewport));
    return Superclass::RenderOpaqueGeometry(viewport);
}

vtkAxisActor* FramingCubeAxes::axisActor(int direction, int index) const
{
    if (index < 0 || index >= NUMBER_OF_ALIGNED_AXIS)
        return nullptr;
    switch (direction) {
    case 0:
        return XAxes[index];
    case 1:
        return YAxes[index];
    case 2:
        return ZAxes[index];
    default:
        return nullptr;
    }
}

std::vector<FramingCubeAxes::Label> FramingCubeAxes::labelsOnScreen(vtkAxisActor* axis, vtkRenderer* renderer)
{
    std::vector<Label> shown;
    if (!axis || !renderer)
        return shown;
    vtkAxisFollower** labels = axis->GetLabelActors();
    for (int i = 0; i < axis->GetNumberOfLabelsBuilt(); ++i) {
        vtkAxisFollower* label = labels[i];
        if (!label || !label->GetMapper())
            continue;
        // The follower turns and scales its text for the camera only when asked.
        label->ComputeTransformMatrix(renderer);
        vtkMatrix4x4* matrix = label->GetMatrix();
        double b[6];
        label->GetMapper()->GetBounds(b);
        const double corners[4][2] = {{b[0], b[2]}, {b[1], b[2]}, {b[1], b[3]}, {b[0], b[3]}};
        Label placed;
        placed.naturalAspect = b[3] > b[2] ? (b[1] - b[0]) / (b[3] - b[2]) : 1.0;
        for (int c = 0; c < 4; ++c) {
            const double local[4] = {corners[c][0], corners[c][1], 0.0, 1.0};
            double world[4];
            matrix->MultiplyPoint(local, world);
            renderer->SetWorldPoint(world[0] / world[3], world[1] / world[3], world[2] / world[3], 1.0);
            renderer->WorldToDisplay();
            double display[3];
            renderer->GetDisplayPoint(display);
            placed.outline[size_t(c)] = {display[0], display[1]};
        }
        shown.push_back(placed);
    }
    return shown;
}

bool FramingCubeAxes::squeezed(const Label& label, double fraction)
{
    const double along = distance(label.outline[0], label.outline[1]);
    const double across = distance(label.outline[1], label.outline[2]);
    if (along <= 0.0 || across <= 0.0)
        return true;
    const double proportion = (along / across) / label.naturalAspect;
    return proportion < fraction || proportion > 1.0 / fraction;
}

bool FramingCubeAxes::overlap(const Outline& a, const Outline& b, double margin)
{
    // Separating axes of two convex quadrilaterals: the normals of their edges.
    for (const Outline* shape : {&a, &b}) {
        for (size_t i = 0; i < 4; ++i) {
            const auto& p = (*shape)[i];
            const auto& q = (*shape)[(i + 1) % 4];
            double nx = q[1] - p[1], ny = p[0] - q[0];
            const double length = std::hypot(nx, ny);
            if (length < 1e-9)
                continue;
            nx /= length;
            ny /= length;
            double aLow, aHigh, bLow, bHigh;
            project(a, nx, ny, aLow, aHigh);
            project(b, nx, ny, bLow, bHigh);
            if (aHigh + margin <= bLow || bHigh + margin <= aLow)
                return false;
        }
    }
    return true;
}

double FramingCubeAxes::screenLength(vtkAxisActor* axis, vtkRenderer* renderer)
{
    double ends[2][3];
    for (int e = 0; e < 2; ++e) {
        const double* p = e == 0 ? axis->GetPoint1() : axis->GetPoint2();
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        renderer->GetDisplayPoint(ends[e]);
    }
    return std::hypot(ends[1][0] - ends[0][0], ends[1][1] - ends[0][1]);
}

bool FramingCubeAxes::updateLabelVisibility(vtkRenderer* renderer)
{
    if (!renderer)
        return false;
    const double* bounds = GetBounds();
    // Decided per axis: of the four parallel axes of a direction only those on the view's
    // outer edges are drawn, and the numbers of one that is not drawn say nothing.
    vtkTypeBool visible[3][NUMBER_OF_ALIGNED_AXIS];
    std::fill(&visible[0][0], &visible[0][0] + 3 * NUMBER_OF_ALIGNED_AXIS, vtkTypeBool(1));
    bool relayout = false;
    for (int direction = 0; direction < 3; ++direction) {
        const double low = bounds[2 * direction], high = bounds[2 * direction + 1];
        const double tolerance = 1e-6 * std::max(1.0, std::abs(high - low));
        for (int index = 0; index < NUMBER_OF_ALIGNED_AXIS; ++index) {
            vtkAxisActor* axis = axisActor(direction, index);
            // Labels and their places are laid out in the first render after a change of
            // bounds; before it they belong to the old bounds.
            const double from = axis->GetPoint1()[direction], to = axis->GetPoint2()[direction];
            if (std::abs(std::min(from, to) - low) > tolerance || std::abs(std::max(from, to) - high) > tolerance)
                return false;
            const std::vector<Label> shown = labelsOnScreen(axis, renderer);
            for (size_t i = 0; i < shown.size() && visible[direction][index]; ++i) {
                if (!finite(shown[i].outline)) {
                    // Laid out while the axis pointed at the camera, the label got no valid
                    // place and would never be drawn again: lay it out anew once the axis
                    // shows length, and show nothing of it before.
                    if (screenLength(axis, renderer) > 1.0)
                        relayout = true;
                    else
                        visible[direction][index] = 0;
                    continue;
                }
                if (squeezed(shown[i], kLeastProportion)
                    || (i > 0 && finite(shown[i - 1].outline)
                        && overlap(shown[i - 1].outline, shown[i].outline, kLabelGap)))
                    visible[direction][index] = 0;
            }
        }
    }
    // Only the numbers go, on each axis itself: the cube's own switch of a direction hides
    // its title as well, and the planner would lose the axis's name with them.
    for (int direction = 0; direction < 3; ++direction)
        for (int index = 0; index < NUMBER_OF_ALIGNED_AXIS; ++index)
            axisActor(direction, index)->SetLabelVisibility(visible[direction][index]);
    if (relayout) {
        Modified();
        return false;
    }
    return true;
}
