/*
 * Shows either a whole mesh or a thin slab of it through one mapper. The setters record the mesh,
 * the plane and the cut flag, and applyCut() turns that state into the mapper's input. The source
 * mesh is kept untouched, so switching the cut off brings it back whole.
 */
#include "common/vtk/VtkSurface.h"

#include <vtkActor.h>
#include <vtkClipPolyData.h>
#include <vtkDataSetMapper.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkUniformGrid.h>

VtkSurface::VtkSurface(vtkSmartPointer<vtkActor> actor, vtkSmartPointer<vtkDataSetMapper> mapper,
                       vtkSmartPointer<vtkUniformGrid> grid)
    : VtkObject(std::move(actor)),
      mapper_(std::move(mapper)),
      plane_(vtkSmartPointer<vtkPlane>::New()),
      grid_(std::move(grid))
{
    plane_->SetNormal(0.0, 0.0, 1.0);
}

VtkSurface::~VtkSurface() = default;

void VtkSurface::setData(vtkSmartPointer<vtkPolyData> data)
{
    // Only stores the mesh; it reaches the mapper with the next applyCut(), and cutOffset_ keeps
    // its value until the next setCutPlane().
    if (data)
        data_ = std::move(data);
}

vtkSmartPointer<vtkPolyData> VtkSurface::data() const
{
    return data_;
}

void VtkSurface::bounds(double bounds[6]) const
{
    if (grid_)
        grid_->GetBounds(bounds);
}

void VtkSurface::setCutPlane(const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                             double fraction)
{
    if (!plane_)
        return;
    plane_->SetOrigin(origin.data());
    plane_->SetNormal(normal.data());
    if (data_) {
        double b[6];
        data_->GetBounds(b);
        // The first component above 0.5 picks the axis, z before y, otherwise x. For normal (0, 0,
        // 1), a mesh from z 0 to 200 and fraction 0.01 the offset is 2, so a plane at z = 50 shows
        // 48 to 52.
        const int axis = normal[2] > 0.5 ? 2 : normal[1] > 0.5 ? 1 : 0;
        cutOffset_ = fraction * (b[2 * axis + 1] - b[2 * axis]);
    }
    if (cutEnabled_)
        applyCut();
}

void VtkSurface::setCutEnabled(bool enabled)
{
    if (!data_)
        return;
    cutEnabled_ = enabled;
    applyCut();
}

void VtkSurface::disableCut()
{
    cutEnabled_ = false;
    applyCut();
}

void VtkSurface::applyCut()
{
    if (!mapper_ || !data_)
        return;
    vtkSmartPointer<vtkPolyData> shown = data_;
    if (cutEnabled_) {
        double o[3], n[3];
        plane_->GetOrigin(o);
        plane_->GetNormal(n);
        const double d = cutOffset_;
        // Two planes bound the slab, d to either side of the cut plane, with their normals
        // pointing outwards.
        auto upper = vtkSmartPointer<vtkPlane>::New();
        upper->SetOrigin(o[0] + d * n[0], o[1] + d * n[1], o[2] + d * n[2]);
        upper->SetNormal(n);
        auto lower = vtkSmartPointer<vtkPlane>::New();
        lower->SetOrigin(o[0] - d * n[0], o[1] - d * n[1], o[2] - d * n[2]);
        lower->SetNormal(-n[0], -n[1], -n[2]);

        auto below = vtkSmartPointer<vtkClipPolyData>::New();
        below->SetInputData(data_);
        below->SetClipFunction(upper);
        // Inside-out clipping keeps the side the normal points away from, here what lies below the
        // upper plane; the second clip then removes what lies beyond the lower one.
        below->InsideOutOn();
        below->Update();
        auto slab = vtkSmartPointer<vtkClipPolyData>::New();
        slab->SetInputData(below->GetOutput());
        slab->SetClipFunction(lower);
        slab->InsideOutOn();
        slab->Update();
        if (slab->GetOutput()->GetNumberOfCells() > 0)
            shown = slab->GetOutput();
    }
    mapper_->SetInputData(shown);
    mapper_->Modified();
    mapper_->Update();
}

vtkSmartPointer<vtkDataSetMapper> VtkSurface::mapper() const
{
    return mapper_;
}

vtkSmartPointer<vtkPlane> VtkSurface::plane() const
{
    return plane_;
}
