/*
 * Keeps one render window and swaps the renderer inside it whenever the scene starts over. A
 * grid's geometry becomes a bounding box, the box goes to new cube axes, and the camera is fitted
 * to those axes before the first draw. Actors then come and go on the current renderer, so a
 * renderer, camera or axes pointer fetched before a reset belongs to the old scene. Drawing goes
 * through render(), which repeats until the axis labels are settled or its passes run out.
 */
#include "common/vtk/Vtk.h"

#include "common/vtk/FramingCubeAxes.h"

#include <QVTKOpenGLStereoWidget.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp3D.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The reset at the end gives renderer_ and cubeAxes_ their first objects, with or without a
// widget; the axes start on the zero bounds_.
Vtk::Vtk(QVTKOpenGLStereoWidget* widget)
    : widget_(widget), renderWindow_(vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New())
{
    if (widget_) {
        widget_->setEnableHiDPI(true);
        widget_->setRenderWindow(renderWindow_);
    }
    resetRenderer();
}

Vtk::~Vtk() = default;

Vtk::Bounds Vtk::gridBounds(const std::array<uint32_t, 3>& counts, const std::array<double, 3>& sizes,
                            const std::array<double, 3>& origin, double azimuth)
{
    const double ox = origin[0], oy = origin[1], oz = origin[2];
    const double far[3] = {ox + counts[0] * sizes[0], oy + counts[1] * sizes[1], oz + counts[2] * sizes[2]};
    if (azimuth == 0.0)
        return {ox, far[0], oy, far[1], oz, far[2]};

    // Azimuth counts clockwise while the rotation formula counts counter-clockwise, hence the
    // minus; VtkVolume::build() turns the blocks with the same sign.
    const double a = -azimuth * 3.141592653589793 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinite starts let the first corner set both ends. The turn is about the vertical, so z
    // needs no search.
    Bounds b{inf, -inf, inf, -inf, oz, far[2]};
    for (double x : {ox, far[0]}) {
        for (double y : {oy, far[1]}) {
            const double rx = ox + (x - ox) * c - (y - oy) * s;
            const double ry = oy + (x - ox) * s + (y - oy) * c;
            b[0] = std::min(b[0], rx);
            b[1] = std::max(b[1], rx);
            b[2] = std::min(b[2], ry);
            b[3] = std::max(b[3], ry);
        }
    }
    return b;
}

void Vtk::setGridGeometry(const std::array<uint32_t, 3>& counts, const std::array<double, 3>& sizes,
                          const std::array<double, 3>& origin, double azimuth)
{
    counts_ = counts;
    sizes_ = sizes;
    origin_ = origin;
    azimuth_ = azimuth;
    bounds_ = gridBounds(counts, sizes, origin, azimuth);
    resetRenderer();
}

void Vtk::resetRenderer()
{
    vtkRendererCollection* renderers = renderWindow_->GetRenderers();
    // Removing shrinks the list itself, so the first renderer is taken until none is left.
    while (renderers->GetNumberOfItems() > 0)
        renderWindow_->RemoveRenderer(renderers->GetFirstRenderer());

    renderer_ = vtkSmartPointer<vtkRenderer>::New();
    renderer_->SetBackground(1.0, 1.0, 1.0);
    renderWindow_->AddRenderer(renderer_);
    // Needs the new renderer_ in place, because the axes follow that renderer's camera.
    createCubeAxes();
    render();
}

void Vtk::createCubeAxes()
{
    cubeAxes_ = vtkSmartPointer<FramingCubeAxes>::New();
    cubeAxes_->SetBounds(bounds_.data());
    cubeAxes_->SetFlyModeToOuterEdges();

    const char* const labelFormat = "%6.1f";
    cubeAxes_->SetXLabelFormat(labelFormat);
    cubeAxes_->SetYLabelFormat(labelFormat);
    cubeAxes_->SetZLabelFormat(labelFormat);
    // Mine coordinates run in the thousands: scaled by a power of ten, neighbouring ticks
    // would all read alike ("1.0 1.0 1.1"), so the labels keep whole metres.
    cubeAxes_->SetLabelScaling(false, 0, 0, 0);
    for (vtkProperty* lines :
         {cubeAxes_->GetXAxesLinesProperty(), cubeAxes_->GetYAxesLinesProperty(), cubeAxes_->GetZAxesLinesProperty()})
        lines->SetColor(0, 0, 0);
    for (int axis = 0; axis < 3; ++axis) {
        cubeAxes_->GetTitleTextProperty(axis)->SetColor(0, 0, 0);
        cubeAxes_->GetLabelTextProperty(axis)->SetColor(0, 0, 0);
    }
    cubeAxes_->GetLabelTextProperty(2)->SetOrientation(90);

    cubeAxes_->SetCamera(renderer_->GetActiveCamera());
    renderer_->AddViewProp(cubeAxes_);
    // The axes are the only prop so far, so the camera frames their box even before an actor
    // arrives.
    renderer_->ResetCamera();
}

void Vtk::addActor(vtkSmartPointer<vtkActor> actor)
{
    if (renderer_ && actor)
        renderer_->AddActor(actor);
}

void Vtk::removeActor(vtkSmartPointer<vtkActor> actor)
{
    if (renderer_ && actor)
        renderer_->RemoveActor(actor);
}

void Vtk::fitToActor(vtkSmartPointer<vtkProp3D> prop)
{
    if (!prop || !renderer_)
        return;
    double b[6];
    prop->GetBounds(b);
    cubeAxes_->SetBounds(b);
    cubeAxes_->Modified();
    // Comes after the axes took the new box, since the camera is fitted to the visible props, axes
    // included.
    renderer_->ResetCamera();
    render();
}

void Vtk::render()
{
    // Without a widget no GL context exists, and rendering would crash.
    if (!widget_)
        return;
    // One call draws at most three times, this draw and two repeats, so labels that stay unsettled
    // cannot hold the GUI thread in a loop.
    renderWindow_->Render();
    // New bounds lay their labels out during a render, and labels laid out in a view
    // along their axis need one more: draw again until the labels are decided.
    for (int pass = 0; pass < 2 && cubeAxes_ && !cubeAxes_->labelsSettled(); ++pass)
        renderWindow_->Render();
    widget_->update();
}

vtkSmartPointer<vtkRenderer> Vtk::renderer() const
{
    return renderer_;
}

vtkSmartPointer<vtkCubeAxesActor> Vtk::cubeAxes() const
{
    // The conversion to the base class pointer needs the full FramingCubeAxes type, which the
    // header only declares.
    return cubeAxes_;
}

vtkSmartPointer<vtkGenericOpenGLRenderWindow> Vtk::renderWindow() const
{
    return renderWindow_;
}
