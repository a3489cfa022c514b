// The module inside an embedded interpreter, as the desktop program uses it: a project
// opened in C++ is handed to Python as the module's IProject and both sides share it.
#include "oldb/oldb.h"
#include "oldb/python/PythonEngine.h"
#include "oldb/tests/TempProject.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <pybind11/stl.h>

namespace py = pybind11;
using namespace oldb;

namespace {

// Each test gets a new project with two trees and one scenario in the first, while the interpreter
// is started once for the whole suite.
class Embedded : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PythonEngine::start(); }

    void SetUp() override
    {
        project = createProject(dir.file("Shared.h5"), "Shared");
        base = createTree(project, "Base");
        prices = createTree(project, "Prices");
        scenario = createScenario(project, base, "S1");
    }

    // Declared before project, so it is destroyed after it: the project goes before the directory
    // that holds its file.
    oldb::testing::TempDir dir;
    P project;
    Id base = 0, prices = 0, scenario = 0;
};

}  // namespace

TEST_F(Embedded, ProjectMadeInCppListsItsTreesInPython)
{
    // Taken before any Python object is made and, being declared first, released after the objects
    // below are destroyed.
    py::gil_scoped_acquire gil;
    // The import registers the bound types; py::cast(project) would fail before it.
    py::module_ pyoldb = py::module_::import("pyoldb");
    py::object handed = py::cast(project);
    EXPECT_TRUE(py::isinstance(handed, pyoldb.attr("IProject")));

    auto trees = pyoldb.attr("listTrees")(handed).cast<std::vector<std::pair<Id, std::string>>>();
    // The vectors are compared in order, so this also expects the trees in the order SetUp made
    // them.
    const std::vector<std::pair<Id, std::string>> expected{{base, "Base"}, {prices, "Prices"}};
    EXPECT_EQ(trees, expected);

    // The same object, not a copy: a tree made from Python is there for C++.
    const Id made = pyoldb.attr("createTree")(handed, "From Python").cast<Id>();
    EXPECT_TRUE(project->hasTree(made));
    EXPECT_EQ(project->getTree(made)->getInfo().name, "From Python");
}

TEST_F(Embedded, PythonKeepsTheProjectAliveAfterCppLetsGo)
{
    py::gil_scoped_acquire gil;
    py::module_ pyoldb = py::module_::import("pyoldb");
    py::object handed = py::cast(project);
    // A weak pointer does not own the project, so it can watch without keeping it alive. After the
    // reset the Python object is the remaining owner.
    std::weak_ptr<IProject> watch = project;
    project.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(pyoldb.attr("listTrees")(handed).attr("__len__")().cast<size_t>(), 2u);
    // Dropping the last Python reference destroys the holder at once, and the project with it.
    handed = py::none();
    EXPECT_TRUE(watch.expired());
}

TEST_F(Embedded, QueueChangedFromPythonIsSeenByCppAndBack)
{
    // Fetched separately from the script's own project.getQueue(), so the checks hold only if both
    // lead to the same entries.
    std::shared_ptr<IQueue> queue = project->getQueue();
    py::gil_scoped_acquire gil;
    py::module_::import("pyoldb");
    // The same dict serves each exec and eval, which is how the script's queue variable stays
    // available to the later lines.
    py::dict scope;
    scope["project"] = py::cast(project);
    scope["tree"] = base;
    scope["scenario"] = scenario;
    py::exec("queue = project.getQueue()\n"
             "queue.enqueue(tree, scenario, 4)\n",
             scope);
    ASSERT_EQ(queue->size(), 1u);
    const QueueItemData item = queue->item(0);
    EXPECT_EQ(item.treeId, base);
    EXPECT_EQ(item.scenarioId, scenario);
    EXPECT_EQ(item.priority, 4);

    // The other direction: C++ writes and Python reads.
    queue->setPriority(0, 1);
    EXPECT_EQ(py::eval("queue.priority(0)", scope).cast<int>(), 1);
    py::exec("queue.remove(queue.find(tree, scenario))\n", scope);
    EXPECT_EQ(queue->size(), 0u);
}
