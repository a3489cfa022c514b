// One project used at once from several threads: readers never see a broken state and
// a writer's pushes all arrive.
#include "TempProject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

TEST(ConcurrencyTest, ReadersAndAWriterShareOneProject)
{
    TempDir dir;
    std::string path = dir.file("busy.h5");
    P p = createProject(path, "Pit");
    Id tree = p->createTree("Base");
    Id model = p->createModel("BM", createGrid(GridInfo(0, {1, 1, 1}, {0, 0, 0}, {100, 100, 10})));
    std::vector<double> values(100000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i);
    Id field = p->getModel(model)->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, values));
    Id scenario = p->getTree(tree)->createScenario("S");

    constexpr int steps = 200;
    std::atomic<bool> failed{false};
    std::atomic<int> writes{0};
    std::vector<std::thread> threads;

    // Writer: scenario settings, periods, queue and new scenarios, each pushed.
    threads.emplace_back([&] {
        try {
            for (int k = 1; k <= steps; ++k) {
                auto s = p->getTree(tree)->getScenario(scenario);
                s->setSettings(ScenarioSettings("S", std::to_string(k), 0));
                s->createPeriod();
                s->push();
                p->getQueue()->enqueue(tree, scenario, k % 5 + 1);
                if (k % 20 == 0) p->getTree(tree)->createScenario("extra " + std::to_string(k));
                ++writes;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "writer: " << e.what();
            failed = true;
        }
    });
    // Readers: listings, settings and whole columns, with fresh handles each time.
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&, r] {
            try {
                while (writes < steps && !failed) {
                    auto ids = p->getTree(tree)->getScenarioIds();
                    EXPECT_FALSE(ids.empty());
                    for (Id id : ids) p->getTree(tree)->getScenario(id)->getInfo();
                    auto s = p->getTree(tree)->getScenario(scenario);
                    EXPECT_LE(s->getPeriodFroms().size(), size_t(steps));
                    if (r == 0) {
                        auto col = p->getModel(model)->getVariable(field)->readColumnRange(0, 99990, 10);
                        EXPECT_EQ(std::get<double>(col->getData(9)), 99999.0);
                    }
                    auto q = p->getQueue();
                    if (q->size() > 0) EXPECT_EQ(q->item(0).scenarioId, scenario);
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "reader: " << e.what();
                failed = true;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(writes.load(), steps);
    p.reset();
    P again = readProject(path);
    auto s = again->getTree(tree)->getScenario(scenario);
    EXPECT_EQ(s->getInfo().description, std::to_string(steps));
    EXPECT_EQ(s->getPeriodFroms().size(), size_t(steps));
    EXPECT_EQ(again->getTree(tree)->getScenarioIds().size(), size_t(1 + steps / 20));
}

TEST(ConcurrencyTest, AFilterMayCallBackIntoTheProjectFromAnotherThread)
{
    TempDir dir;
    P p = createProject(dir.file("f.h5"), "Pit");
    Id tree = p->createTree("Base");
    for (int i = 0; i < 5; ++i) p->getTree(tree)->createScenario("S" + std::to_string(i));
    // The filter waits for another thread that needs the project: it would deadlock
    // if the listing held the project lock while filtering.
    auto ids = p->getTree(tree)->getScenarioIds([&](std::shared_ptr<IScenario> s) {
        std::string name;
        std::thread other([&] { name = p->getTree(tree)->getScenario(s->getInfo().id)->getInfo().name; });
        other.join();
        return name != "S2";
    });
    EXPECT_EQ(ids.size(), 4u);
}

}  // namespace

namespace {

// A project whose last handle goes on one thread while another opens it again at once:
// the opener waits for the close instead of meeting the closing project's own lock.
TEST(ConcurrencyTest, ReopeningWhileAnotherThreadDropsTheLastHandle)
{
    TempDir dir;
    std::string path = dir.file("handed.h5");
    createProject(path, "Pit").reset();

    std::mutex m;
    std::condition_variable cv;
    P handed;
    bool done = false;
    std::thread dropper([&] {
        for (;;) {
            P mine;
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return handed || done; });
                if (!handed) return;
                mine = std::move(handed);
            }
            cv.notify_all();
            mine.reset();  // the last handle: the project closes on this thread
        }
    });
    std::string failure;
    for (int round = 0; round < 400 && failure.empty(); ++round) {
        try {
            P p = readProject(path);
            {
                std::unique_lock<std::mutex> g(m);
                handed = std::move(p);
            }
            cv.notify_all();
            std::unique_lock<std::mutex> g(m);
            cv.wait(g, [&] { return !handed; });
        } catch (const IException& e) {
            failure = "round " + std::to_string(round) + ": " + e.message();
        }
    }
    {
        std::lock_guard<std::mutex> g(m);
        done = true;
    }
    cv.notify_all();
    dropper.join();
    EXPECT_EQ(failure, "");
}

}  // namespace

namespace {

// A lookup of a path that is no open project's takes hold of every open project for a
// moment, to compare files. When the last handle of one of them goes meanwhile on
// another thread, the lookup's hold is the last: the close then runs on the looking
// thread, and it needs the registry of open projects, so the lookup must let go of its
// holds after the registry. An opener meanwhile waits for that close, not meets it.
TEST(ConcurrencyRegression, LookingUpAFileWhileAnotherThreadDropsTheLastHandle)
{
    TempDir dir;
    const std::string path = dir.file("dropped.h5");
    createProject(path, "Pit").reset();

    // A deadlock never ends the test by itself.
    std::promise<void> finished;
    std::thread guard([done = finished.get_future()] {
        if (done.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
            std::fprintf(stderr, "The lookups and the closes deadlocked\n");
            std::abort();
        }
    });

    std::atomic<bool> stop{false};
    std::thread looker([&] {
        while (!stop) {
            // The folder is a file that no project holds: it is compared with every open
            // project, and refused cheaply after that.
            try {
                readProjectName(dir.path());
            } catch (const IException&) {
            }
        }
    });
    std::string failure;
    for (int round = 0; round < 200 && failure.empty(); ++round) {
        try {
            readProject(path).reset();
        } catch (const IException& e) {
            failure = "round " + std::to_string(round) + ": " + e.message();
        }
    }
    stop = true;
    looker.join();
    finished.set_value();
    guard.join();
    EXPECT_EQ(failure, "");
}

}  // namespace
