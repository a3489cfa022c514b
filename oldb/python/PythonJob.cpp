#include "oldb/python/PythonJob.h"

namespace oldb {

PythonJob::PythonJob() : finished(std::make_shared<std::atomic<bool>>(false)) {}

// The future is released by PythonObject, which takes the interpreter lock itself.
PythonJob::~PythonJob() = default;

}  // namespace oldb
