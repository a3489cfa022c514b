/*
 * Gives 3-D objects a shared base in which colour, opacity and edges act directly on the actor's
 * property, while mesh, bounds and cutting are empty defaults for subclasses to override. Each
 * property call tolerates a null actor.
 */
#include "common/vtk/VtkObject.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

VtkObject::VtkObject(vtkSmartPointer<vtkActor> actor) : actor_(std::move(actor)) {}

VtkObject::~VtkObject() = default;

void VtkObject::setData(vtkSmartPointer<vtkPolyData>) {}

vtkSmartPointer<vtkPolyData> VtkObject::data() const
{
    return nullptr;
}

void VtkObject::bounds(double[6]) const {}

std::array<double, 3> VtkObject::color() const
{
    std::array<double, 3> rgb{0.0, 0.0, 0.0};
    if (actor_)
        actor_->GetProperty()->GetColor(rgb.data());
    return rgb;
}

void VtkObject::setColor(const std::array<double, 3>& rgb)
{
    // Sets only the diffuse colour. GetColor() blends ambient, diffuse and specular by their
    // coefficients, so color() returns this value as long as those stay at VTK's defaults of 0, 1
    // and 0.
    if (actor_)
        actor_->GetProperty()->SetDiffuseColor(rgb[0], rgb[1], rgb[2]);
}

double VtkObject::opacity() const
{
    return actor_ ? actor_->GetProperty()->GetOpacity() : 0.5;
}

void VtkObject::setOpacity(double opacity)
{
    if (actor_)
        actor_->GetProperty()->SetOpacity(opacity);
}

bool VtkObject::edgeVisibility() const
{
    return actor_ ? actor_->GetProperty()->GetEdgeVisibility() != 0 : true;
}

void VtkObject::setEdgeVisibility(bool visible)
{
    if (actor_)
        actor_->GetProperty()->SetEdgeVisibility(visible);
}

void VtkObject::setCutPlane(const std::array<double, 3>&, const std::array<double, 3>&, double) {}

void VtkObject::setCutEnabled(bool) {}

void VtkObject::disableCut() {}
