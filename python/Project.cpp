// Step 17: the open project.
#include "python/Bindings.h"

#include "oldb/IProject.h"

namespace pyoldb {

void registerProject(py::module_& m)
{
    using namespace oldb;
    py::class_<IProject, std::shared_ptr<IProject>>(m, "IProject");
}

}  // namespace pyoldb
