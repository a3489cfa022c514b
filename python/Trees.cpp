// Steps 15 and 16: decision trees and the project's persistent run queue.
#include "python/Bindings.h"

#include "oldb/IQueue.h"
#include "oldb/ITree.h"

namespace pyoldb {

void registerTree(py::module_& m)
{
    using namespace oldb;
    py::class_<ITree, std::shared_ptr<ITree>>(m, "ITree");
}

void registerQueue(py::module_& m)
{
    using namespace oldb;
    py::class_<QueueItemData>(m, "QueueItemData")
        .def(py::init<Id, Id, int32_t>(), py::arg("treeId") = UNDEFINED_ID, py::arg("scenarioId") = UNDEFINED_ID,
             py::arg("priority") = 2)
        .def_readwrite("treeId", &QueueItemData::treeId)
        .def_readwrite("scenarioId", &QueueItemData::scenarioId)
        .def_readwrite("priority", &QueueItemData::priority);
    py::class_<IQueue, std::shared_ptr<IQueue>>(m, "IQueue");
}

}  // namespace pyoldb
