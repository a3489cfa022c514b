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

    oldb::testing::TempDir dir;
    P project;
    Id base = 0, prices = 0, scenario = 0;
};

}  // namespace

TEST_F(Embedded, ProjectMadeInCppListsItsTreesInPython)
{
    py::gil_scoped_acquire gil;
    py::module_ pyoldb = py::module_::import("pyoldb");
    py::object handed = py::cast(project);
    EXPECT_TRUE(py::isinstance(handed, pyoldb.attr("IProject")));

    auto trees = pyoldb.attr("listTrees")(handed).cast<std::vector<std::pair<Id, std::string>>>();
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
    std::weak_ptr<IProject> watch = project;
    project.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(pyoldb.attr("listTrees")(handed).attr("__len__")().cast<size_t>(), 2u);
    handed = py::none();
    EXPECT_TRUE(watch.expired());
}
