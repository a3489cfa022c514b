#pragma once
// The registration routines of the module, one per step of the module's exec slot, in
// the order it runs them; later steps refer to the types of earlier ones.

#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace pyoldb {

namespace py = pybind11;

/// Releases the interpreter lock around the library call only.
using ReleaseLock = py::call_guard<py::gil_scoped_release>;

/// A file path handed to the library: a Python text with an embedded NUL would name
/// the file before the NUL in every system call, so it is refused (ValueError).
inline const std::string& filePath(const std::string& path, const char* argument)
{
    if (path.find('\0') != std::string::npos)
        throw py::value_error(std::string(argument) + " holds a NUL character");
    return path;
}

void registerEnumerations(py::module_& m);       // 1
void registerSettingsRecords(py::module_& m);    // 2
void registerInformationRecords(py::module_& m); // 3
void registerProgress(py::module_& m);           // 4
void registerKeys(py::module_& m);               // 5
void registerColumn(py::module_& m);             // 6
void registerGrid(py::module_& m);               // 7
void registerVariable(py::module_& m);           // 8, with Vector3v and the unit dicts
void registerSurface(py::module_& m);            // 9
void registerDestination(py::module_& m);        // 10
void registerModel(py::module_& m);              // 11
void registerResult(py::module_& m);             // 12
void registerColumnDataCache(py::module_& m);    // 13
void registerScenario(py::module_& m);           // 14
void registerTree(py::module_& m);               // 15
void registerQueue(py::module_& m);              // 16
void registerProject(py::module_& m);            // 17
void registerFunctions(py::module_& m);          // 18

}  // namespace pyoldb
