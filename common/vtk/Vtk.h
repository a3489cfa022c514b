#pragma once
// The scene behind one 3-D view: render window, renderer and the cube axes that frame
// the block model's grid.

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>

class FramingCubeAxes;
class QVTKOpenGLStereoWidget;
class vtkActor;
class vtkCubeAxesActor;
class vtkGenericOpenGLRenderWindow;
class vtkProp3D;
class vtkRenderer;

/// Held by a shared pointer by the page that owns the widget; GUI thread only.
/// addActor and removeActor do not render: call render after them.
class Vtk {
public:
    /// Box of the grid as VTK takes bounds: x min, x max, y min, y max, z min, z max.
    using Bounds = std::array<double, 6>;

    /// The widget (not owned) shows the scene; with null the scene keeps its state but
    /// never renders.
    explicit Vtk(QVTKOpenGLStereoWidget* widget);
    ~Vtk();
    Vtk(const Vtk&) = delete;
    Vtk& operator=(const Vtk&) = delete;

    /// Stores the grid (block counts, block sizes in metres, origin, azimuth in degrees
    /// clockwise seen from above), frames it and starts an empty scene.
    void setGridGeometry(const std::array<uint32_t, 3>& counts, const std::array<double, 3>& sizes,
                         const std::array<double, 3>& origin, double azimuth);
    /// The axis-aligned box around the grid turned by the azimuth about its origin.
    static Bounds gridBounds(const std::array<uint32_t, 3>& counts, const std::array<double, 3>& sizes,
                             const std::array<double, 3>& origin, double azimuth);
    const Bounds& bounds() const { return bounds_; }

    /// A new renderer with new cube axes; every actor added before is dropped.
    void resetRenderer();
    void addActor(vtkSmartPointer<vtkActor> actor);
    void removeActor(vtkSmartPointer<vtkActor> actor);
    /// Frames the prop's bounds with the axes and the camera; the grid's bounds stay
    /// stored, so the next reset frames the grid again. A null prop changes nothing.
    void fitToActor(vtkSmartPointer<vtkProp3D> prop);
    void render();

    vtkSmartPointer<vtkRenderer> renderer() const;
    vtkSmartPointer<vtkCubeAxesActor> cubeAxes() const;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow() const;

private:
    void createCubeAxes();

    QVTKOpenGLStereoWidget* widget_;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow_;
    vtkSmartPointer<vtkRenderer> renderer_;
    vtkSmartPointer<FramingCubeAxes> cubeAxes_;
    Bounds bounds_{};
    std::array<uint32_t, 3> counts_{};
    std::array<double, 3> sizes_{};
    std::array<double, 3> origin_{};
    double azimuth_ = 0.0;  // degrees
};
