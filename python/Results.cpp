// Steps 10 and 12: destinations and stored results of scenarios. Destination calls
// release the interpreter lock around the library call; result calls keep it.
#include "python/Bindings.h"

#include "oldb/IDestination.h"
#include "oldb/IResult.h"

namespace pyoldb {

// Binds destinations and stored results, which share one pattern: getSettings gives a copy to
// edit, setSettings hands it back, push stores it and fetch reloads. Both classes are held by
// shared_ptr, so Python and the library can own the same object together.
void registerDestination(py::module_& m)
{
    using namespace oldb;
    // Each method is bound by its plain address, which compiles only while it has no overload;
    // adding one in C++ calls for an explicit choice here. copy returns an ID, so the new object
    // is then obtained with the project's getDestination.
    py::class_<IDestination, std::shared_ptr<IDestination>>(m, "IDestination")
        .def("getInfo", &IDestination::getInfo, ReleaseLock(), "Returns a read-only destination snapshot.")
        .def("getSettings", &IDestination::getSettings, ReleaseLock(), "Returns the mutable destination settings.")
        .def("setSettings", &IDestination::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable destination settings.")
        .def("push", &IDestination::push, ReleaseLock(), "Persists pending changes to the database.")
        .def("fetch", &IDestination::fetch, ReleaseLock(), "Reloads destination data from the database.")
        .def("copy", &IDestination::copy, ReleaseLock(), "Creates a copy of the destination and returns the new ID.");
}

// Runs after the key and column steps, so the signatures below can name those types.
void registerResult(py::module_& m)
{
    using namespace oldb;
    // Two separate paths: push and fetch handle the metadata, while indicator columns go through
    // pushIndicator and readIndicator, each call moving the one column its key selects.
    py::class_<IResult, std::shared_ptr<IResult>>(m, "IResult")
        .def("getInfo", &IResult::getInfo, "Returns a read-only result snapshot.")
        .def("getSettings", &IResult::getSettings, "Returns the mutable result settings.")
        .def("setSettings", &IResult::setSettings, py::arg("settings"), "Replaces the mutable result settings.")
        .def("getVariableId", &IResult::getVariableId, py::arg("key"),
             "Returns the generated variable ID selected by the key.")
        .def("getSurfaceId", &IResult::getSurfaceId, py::arg("key"),
             "Returns the generated surface ID selected by the key.")
        .def("getSurfaceIds", &IResult::getSurfaceIds, py::arg("modelId"),
             "Returns period surface IDs for a model, excluding topography.")
        .def("readIndicator", &IResult::readIndicator, py::arg("key"), "Reads the indicator column selected by the key.")
        .def("pushIndicator", &IResult::pushIndicator, py::arg("key"), py::arg("column"),
             "Persists the indicator column selected by the key.")
        .def("fetch", &IResult::fetch, "Reloads the mutable result metadata.")
        .def("push", &IResult::push, "Persists the mutable result metadata.");
}

}  // namespace pyoldb
