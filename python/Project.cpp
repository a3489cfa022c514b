// Step 17: the open project. The filtered listings and the wizard-data walks keep the
// interpreter lock; every other method releases it around the library call.
#include "python/Bindings.h"
#include "python/WizardData.h"

#include "oldb/IProject.h"

namespace pyoldb {

// Binds the open project, the object from which a script reaches destinations, models, trees and
// the queue, mostly by ID. Settings travel as copies: a script calls getSettings, edits the
// record, hands it back with setSettings and then calls push to write the project file; editing
// the record alone changes nothing in the project. The create methods return an ID, not an object,
// so createTree is followed by getTree with that ID. registerAll runs this step after those for
// the returned types, so the signature texts carry their Python names.
void registerProject(py::module_& m)
{
    using namespace oldb;
    using Pr = IProject;
    // ReleaseLock covers just the C++ call: pybind11 converts the arguments before it and the
    // result after it with the lock held. A binding that touches Python objects in its body must
    // therefore go without it, as the two extract methods do because they build dictionaries, and
    // the filtered listings because their filter may be a Python callable. Since the lock is free
    // during the other calls, a second Python thread can enter the library meanwhile. Keyword
    // names are part of the script interface; the extract methods spell theirs with underscores,
    // unlike the rest, and pass UNDEFINED_ID for each one left out.
    py::class_<Pr, std::shared_ptr<Pr>>(m, "IProject")
        .def("getInfo", &Pr::getInfo, ReleaseLock(), "Returns a read-only project snapshot.")
        .def("getSettings", &Pr::getSettings, ReleaseLock(), "Returns the mutable project settings.")
        .def("setSettings", &Pr::setSettings, py::arg("settings"), ReleaseLock(),
             "Replaces the mutable project settings.")
        .def("hasDestination", &Pr::hasDestination, py::arg("id"), ReleaseLock(),
             "Checks if a destination with the given ID exists in the project.")
        .def("getDestination", &Pr::getDestination, py::arg("id"), ReleaseLock(),
             "Returns the destination object for the given ID.")
        .def("getDestinationIds", &Pr::getDestinationIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all destinations matching the optional filter function.")
        .def("hasModel", &Pr::hasModel, py::arg("id"), ReleaseLock(), "Checks if a model with the given ID exists.")
        .def("getModel", &Pr::getModel, py::arg("id"), ReleaseLock(), "Returns the model object for the given ID.")
        .def("getModelIds", &Pr::getModelIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all models matching the optional filter function.")
        .def("hasTree", &Pr::hasTree, py::arg("id"), ReleaseLock(), "Checks if a tree with the given ID exists.")
        .def("getTree", &Pr::getTree, py::arg("id"), ReleaseLock(), "Returns the tree object for the given ID.")
        .def("getTreeIds", &Pr::getTreeIds, py::arg("filter") = py::none(),
             "Returns a list of IDs for all trees matching the optional filter function.")
        .def("getQueue", &Pr::getQueue, ReleaseLock(), "Returns the project's persistent scenario execution queue.")
        .def("push", &Pr::push, ReleaseLock(), "Persists all pending changes to the project file.")
        .def("fetch", &Pr::fetch, ReleaseLock(), "Reloads the project data from the file.")
        .def("createDestination", &Pr::createDestination, py::arg("name"), py::arg("type"), ReleaseLock(),
             "Creates a new destination and returns its ID.")
        .def("eraseDestination", &Pr::eraseDestination, py::arg("id"), ReleaseLock(),
             "Removes the destination with the given ID.")
        .def("createModel", &Pr::createModel, py::arg("name"), py::arg("grid"), ReleaseLock(),
             "Creates a new model with the specified grid and returns its ID.")
        .def("eraseModel", &Pr::eraseModel, py::arg("id"), ReleaseLock(), "Removes the model with the given ID.")
        .def("createTree", &Pr::createTree, py::arg("name"), ReleaseLock(), "Creates a new tree and returns its ID.")
        .def("eraseTree", &Pr::eraseTree, py::arg("id"), ReleaseLock(), "Removes the tree with the given ID.")
        .def("getConfigurationSettings", &Pr::getConfigurationSettings, py::arg("modelId"), ReleaseLock(),
             "Returns a copy of the model configuration settings.")
        .def("setConfigurationSettings", &Pr::setConfigurationSettings, py::arg("modelId"), py::arg("settings"),
             ReleaseLock(), "Replaces the model configuration settings.")
        .def(
            "exportTo",
            [](Pr& project, const std::string& path, const Selection& selection) {
                // This body runs without the interpreter lock, which works because path is already
                // a std::string and no Python object is touched. A lambda is needed here because
                // the text passes through filePath, together with the argument's Python name,
                // before the library receives it.
                project.exportTo(filePath(path, "filePath"), selection);
            },
            py::arg("filePath"), py::arg("selection"), ReleaseLock(),
             "Exports a selection of trees and scenarios to a separate project file.")
        .def("importFrom", &Pr::importFrom, py::arg("project"), py::arg("selection"), ReleaseLock(),
             "Imports a selection of trees and scenarios from another project.")
        .def("reorderDestinations", &Pr::reorderDestinations, py::arg("orderedDestinationIds"), ReleaseLock(),
             "Defines a custom display order for destinations.")
        .def("reorderModels", &Pr::reorderModels, py::arg("orderedModelIds"), ReleaseLock(),
             "Defines a custom display order for models.")
        .def("reorderTrees", &Pr::reorderTrees, py::arg("orderedTreeIds"), ReleaseLock(),
             "Defines a custom display order for trees.")
        .def("extractRunBatchData", &extractRunBatchData, py::arg("current_scenario_id") = UNDEFINED_ID,
             py::arg("current_tree_id") = UNDEFINED_ID, "Extracts run-batch frontend data as Python dictionaries.")
        .def("extractSbcData", &extractSbcData, py::arg("current_scenario_id") = UNDEFINED_ID,
             py::arg("current_tree_id") = UNDEFINED_ID, "Extracts SBC frontend data as Python dictionaries.");
}

}  // namespace pyoldb
