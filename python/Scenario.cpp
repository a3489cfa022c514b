// Step 14: the scenario object.
#include "python/Bindings.h"

#include "oldb/IScenario.h"

namespace pyoldb {

void registerScenario(py::module_& m)
{
    using namespace oldb;
    py::class_<IScenario, std::shared_ptr<IScenario>>(m, "IScenario");
}

}  // namespace pyoldb
