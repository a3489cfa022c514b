#pragma once
// An owning reference to a Python object that callers can hold without including
// Python.h: the object type is only forward-declared here.

struct _object;  // CPython's PyObject

namespace oldb {

/// Owns one strong reference to a Python object (or none). Copying adds a
/// reference; destroying or resetting releases it, taking the interpreter lock on the
/// calling thread. Safe to destroy on any thread; after the interpreter is gone the
/// reference is leaked on purpose rather than touched.
class PythonObject {
public:
    PythonObject() = default;
    PythonObject(const PythonObject& other);
    PythonObject(PythonObject&& other) noexcept;
    PythonObject& operator=(const PythonObject& other);
    PythonObject& operator=(PythonObject&& other) noexcept;
    ~PythonObject();

    /// Takes a new reference to object (a borrowed pointer); the caller holds the lock.
    static PythonObject fromBorrowed(_object* object);
    /// Adopts a reference that the caller owns; the caller holds the lock.
    static PythonObject fromOwned(_object* object);

    /// The borrowed pointer, null when empty.
    _object* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    /// Drops the reference (takes the interpreter lock when needed).
    void reset();

private:
    _object* object_ = nullptr;
};

}  // namespace oldb
