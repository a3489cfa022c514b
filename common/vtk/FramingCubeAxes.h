#pragma once
// The cube axes that frame the 3-D view, leaving out the numbers of an axis while they
// would run into each other on screen.

#include <vtkCubeAxesActor.h>

#include <array>
#include <vector>

class vtkAxisActor;
class vtkRenderer;

/// A vtkCubeAxesActor whose numbers on one axis are hidden while, seen from the renderer's
/// camera, two neighbouring numbers of that axis overlap or they are squeezed unreadable;
/// they come back once the view leaves them room. The axes' titles always stay. Labels laid out while their axis pointed at the
/// camera are laid out again once it does not. GUI thread only, like every prop.
class FramingCubeAxes : public vtkCubeAxesActor {
public:
    static FramingCubeAxes* New();
    vtkTypeMacro(FramingCubeAxes, vtkCubeAxesActor);

    /// Decides for the renderer's current camera which directions keep their labels.
    /// False when the axes were not laid out for the current bounds yet (before the first
    /// render after a change of bounds): nothing is decided then.
    bool updateLabelVisibility(vtkRenderer* renderer);

    /// Decides on the labels from the renderer's camera, then draws.
    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    /// False when the last render found the axes laid out for older bounds, or laid
    /// them out again: one more render shows the labels as decided.
    bool labelsSettled() const { return labelsSettled_; }

    /// One of the four parallel axes of direction 0 (x), 1 (y) or 2 (z); for inspection.
    vtkAxisActor* axisActor(int direction, int index) const;

    /// Four corners in display pixels, in order: along the text's baseline first.
    using Outline = std::array<std::array<double, 2>, 4>;
    struct Label {
        Outline outline;
        /// Width over height of the text as its font draws it.
        double naturalAspect = 1.0;
    };
    /// Each label of an axis as the renderer's camera would draw it now; the corners of
    /// a label that cannot be placed are not finite.
    static std::vector<Label> labelsOnScreen(vtkAxisActor* axis, vtkRenderer* renderer);
    /// Whether a label is drawn squeezed, along or across its baseline, to less than
    /// `fraction` of its natural proportions (a label turned nearly edge-on).
    static bool squeezed(const Label& label, double fraction);
    /// The length of an axis on screen, in display pixels.
    static double screenLength(vtkAxisActor* axis, vtkRenderer* renderer);
    /// Whether two outlines come closer than `margin` pixels.
    static bool overlap(const Outline& a, const Outline& b, double margin);

protected:
    FramingCubeAxes() = default;
    ~FramingCubeAxes() override = default;

private:
    bool labelsSettled_ = false;

    FramingCubeAxes(const FramingCubeAxes&) = delete;
    void operator=(const FramingCubeAxes&) = delete;
};
