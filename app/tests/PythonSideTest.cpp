// What the shell calls of the Python side, through the bridge, against the real
// package without a display.
#include "common/PythonBridge.h"
#include "app/tests/PythonStandIns.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// None when the call failed, else whether it answered a Python bool True.
std::optional<bool> serverReady()
{
    std::optional<bool> ready;
    try {
        run_sync("ol_interface.app_wrapper", "is_server_ready",
                 [&ready](py::object answer) {
                     ready = py::isinstance<py::bool_>(answer) && answer.cast<bool>();
                 },
                 nullptr);
    } catch (const std::exception&) {
    }
    return ready;
}

}  // namespace

TEST(PythonSide, StartsReportsReadinessSizesWizardsAndStops)
{
    unsetenv("DISPLAY");  // the wizard host must not reach a display here
    std::unique_ptr<oldb::PythonJob> job = run_async("ol_interface", "start_server", nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->name, "ol_interface.start_server");
    job.reset();  // the start goes on without anyone holding it
    EXPECT_TRUE(QTest::qWaitFor([] { return serverReady() == std::optional<bool>(true); }, 20000));

    for (const char* type : {"onboarding_welcome", "run_batch", "sbc"}) {
        int width = 0;
        int height = 0;
        run_sync("ol_interface", "get_wizard_size",
                 [&](py::object answer) { readWizardSize(answer, width, height); }, nullptr,
                 std::string(type));
        EXPECT_GT(width, 0) << type;
        EXPECT_GT(height, 0) << type;
    }
    EXPECT_TRUE(apptest::pythonEval<bool>(
        "__import__('ol_interface.app_wrapper').app_wrapper.backend_context.project is None"));

    run_sync("ol_interface", "stop_server", nullptr, nullptr);
    EXPECT_EQ(serverReady(), std::optional<bool>(false));
}
