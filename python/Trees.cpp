// Steps 15 and 16: decision trees and the project's persistent run queue, the same
// queue the desktop program works on. Every queue call and every tree call but the
// filtered listing releases the interpreter lock around the library call.
#include "python/Bindings.h"

#include "oldb/IQueue.h"
#include "oldb/ITree.h"

namespace pyoldb {

// Binds ITree with a shared_ptr holder, so a tree held by Python stays alive after C++ drops its
// own pointer. While a call has the interpreter lock released, other Python threads run and may
// enter the same tree, so the lock does not serialise these calls.
void registerTree(py::module_& m)
{
    using namespace oldb;
    // getScenarioIds runs with the lock held because its filter can be a Python callable that is
    // called back during the listing. Its default None arrives in C++ as an empty function, so
    // getScenarioIds() lists without a filter. A new method that touches Python objects while it
    // runs must not take ReleaseLock() either.
    py::class_<ITree, std::shared_ptr<ITree>>(m, "ITree")
        .def("getInfo", &ITree::getInfo, ReleaseLock(), "Returns a read-only tree snapshot.")
        .def("getSettings", &ITree::getSettings, ReleaseLock(), "Returns the mutable tree settings.")
        .def("setSettings", &ITree::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable tree settings.")
        .def("hasScenario", &ITree::hasScenario, py::arg("id"), ReleaseLock(),
             "Checks if a scenario with the given ID exists in this tree.")
        .def("getScenario", &ITree::getScenario, py::arg("id"), ReleaseLock(),
             "Returns the scenario object for the given ID.")
        .def("getScenarioIds", &ITree::getScenarioIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all scenarios matching the optional filter function.")
        .def("push", &ITree::push, ReleaseLock(), "Persists pending changes to the database.")
        .def("fetch", &ITree::fetch, ReleaseLock(), "Reloads tree data from the database.")
        .def("copy", &ITree::copy, ReleaseLock(), "Creates a copy of the tree and returns the new ID.")
        .def("createScenario", &ITree::createScenario, py::arg("name"), ReleaseLock(),
             "Creates a new scenario in the tree and returns its ID.")
        .def("eraseScenario", &ITree::eraseScenario, py::arg("id"), ReleaseLock(),
             "Removes the scenario with the given ID from the tree.")
        .def("reorderScenarios", &ITree::reorderScenarios, py::arg("orderedScenarioIds"), ReleaseLock(),
             "Defines a custom display order for scenarios.");
}

// Binds the queue and its entry record. An index names a position, not an entry, so it can go
// stale once entries are removed or moved; scripts get a fresh one from find(treeId, scenarioId)
// just before they use it. overload_cast picks the three-argument enqueue, and since a member
// pointer carries no C++ defaults, the priority default of 2 is given again here and must stay in
// step with the one in QueueItemData's constructor.
void registerQueue(py::module_& m)
{
    using namespace oldb;
    // A plain value type: an item that Python holds is its own copy, so writing item.priority
    // leaves the queue as it was, and setPriority is the call that changes an entry.
    // QueueItemData(7) has treeId 7, scenarioId UNDEFINED_ID and priority 2.
    py::class_<QueueItemData>(m, "QueueItemData")
        .def(py::init<Id, Id, int32_t>(), py::arg("treeId") = UNDEFINED_ID, py::arg("scenarioId") = UNDEFINED_ID,
             py::arg("priority") = 2)
        .def_readwrite("treeId", &QueueItemData::treeId)
        .def_readwrite("scenarioId", &QueueItemData::scenarioId)
        .def_readwrite("priority", &QueueItemData::priority);
    // The run mode and outcome the library keeps beside each entry belong to the
    // desktop's run road and are not exposed.
    py::class_<IQueue, std::shared_ptr<IQueue>>(m, "IQueue")
        .def("size", &IQueue::size, ReleaseLock())
        .def("enqueue", py::overload_cast<Id, Id, int32_t>(&IQueue::enqueue), py::arg("treeId"),
             py::arg("scenarioId"), py::arg("priority") = 2, ReleaseLock())
        .def("remove", &IQueue::remove, py::arg("index"), ReleaseLock())
        .def("find", &IQueue::find, py::arg("treeId"), py::arg("scenarioId"), ReleaseLock())
        .def("item", &IQueue::item, py::arg("index"), ReleaseLock())
        .def("priority", &IQueue::priority, py::arg("index"), ReleaseLock())
        .def("start", &IQueue::start, py::arg("treeId"), py::arg("scenarioId"), ReleaseLock())
        .def("getProgress", &IQueue::getProgress, py::arg("treeId"), py::arg("scenarioId"), ReleaseLock())
        .def("stop", &IQueue::stop, py::arg("treeId"), py::arg("scenarioId"), ReleaseLock())
        .def("setPriority", &IQueue::setPriority, py::arg("index"), py::arg("priority"), ReleaseLock())
        .def("moveUp", &IQueue::moveUp, py::arg("index"), ReleaseLock())
        .def("moveDown", &IQueue::moveDown, py::arg("index"), ReleaseLock())
        .def("clear", &IQueue::clear, ReleaseLock());
}

}  // namespace pyoldb
