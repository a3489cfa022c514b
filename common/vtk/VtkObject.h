#pragma once
// What a 3-D view shows: a block volume or a surface mesh, each behind one actor.

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkPolyData;

/// Held by shared pointers; GUI thread only. The display operations below are those of
/// a surface: a volume answers the neutral values and ignores the changes it does not
/// have (its colours come from its lookup table).
class VtkObject {
public:
    virtual ~VtkObject();

    /// The actor the scene shows.
    vtkSmartPointer<vtkActor> actor() const { return actor_; }

    /// A null mesh changes nothing.
    virtual void setData(vtkSmartPointer<vtkPolyData> data);
    virtual vtkSmartPointer<vtkPolyData> data() const;
    /// Fills x min, x max, y min, y max, z min, z max of the object's grid; leaves the
    /// array as it is without one.
    virtual void bounds(double bounds[6]) const;

    /// The actor's colour (red, green, blue in 0..1); black without an actor.
    std::array<double, 3> color() const;
    void setColor(const std::array<double, 3>& rgb);
    /// 0.5 without an actor.
    double opacity() const;
    void setOpacity(double opacity);
    /// True without an actor.
    bool edgeVisibility() const;
    void setEdgeVisibility(bool visible);

    /// The plane through origin with that normal; the slab's half thickness becomes
    /// fraction times the mesh's extent along the normal's main axis.
    virtual void setCutPlane(const std::array<double, 3>& origin, const std::array<double, 3>& normal,
                             double fraction);
    virtual void setCutEnabled(bool enabled);
    virtual void disableCut();

protected:
    explicit VtkObject(vtkSmartPointer<vtkActor> actor);

    vtkSmartPointer<vtkActor> actor_;
};
