// Steps 6 and 13: data columns and the column cache. getAllData hands numeric columns to
// NumPy without copying: the library never moves a column's storage while the column
// object lives, and the array keeps the column object alive through its base.
#include "python/Bindings.h"

#include <pybind11/numpy.h>

#include "oldb/IColumnDataCache.h"

namespace pyoldb {

namespace {

// Binds the column and its cache to Python and supplies getAllData, whose result depends on the
// column's data type. Numeric columns become array views on the library's storage, while texts are
// copied into a list, as NumPy has no element type for std::string. Self arrives as a Python
// object and not as an IColumn reference because the array needs that object as its base.
py::object allData(py::object self)
{
    // A py::object parameter accepts anything, so this cast is what rejects an object of another
    // type, by throwing.
    oldb::IColumn& column = self.cast<oldb::IColumn&>();
    const void* raw = column.getRawData();
    const oldb::ColumnInfo info = column.getInfo();
    // A column without storage and one of length zero both give None, not an empty array.
    if (!raw || info.size == 0)
        return py::none();
    const auto size = static_cast<py::ssize_t>(info.size);
    switch (info.dataType) {
    case oldb::DataType::DOUBLE:
        // One dimension with a stride of 8 bytes, so element 3 lies 24 bytes into the storage.
        // Without the base argument pybind11 would copy the data; with it the array is a writable
        // view, and an assignment in Python changes the column itself.
        return py::array(py::dtype::of<double>(), {size}, {py::ssize_t(sizeof(double))}, raw, self);
    case oldb::DataType::INT:
        // int32 by name: a C long is 64-bit here.
        return py::array(py::dtype::of<int32_t>(), {size}, {py::ssize_t(sizeof(int32_t))}, raw, self);
    case oldb::DataType::STRING: {
        const auto* texts = static_cast<const std::string*>(raw);
        py::list list(0);
        for (py::ssize_t i = 0; i < size; ++i) {
            // The explicit length keeps embedded NUL characters. A null error mode means strict
            // decoding: invalid UTF-8 returns null with a Python exception set, which the throw
            // below passes on, and the partly filled list is released on the way out.
            PyObject* text = PyUnicode_DecodeUTF8(texts[i].data(), static_cast<py::ssize_t>(texts[i].size()), nullptr);
            if (!text)
                throw py::error_already_set();
            // PyList_Append takes a reference of its own, so the one from decoding has to be
            // dropped on success and on failure alike, or each text would leak.
            if (PyList_Append(list.ptr(), text) != 0) {
                Py_DECREF(text);
                throw py::error_already_set();
            }
            Py_DECREF(text);
        }
        return std::move(list);
    }
    }
    return py::none();
}

}  // namespace

void registerColumn(py::module_& m)
{
    using namespace oldb;
    // The shared_ptr holder lets Python and the library own one column together, and the filtering
    // overloads need it to receive their argument. pybind11 picks between the overloads of
    // getMinData and getMaxData by the arguments given.
    py::class_<IColumn, std::shared_ptr<IColumn>>(m, "IColumn")
        .def("getInfo", &IColumn::getInfo, "Returns a read-only column snapshot.")
        .def("getData", &IColumn::getData, py::arg("index"),
             "Returns the data at the specified index as a generic Data object.")
        .def("getAllData", &allData, "Returns a reference to the internal vector containing all data.")
        .def("setData", &IColumn::setData, py::arg("index"), py::arg("data"), "Sets the data at the specified index.")
        .def("getMinData", py::overload_cast<>(&IColumn::getMinData), "Returns the minimum value in the column.")
        .def("getMinData", py::overload_cast<std::shared_ptr<IColumn>>(&IColumn::getMinData),
             py::arg("isValidColumn"), "Returns the minimum value in the column, filtering by validity.")
        .def("getMaxData", py::overload_cast<>(&IColumn::getMaxData), "Returns the maximum value in the column.")
        .def("getMaxData", py::overload_cast<std::shared_ptr<IColumn>>(&IColumn::getMaxData),
             py::arg("isValidColumn"), "Returns the maximum value in the column, filtering by validity.");
}

// Runs after the steps for keys, columns, variables, surfaces and results, because pybind11 writes
// signatures at definition time and would show an unregistered type under its C++ name. Leaving
// out columnIndex reads column 0.
void registerColumnDataCache(py::module_& m)
{
    using namespace oldb;
    py::class_<IColumnDataCache, std::shared_ptr<IColumnDataCache>>(m, "IColumnDataCache")
        .def("readVariable", &IColumnDataCache::readVariable, py::arg("variable"), py::arg("columnIndex") = size_t(0),
             "Reads and caches a variable column selected by the variable owner and column index.")
        .def("readSurface", &IColumnDataCache::readSurface, py::arg("surface"),
             "Reads and caches a surface column selected by the surface owner.")
        .def("readIndicator", &IColumnDataCache::readIndicator, py::arg("result"), py::arg("key"),
             "Reads and caches a result indicator column selected by its key.")
        .def("clear", &IColumnDataCache::clear)
        .def("clearVariables", &IColumnDataCache::clearVariables)
        .def("clearSurfaces", &IColumnDataCache::clearSurfaces)
        .def("clearIndicators", &IColumnDataCache::clearIndicators);
}

}  // namespace pyoldb
