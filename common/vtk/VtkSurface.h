#pragma once
// A surface mesh with colour, opacity, edges and a thin slab cut along a plane.

#include "common/vtk/VtkObject.h"

class vtkDataSetMapper;
class vtkPlane;
class vtkUniformGrid;

class VtkSurface : public VtkObject {
public:
    /// The grid is the source of the bounds; the mesh comes with setData.
    VtkSurface(vtkSmartPointer<vtkActor> actor, vtkSmartPointer<vtkDataSetMapper> mapper,
               vtkSmartPointer<vtkUniformGrid> grid);
    ~VtkSurface() override;

    void setData(vtkSmartPointer<vtkPolyData> data) override;
    vtkSmartPointer<vtkPolyData> data() const override;
    void bounds(double bounds[6]) const override;

    void setCutPlane(const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                     double fraction) override;
    /// Without a mesh nothing changes.
    void setCutEnabled(bool enabled) override;
    void disableCut() override;
    bool isCutEnabled() const { return cutEnabled_; }
    /// Half the slab's thickness, in model units.
    double cutOffset() const { return cutOffset_; }

    vtkSmartPointer<vtkDataSetMapper> mapper() const;
    vtkSmartPointer<vtkPlane> plane() const;

private:
    /// Gives the mapper the slab within cutOffset of the plane, or the whole mesh when
    /// the cut is off or the slab holds nothing.
    void applyCut();

    vtkSmartPointer<vtkDataSetMapper> mapper_;
    vtkSmartPointer<vtkPolyData> data_;
    vtkSmartPointer<vtkPlane> plane_;
    vtkSmartPointer<vtkUniformGrid> grid_;
    bool cutEnabled_ = false;
    double cutOffset_ = 0.01;
};
