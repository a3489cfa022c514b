#pragma once
// A block model coloured by one column, with a value filter and a slice along one axis.

#include "common/vtk/VtkObject.h"

#include <QSharedPointer>

class vtkCutter;
class vtkLookupTable;
class vtkPlane;
class vtkPolyDataMapper;
class vtkThreshold;
class vtkTransform;
class vtkTransformFilter;
class vtkUniformGrid;

/// The creator builds the pipeline grid -> threshold -> transform filter -> geometry
/// -> mapper -> actor and hands its parts over; the volume colours, filters and cuts.
class VtkVolume : public VtkObject {
public:
    /// minimum and maximum are the column's value range, fixed for the volume's life;
    /// isInteger says the column holds integers. With startAboveMinimum the stored
    /// filter low starts 5 % of the range above the minimum (the threshold itself gets
    /// a range only through setRange).
    VtkVolume(vtkSmartPointer<vtkActor> actor, vtkSmartPointer<vtkThreshold> threshold,
              vtkSmartPointer<vtkTransform> transform, vtkSmartPointer<vtkTransformFilter> transformFilter,
              vtkSmartPointer<vtkPolyDataMapper> mapper, double minimum, double maximum, bool isInteger,
              vtkSmartPointer<vtkUniformGrid> grid, bool startAboveMinimum);
    ~VtkVolume() override;

    /// The volume of a grid whose cell scalars hold one value per block (NaN for none):
    /// threshold on those scalars, the grid turned by the azimuth (degrees, clockwise
    /// seen from above) about the vertical through its origin, its outer faces drawn.
    static QSharedPointer<VtkVolume> build(vtkSmartPointer<vtkUniformGrid> grid, double azimuth, double minimum,
                                           double maximum, bool isInteger, bool startAboveMinimum);

    void bounds(double bounds[6]) const override;

    /// Keeps the cells whose value lies in [low, high]. Colours keep the value range of
    /// construction.
    void setRange(double low, double high);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double filterLow() const { return filterLow_; }
    double filterHigh() const { return filterHigh_; }
    bool isInteger() const { return isInteger_; }

    /// On: the actor draws the slice; off: the filtered blocks.
    void setCutEnabled(bool enabled) override;
    bool isCutEnabled() const { return cutEnabled_; }
    /// axis 0, 1, 2 for x, y, z; value in percent of the grid's extent on that axis.
    void setCut(int axis, double value);
    /// Stores the value without moving the slice.
    void setCutValue(double value);
    int cutAxis() const { return cutAxis_; }
    double cutValue() const { return cutValue_; }
    /// Coordinate of the slice on the cut axis (whole percents of the unrotated grid).
    double cutPosition() const;

    vtkSmartPointer<vtkThreshold> threshold() const;
    vtkSmartPointer<vtkTransform> transform() const;
    vtkSmartPointer<vtkTransformFilter> transformFilter() const;
    vtkSmartPointer<vtkPolyDataMapper> mapper() const;
    /// Null when the value range cannot colour (NaN, or minimum above maximum).
    vtkSmartPointer<vtkLookupTable> lookupTable() const;
    vtkSmartPointer<vtkUniformGrid> grid() const;
    vtkSmartPointer<vtkPlane> plane() const;
    vtkSmartPointer<vtkCutter> cutter() const;
    vtkSmartPointer<vtkPolyDataMapper> cutMapper() const;
    /// Shown while the cut is on; the scene adds it where wanted.
    vtkSmartPointer<vtkActor> cutActor() const;

private:
    void applyCut();
    /// Lets the actor draw through that mapper and updates it.
    void drawThrough(vtkPolyDataMapper* mapper);

    vtkSmartPointer<vtkThreshold> threshold_;
    vtkSmartPointer<vtkTransform> transform_;
    vtkSmartPointer<vtkTransformFilter> transformFilter_;
    vtkSmartPointer<vtkPolyDataMapper> mapper_;
    vtkSmartPointer<vtkLookupTable> lookupTable_;
    vtkSmartPointer<vtkUniformGrid> grid_;
    double minimum_;
    double maximum_;
    double filterLow_;
    double filterHigh_;
    bool isInteger_;
    vtkSmartPointer<vtkPlane> plane_;
    vtkSmartPointer<vtkCutter> cutter_;
    vtkSmartPointer<vtkPolyDataMapper> cutMapper_;
    vtkSmartPointer<vtkActor> cutActor_;
    bool cutEnabled_ = false;
    double cutValue_ = 0.0;
    int cutAxis_ = 2;
};
