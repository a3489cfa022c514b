// Step 4: progress snapshot, progress callbacks and the library's tracker. A Python
// callable stored in the callbacks takes the interpreter lock itself when the library
// calls it, from whatever thread.
#include "python/Bindings.h"

#include "oldb/IProgress.h"

namespace pyoldb {

// Exposes progress reporting to Python in both directions: a script hands its callables to the
// library through ProgressCallbacks, and watches or steers an operation through IProgress, whose
// snapshot method returns a ProgressSnapshot. The snapshot type is registered before the tracker
// so that pybind11 can write its Python name into the signature text of that method; a type still
// unknown at that moment would appear under its C++ name. No binding here releases the interpreter
// lock, so the tracker's methods run with it held.
void registerProgress(py::module_& m)
{
    using namespace oldb;
    // Has no constructor in Python, so a script cannot make one itself, and assigning to a field
    // raises AttributeError. The fields belong to one moment, whereas getValue, getInfo and
    // isAbortRequested called in turn may straddle an update from another thread.
    py::class_<ProgressSnapshot>(m, "ProgressSnapshot")
        .def_readonly("value", &ProgressSnapshot::value)
        .def_readonly("info", &ProgressSnapshot::info)
        .def_readonly("abortRequested", &ProgressSnapshot::abortRequested);

    // The context crosses as None or a capsule: None is stored as a null pointer, and a stored
    // non-null address reads back as a capsule. Only the bare address is kept, so whoever sets it
    // must keep its target alive while the callbacks may use it.
    py::class_<ProgressCallbacks>(m, "ProgressCallbacks", "Callbacks for monitoring operation progress.")
        .def(py::init<>())
        .def_property(
            "context", [](const ProgressCallbacks& c) { return c.context; },
            [](ProgressCallbacks& c, void* context) { c.context = context; }, "Context pointer for the callbacks.")
        // The library reports completed shares of 1, never percents.
        .def_readwrite("progress", &ProgressCallbacks::progress, "Function called to update progress (0-1).")
        .def_readwrite("info", &ProgressCallbacks::info, "Function called to update the status message.")
        .def_readwrite("aborted", &ProgressCallbacks::aborted, "Function called to check if the user cancelled.")
        .def_readwrite("refresh", &ProgressCallbacks::refresh, "Function called to refresh the UI.")
        .def_readwrite("question", &ProgressCallbacks::question, "Function called to ask the user a question.");

    // The shared_ptr holder keeps a tracker alive while either Python or the library still owns
    // it. A call of step() passes 1 through the default argument, step(5) passes 5.
    py::class_<IProgress, std::shared_ptr<IProgress>>(m, "IProgress")
        .def("aborted", &IProgress::aborted, "Returns true if the operation has been cancelled.")
        .def("reset", &IProgress::reset, "Resets the progress tracker to its initial state.")
        .def("refresh", &IProgress::refresh, "Forces a UI refresh.")
        .def("finish", &IProgress::finish, "Marks the operation as complete.")
        .def("setValue", &IProgress::setValue, py::arg("value"), "Sets the current progress value.")
        .def("setMinimum", &IProgress::setMinimum, py::arg("min"), "Sets the minimum progress value.")
        .def("setMaximum", &IProgress::setMaximum, py::arg("max"), "Sets the maximum progress value.")
        .def("setRange", &IProgress::setRange, py::arg("min"), py::arg("max"), "Sets the progress range.")
        .def("setSteps", &IProgress::setSteps, py::arg("steps"), "Sets the total number of steps.")
        .def("step", &IProgress::step, py::arg("steps") = 1u, "Increments the current progress by a number of steps.")
        .def("getValue", &IProgress::getValue, "Returns the current progress value.")
        .def("setInfo", &IProgress::setInfo, py::arg("info"), "Sets the current status message.")
        .def("setThrowOnAbortion", &IProgress::setThrowOnAbortion, py::arg("throw"),
             "Determines if an exception should be thrown when aborted.")
        .def("question", &IProgress::question, py::arg("message"), "Prompts the user with a question.")
        .def("getInfo", &IProgress::getInfo, "Returns the stored status message.")
        .def("requestAbort", &IProgress::requestAbort, "Requests cooperative cancellation.")
        .def("isAbortRequested", &IProgress::isAbortRequested, "Returns whether native cancellation was requested.")
        .def("snapshot", &IProgress::snapshot, "Returns an atomic progress snapshot.");
}

}  // namespace pyoldb
