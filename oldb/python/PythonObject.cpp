/*
 * Implements a counted handle in which object_ is either null or stands for one strong reference.
 * Copies go through addReference and releases through reset and dropReference, which take the
 * interpreter lock themselves, while fromBorrowed and fromOwned rely on the caller holding it.
 */
#include "oldb/python/PythonObject.h"

#include <Python.h>

namespace oldb {
namespace {

// Reference counts change only under the interpreter lock; a process whose
// interpreter is gone (or going) leaks the reference instead of crashing.
bool interpreterUsable()
{
    return Py_IsInitialized() && !_Py_IsFinalizing();
}

void addReference(PyObject* object)
{
    if (!object || !interpreterUsable())
        return;
    PyGILState_STATE state = PyGILState_Ensure();
    Py_INCREF(object);
    PyGILState_Release(state);
}

void dropReference(PyObject* object)
{
    if (!object || !interpreterUsable())
        return;
    PyGILState_STATE state = PyGILState_Ensure();
    Py_DECREF(object);
    PyGILState_Release(state);
}

}  // namespace

PythonObject::PythonObject(const PythonObject& other) : object_(other.object_)
{
    addReference(object_);
}

PythonObject::PythonObject(PythonObject&& other) noexcept : object_(other.object_)
{
    other.object_ = nullptr;
}

PythonObject& PythonObject::operator=(const PythonObject& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped, so an object that lives only
        // through the old one survives the switch, for instance when both handles hold the same
        // object.
        addReference(other.object_);
        reset();
        object_ = other.object_;
    }
    return *this;
}

PythonObject& PythonObject::operator=(PythonObject&& other) noexcept
{
    if (this != &other) {
        reset();
        object_ = other.object_;
        other.object_ = nullptr;
    }
    return *this;
}

PythonObject::~PythonObject()
{
    reset();
}

PythonObject PythonObject::fromBorrowed(_object* object)
{
    PythonObject result;
    Py_XINCREF(object);
    result.object_ = object;
    return result;
}

PythonObject PythonObject::fromOwned(_object* object)
{
    PythonObject result;
    result.object_ = object;
    return result;
}

void PythonObject::reset()
{
    // The member is cleared before the release because the decrement can run Python code that
    // reaches this handle again; it then finds the handle empty.
    PyObject* object = object_;
    object_ = nullptr;
    dropReference(object);
}

}  // namespace oldb
