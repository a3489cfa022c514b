// Steps 10 and 12: destinations and stored results of scenarios.
#include "python/Bindings.h"

#include "oldb/IDestination.h"
#include "oldb/IResult.h"

namespace pyoldb {

void registerDestination(py::module_& m)
{
    using namespace oldb;
    py::class_<IDestination, std::shared_ptr<IDestination>>(m, "IDestination");
}

void registerResult(py::module_& m)
{
    using namespace oldb;
    py::class_<IResult, std::shared_ptr<IResult>>(m, "IResult");
}

}  // namespace pyoldb
