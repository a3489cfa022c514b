// Progress callbacks of an opening project run without the library's registry of open
// projects locked: a callback may wait for another thread (a Python caller's interpreter
// lock, for one) that itself needs the registry to open, close or name a project.
#include "oldb/tests/TempProject.h"

#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace oldb;
using oldb::testing::TempDir;

TEST(OpenCallbacks, RunWhileOtherThreadsUseTheRegistry)
{
    TempDir dir;
    const std::string opened = dir.file("Opened.h5"), other = dir.file("Other.h5");
    createProject(opened, "Opened");  // closed again at once
    createProject(other, "Other");

    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"name of another project", [&] { readProjectName(other); }},
        {"open and close another project", [&] { readProject(other).reset(); }},
        {"create a project", [&] { createProject(dir.file("Third.h5"), "Third").reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool finished = true;
        std::vector<std::thread> helpers;  // joined once the opening is over, whatever happened
        ProgressCallbacks callbacks;
        callbacks.progress = [&](void*, double share) {
            if (share >= 1.0) return;
            auto done = std::make_shared<std::promise<void>>();
            auto ready = done->get_future();
            helpers.emplace_back([&c, done] {
                c.meanwhile();
                done->set_value();
            });
            finished = finished && ready.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        };
        auto project = readProject(opened, &callbacks);
        for (auto& h : helpers) h.join();
        EXPECT_TRUE(finished);
        EXPECT_EQ(project->getSettings().name, "Opened");
    }
}

TEST(OpenCallbacks, AFailedOpenLetsTheNextOneTry)
{
    TempDir dir;
    const std::string path = dir.file("Later.h5");
    ProgressCallbacks cancel;
    cancel.aborted = [](void*) { return true; };
    createProject(path, "Later");
    EXPECT_THROW(readProject(path, &cancel), IException);
    EXPECT_EQ(readProject(path)->getSettings().name, "Later");
}

}  // namespace

// A callback of an opening that asks for the same file on its own thread would wait for
// itself: it is refused (8), by the path and by another name of the file, and the
// opening goes on.
TEST(OpenCallbacks, TheOpeningsOwnCallbackCannotOpenTheSameFile)
{
    TempDir dir;
    const std::string path = dir.file("Self.h5"), link = dir.file("Link.h5");
    createProject(path, "Self");
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"open the path", [&] { readProject(path); }},
        {"read its name", [&] { readProjectName(path); }},
        {"open another name of it", [&] { readProject(link); }},
        {"create a project over it", [&] { createProject(path, "Other"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int code = 0;
        bool asked = false;
        ProgressCallbacks callbacks;
        callbacks.progress = [&](void*, double share) {
            if (share >= 1.0 || asked) return;
            asked = true;
            try {
                c.call();
            } catch (const IException& e) {
                code = e.code();
            }
        };
        auto project = readProject(path, &callbacks);
        EXPECT_TRUE(asked);
        EXPECT_EQ(code, ErrorCode::IN_USE);
        EXPECT_EQ(project->getSettings().name, "Self");
    }
}
