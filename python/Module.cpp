// Entry point of the Python module "pyoldb": a hand-written multi-phase initialisation
// (the binding layer of this platform only knows single-phase modules). The exec slot
// runs the registration steps once per interpreter; a module imported again in the same
// interpreter (after removal from sys.modules) is the cached, registered one.

#include "python/Bindings.h"
#include "python/VersionCheck.h"

#include "oldb/Types.h"

#include <exception>

namespace {

using namespace pyoldb;

#define PYOLDB_TEXT2(x) #x
#define PYOLDB_TEXT(x) PYOLDB_TEXT2(x)
// The release this module is built for, such as "3.11".
const char* const kCompiledVersion = PYOLDB_TEXT(PY_MAJOR_VERSION) "." PYOLDB_TEXT(PY_MINOR_VERSION);

// Registered modules of this interpreter by name, kept in the interpreter's own dict.
py::dict moduleCache()
{
    PyObject* state = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!state)
        throw py::error_already_set();
    py::dict dict = py::reinterpret_borrow<py::dict>(state);
    const char* key = "pyoldb.registered_modules";
    if (!dict.contains(key))
        dict[key] = py::dict();
    return dict[key];
}

py::object specName(py::handle module)
{
    if (py::hasattr(module, "__spec__") && !module.attr("__spec__").is_none())
        return module.attr("__spec__").attr("name");
    return module.attr("__name__");
}

/// The library's failures reach Python as before, a RuntimeError with the message, which
/// also carries the code (`code`) and whether a file was left written in place
/// (`writtenInPlace`), so that a script need not read them from the words.
void translateFailures()
{
    py::register_local_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const oldb::IException& e) {
            PyErr_SetString(PyExc_RuntimeError, e.what());
            PyObject* type = nullptr;
            PyObject* value = nullptr;
            PyObject* traceback = nullptr;
            PyErr_Fetch(&type, &value, &traceback);
            PyErr_NormalizeException(&type, &value, &traceback);
            // A message that is no UTF-8 raised its decoding error instead: left as it is.
            if (value && PyErr_GivenExceptionMatches(value, PyExc_RuntimeError)) {
                PyObject* code = PyLong_FromLong(e.code());
                if (!code || PyObject_SetAttrString(value, "code", code) != 0 ||
                    PyObject_SetAttrString(value, "writtenInPlace", e.writtenInPlace() ? Py_True : Py_False) != 0)
                    PyErr_Clear();
                Py_XDECREF(code);
            }
            PyErr_Restore(type, value, traceback);
        }
    });
}

void registerAll(py::module_& m)
{
    translateFailures();
    registerEnumerations(m);
    registerSettingsRecords(m);
    registerInformationRecords(m);
    registerProgress(m);
    registerKeys(m);
    registerColumn(m);
    registerGrid(m);
    registerVariable(m);
    registerSurface(m);
    registerDestination(m);
    registerModel(m);
    registerResult(m);
    registerColumnDataCache(m);
    registerScenario(m);
    registerTree(m);
    registerQueue(m);
    registerProject(m);
    registerFunctions(m);
}

PyObject* createModule(PyObject* spec, PyModuleDef*)
{
    try {
        py::object name = py::reinterpret_borrow<py::object>(spec).attr("name");
        py::dict cache = moduleCache();
        if (cache.contains(name))
            return py::object(cache[name]).release().ptr();
        return PyModule_NewObject(name.ptr());
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}

int execModule(PyObject* module)
{
    try {
        py::module_ m = py::reinterpret_borrow<py::module_>(module);
        py::dict cache = moduleCache();
        py::object name = specName(m);
        if (cache.contains(name))
            return 0;  // the create slot handed back the registered module
        registerAll(m);
        cache[name] = m;
        return 0;
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return -1;
}

PyModuleDef_Slot moduleSlots[] = {
    {Py_mod_create, reinterpret_cast<void*>(&createModule)},
    {Py_mod_exec, reinterpret_cast<void*>(&execModule)},
    {0, nullptr},
};

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "pyoldb",
    nullptr,  // no module docstring
    0,        // no module state
    nullptr,
    moduleSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_pyoldb()
{
    const char* running = Py_GetVersion();
    if (!versionMatches(kCompiledVersion, running)) {
        PyErr_SetString(PyExc_ImportError, versionMismatchMessage(kCompiledVersion, running).c_str());
        return nullptr;
    }
    try {
        py::detail::get_internals();
    } catch (py::error_already_set& e) {
        py::raise_from(e, PyExc_ImportError, "initialization failed");
        return nullptr;
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
    return PyModuleDef_Init(&moduleDefinition);
}
