/*
 * Draws a block grid either as filtered blocks or as a flat section through them. Cells pass the
 * value threshold, are turned by the azimuth, and then go through a geometry filter to the block
 * mapper or through a cutter to the section mapper. Both branches start at the same transform
 * filter, so the section holds only blocks that pass the filter. The main actor stays the same and
 * switches between the two mappers. build() wires the block branch; the constructor adds the
 * colours and the cutter.
 */
#include "common/vtk/VtkVolume.h"

#include <vtkActor.h>
#include <vtkCutter.h>
#include <vtkDataObject.h>
#include <vtkDataSetAttributes.h>
#include <vtkGeometryFilter.h>
#include <vtkLookupTable.h>
#include <vtkPlane.h>
#include <vtkPolyDataMapper.h>
#include <vtkThreshold.h>
#include <vtkTransform.h>
#include <vtkTransformFilter.h>
#include <vtkUniformGrid.h>

#include <cmath>

namespace {

// The values sit on cells, not points, and are mapped through the lookup table rather than taken
// as ready colours.
void colourByCells(vtkPolyDataMapper* mapper, double minimum, double maximum)
{
    mapper->SetScalarRange(minimum, maximum);
    mapper->SetScalarModeToUseCellData();
    mapper->SetColorModeToMapScalars();
}

}  // namespace

VtkVolume::VtkVolume(vtkSmartPointer<vtkActor> actor, vtkSmartPointer<vtkThreshold> threshold,
                     vtkSmartPointer<vtkTransform> transform, vtkSmartPointer<vtkTransformFilter> transformFilter,
                     vtkSmartPointer<vtkPolyDataMapper> mapper, double minimum, double maximum, bool isInteger,
                     vtkSmartPointer<vtkUniformGrid> grid, bool startAboveMinimum)
    : VtkObject(std::move(actor)),
      threshold_(std::move(threshold)),
      transform_(std::move(transform)),
      transformFilter_(std::move(transformFilter)),
      mapper_(std::move(mapper)),
      grid_(std::move(grid)),
      minimum_(minimum),
      maximum_(maximum),
      filterLow_(minimum),
      filterHigh_(maximum),
      isInteger_(isInteger)
{
    if (mapper_)
        colourByCells(mapper_, minimum_, maximum_);
    // Lifts the stored lower limit by a twentieth of the range: 0 to 200 starts at 10. This
    // records the number only; the threshold filter takes its limits in setRange().
    if (startAboveMinimum)
        filterLow_ = minimum_ + (maximum_ - minimum_) * 0.05;
    // An inverted or NaN range gets no table. lookupTable_ then stays null, and setRange() leaves
    // the section mapper alone.
    if (minimum_ <= maximum_ && !std::isnan(minimum_) && !std::isnan(maximum_)) {
        lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        // Runs the hue from blue at the minimum down to red at the maximum; it must be set before
        // Build() fills the table.
        lookupTable_->SetHueRange(0.667, 0.0);
        lookupTable_->SetTableRange(minimum_, maximum_);
        lookupTable_->Build();
        if (mapper_)
            mapper_->SetLookupTable(lookupTable_);
    }
    if (mapper_)
        mapper_->Modified();

    plane_ = vtkSmartPointer<vtkPlane>::New();
    // The cutter has no input yet; applyCut() connects it to the turned blocks.
    cutter_ = vtkSmartPointer<vtkCutter>::New();
    cutter_->SetCutFunction(plane_);
    cutMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
    cutMapper_->SetInputConnection(cutter_->GetOutputPort());
    cutActor_ = vtkSmartPointer<vtkActor>::New();
    cutActor_->SetMapper(cutMapper_);
    cutActor_->PickableOn();
    colourByCells(cutMapper_, minimum_, maximum_);
    if (lookupTable_)
        cutMapper_->SetLookupTable(lookupTable_);
}

VtkVolume::~VtkVolume() = default;

QSharedPointer<VtkVolume> VtkVolume::build(vtkSmartPointer<vtkUniformGrid> grid, double azimuth, double minimum,
                                           double maximum, bool isInteger, bool startAboveMinimum)
{
    auto threshold = vtkSmartPointer<vtkThreshold>::New();
    threshold->SetInputData(grid);
    // The filter reads the grid's active cell scalars, so the grid must carry its values there.
    threshold->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_CELLS,
                                      vtkDataSetAttributes::SCALARS);

    auto transform = vtkSmartPointer<vtkTransform>::New();
    if (azimuth != 0.0) {
        double o[3];
        grid->GetOrigin(o);
        // VTK applies the last call to a point first: shift the origin to zero, turn, shift back.
        // With origin (100, 50, 0) and azimuth 90, the point (110, 50, 0) becomes (10, 0, 0), then
        // (0, -10, 0), and ends at (100, 40, 0).
        transform->Translate(o[0], o[1], o[2]);
        transform->RotateWXYZ(-azimuth, 0.0, 0.0, 1.0);
        transform->Translate(-o[0], -o[1], -o[2]);
    }
    auto transformFilter = vtkSmartPointer<vtkTransformFilter>::New();
    transformFilter->SetTransform(transform);
    transformFilter->SetInputConnection(threshold->GetOutputPort());

    // Thresholding yields an unstructured grid, while the mapper takes polygons, so the outer
    // faces are extracted here.
    auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
    geometry->SetInputConnection(transformFilter->GetOutputPort());
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(geometry->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);

    return QSharedPointer<VtkVolume>::create(actor, threshold, transform, transformFilter, mapper, minimum, maximum,
                                             isInteger, grid, startAboveMinimum);
}

// This is the grid's own box, before transform_ turns the blocks; without a grid the array stays
// as the caller filled it.
void VtkVolume::bounds(double bounds[6]) const
{
    if (grid_)
        grid_->GetBounds(bounds);
}

void VtkVolume::setRange(double low, double high)
{
    filterLow_ = low;
    filterHigh_ = high;
    if (threshold_) {
        threshold_->SetLowerThreshold(low);
        threshold_->SetUpperThreshold(high);
        // Both limits are inclusive: a cell whose value equals low or high stays.
        threshold_->SetThresholdFunction(vtkThreshold::THRESHOLD_BETWEEN);
        threshold_->Update();
        threshold_->Modified();
    }
    if (cutMapper_ && lookupTable_) {
        // The section spreads its colours over the filtered values, while the block mapper keeps
        // the full minimum to maximum.
        cutMapper_->SetScalarRange(low, high);
        cutMapper_->SetLookupTable(lookupTable_);
        cutMapper_->Modified();
    }
}

void VtkVolume::setCutEnabled(bool enabled)
{
    cutEnabled_ = enabled;
    cutActor_->SetVisibility(enabled);
    if (enabled) {
        // Goes before the mapper switch, because it places the plane and gives the cutter the
        // input that drawThrough() then pulls.
        applyCut();
        drawThrough(cutMapper_);
    } else {
        if (mapper_)
            mapper_->Update();
        drawThrough(mapper_);
    }
}

// Swapping the mapper instead of the actor lets a scene that already holds actor_ show the change
// without adding anything.
void VtkVolume::drawThrough(vtkPolyDataMapper* mapper)
{
    if (!actor_ || !mapper)
        return;
    actor_->SetMapper(mapper);
    mapper->Update();
    actor_->Modified();
}

void VtkVolume::setCut(int axis, double value)
{
    cutAxis_ = axis;
    cutValue_ = value;
    // With the cut off, the axis and value just wait for setCutEnabled(true).
    if (cutEnabled_)
        applyCut();
}

void VtkVolume::setCutValue(double value)
{
    // Unlike setCut(), this does not move the plane: cutPosition() answers with the new value at
    // once, the drawn section follows at the next applyCut().
    cutValue_ = value;
}

// Reads cutValue_ as a percentage of the box along the cut axis, with the fraction dropped. For a
// box from 200 to 600, 37.9 counts as 37 and gives 200 + 400 * 37 / 100 = 348. An axis outside
// 0..2 falls back to z.
double VtkVolume::cutPosition() const
{
    // Zeroed first because bounds() writes nothing without a grid; the position is then 0.
    double b[6] = {0, 0, 0, 0, 0, 0};
    bounds(b);
    const int axis = cutAxis_ >= 0 && cutAxis_ <= 2 ? cutAxis_ : 2;
    const double lo = b[2 * axis], hi = b[2 * axis + 1];
    return lo + (hi - lo) * std::trunc(cutValue_) / 100.0;
}

void VtkVolume::applyCut()
{
    double b[6] = {0, 0, 0, 0, 0, 0};
    bounds(b);
    const int axis = cutAxis_ >= 0 && cutAxis_ <= 2 ? cutAxis_ : 2;
    double origin[3], normal[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k)
        origin[k] = (b[2 * k] + b[2 * k + 1]) / 2.0;
    // Only this coordinate places the plane, since the normal has no other component; the
    // remaining two merely centre its origin in the box.
    origin[axis] = cutPosition();
    normal[axis] = 1.0;
    plane_->SetOrigin(origin);
    plane_->SetNormal(normal);
    if (transform_ && transformFilter_)
        cutter_->SetInputConnection(transformFilter_->GetOutputPort());
    // Without an input the cutter has nothing to cut.
    if (cutter_->GetNumberOfInputConnections(0) == 0)
        return;
    cutter_->Update();
    cutMapper_->Update();
}

vtkSmartPointer<vtkThreshold> VtkVolume::threshold() const { return threshold_; }
vtkSmartPointer<vtkTransform> VtkVolume::transform() const { return transform_; }
vtkSmartPointer<vtkTransformFilter> VtkVolume::transformFilter() const { return transformFilter_; }
vtkSmartPointer<vtkPolyDataMapper> VtkVolume::mapper() const { return mapper_; }
// Null when the constructor received an inverted or NaN range.
vtkSmartPointer<vtkLookupTable> VtkVolume::lookupTable() const { return lookupTable_; }
vtkSmartPointer<vtkUniformGrid> VtkVolume::grid() const { return grid_; }
vtkSmartPointer<vtkPlane> VtkVolume::plane() const { return plane_; }
vtkSmartPointer<vtkCutter> VtkVolume::cutter() const { return cutter_; }
vtkSmartPointer<vtkPolyDataMapper> VtkVolume::cutMapper() const { return cutMapper_; }
vtkSmartPointer<vtkActor> VtkVolume::cutActor() const { return cutActor_; }
