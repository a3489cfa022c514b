// Step 7: the immutable block grid. Overloads of one name are told apart by the
// argument's class; an integer is a linear index.
#include "python/Bindings.h"

#include "oldb/IGrid.h"

namespace pyoldb {

// Binds the grid as a read-only calculator between coordinates, cell indices and linear indices.
// No constructor is exposed, so Python gets a grid from the library, for example through
// createGrid. Methods sharing a name may return different things: get2DIndex gives a linear index
// for an integer but a cell pair for coordinates, so a new overload needs an argument class that
// pybind11 can tell from the existing ones.
void registerGrid(py::module_& m)
{
    using namespace oldb;
    // The shared_ptr holder lets Python and the library own one grid together; pybind11's default
    // holder could not take over a shared_ptr returned by the library. Linear indices are size_t,
    // so a negative one raises TypeError instead of wrapping round. By the descriptions below, a
    // grid of 4 by 3 by 2 cells has a 2D size of 12 and a 3D size of 24.
    py::class_<IGrid, std::shared_ptr<IGrid>>(m, "IGrid")
        .def("getInfo", &IGrid::getInfo, "Returns the immutable grid information.")
        .def("get2DSize", &IGrid::get2DSize, "Returns the total number of cells in the XY plane (nx * ny).")
        .def("get3DSize", &IGrid::get3DSize, "Returns the total number of cells in the grid (nx * ny * nz).")
        .def("getIndex", py::overload_cast<const Vector2d&>(&IGrid::getIndex), py::arg("coords"),
             "Calculates the 2D linear index from XY coordinates.")
        .def("getIndex", py::overload_cast<const Vector3d&>(&IGrid::getIndex), py::arg("coords"),
             "Calculates the 3D linear index from XYZ coordinates.")
        .def("getIndex", py::overload_cast<const Vector2s&>(&IGrid::getIndex), py::arg("indexes"),
             "Calculates the 2D linear index from grid cell indices (ix, iy).")
        .def("getIndex", py::overload_cast<const Vector3s&>(&IGrid::getIndex), py::arg("indexes"),
             "Calculates the 3D linear index from grid cell indices (ix, iy, iz).")
        .def("get2DIndex", py::overload_cast<size_t>(&IGrid::get2DIndex), py::arg("index3d"),
             "Converts a 3D linear index to a 2D linear index.")
        .def("get2DIndex", py::overload_cast<const Vector2d&>(&IGrid::get2DIndex), py::arg("coords"),
             "Calculates 2D cell indices (ix, iy) from XY coordinates.")
        .def("get3DIndex", py::overload_cast<size_t>(&IGrid::get3DIndex), py::arg("index2d"),
             "Converts a 2D linear index to cell indices (assuming iz=0).")
        .def("get3DIndex", py::overload_cast<const Vector3d&>(&IGrid::get3DIndex), py::arg("coords"),
             "Calculates 3D cell indices (ix, iy, iz) from XYZ coordinates.")
        .def("get2DCoords", py::overload_cast<size_t>(&IGrid::get2DCoords), py::arg("index2d"),
             "Calculates XY coordinates from a 2D linear index.")
        .def("get2DCoords", py::overload_cast<const Vector2s&>(&IGrid::get2DCoords), py::arg("indexes"),
             "Calculates XY coordinates from 2D cell indices (ix, iy).")
        .def("get3DCoords", py::overload_cast<size_t>(&IGrid::get3DCoords), py::arg("index3d"),
             "Calculates XYZ coordinates from a 3D linear index.")
        .def("get3DCoords", py::overload_cast<const Vector3s&>(&IGrid::get3DCoords), py::arg("indexes"),
             "Calculates XYZ coordinates from 3D cell indices (ix, iy, iz).");
}

}  // namespace pyoldb
