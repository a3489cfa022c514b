// A store that fails (a full disk) leaves the stored project exactly as it was: whatever
// is stored or closed afterwards, nothing of the failed store reaches the file unless the
// same object is stored again.
#include "TempProject.h"

#include "oldb/NumberText.h"

#include <filesystem>
#include <functional>

using namespace oldb;
using oldb::testing::ScopedEnv;
using oldb::testing::TempDir;

namespace {

struct Fixture {
    Id tree, s1, s2, model, field, surface, destination;
};

Fixture makeProject(const std::string& path)
{
    P p = createProject(path, "Pit");
    Fixture f;
    f.tree = p->createTree("Base");
    f.s1 = p->getTree(f.tree)->createScenario("S1");
    f.s2 = p->getTree(f.tree)->createScenario("S2");
    f.model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
    auto model = p->getModel(f.model);
    f.field = model->createVariable(oldb::testing::doubleField("Cu", VariableType::AVERAGE, std::vector<double>(24, 1.0)));
    f.surface = model->createSurface(createDetachedSurface("Pit shell", createColumn(std::vector<double>(12, 50.0))));
    f.destination = p->createDestination("Plant", DestinationType::PROCESS);
    auto s1 = p->getTree(f.tree)->getScenario(f.s1);
    s1->attachModel(f.model);
    s1->push();
    s1->createResult(2);
    s1->getResult()->setSettings(ResultSettings(5.0));
    s1->getResult()->pushIndicator(indicatorKey(ResultIndicatorType::NPV), createColumn(std::vector<double>{1.0, 2.0}));
    s1->getResult()->push();
    p->getQueue()->enqueue(f.tree, f.s2, 1);
    return f;
}

/// The project open, with what a case holds between its store and the steps after it.
struct Live {
    P p;
    Fixture f;
    std::shared_ptr<IColumn> held;  // a column a holder changes in place
    std::shared_ptr<IScenario> scenario(Id id) { return p->getTree(f.tree)->getScenario(id); }
    std::shared_ptr<IVariable> field() { return p->getModel(f.model)->getVariable(f.field); }
    std::shared_ptr<ISurface> surface() { return p->getModel(f.model)->getSurface(f.surface); }
    std::shared_ptr<IResult> result() { return scenario(f.s1)->getResult(); }
};

std::string number(const Data& d) { return numberText(std::get<double>(d)); }
std::string fieldValue(Live& l) { return number(l.field()->readColumn(0)->getData(7)); }
std::string surfaceValue(Live& l) { return number(l.surface()->readColumn()->getData(3)); }
std::string queueText(Live& l)
{
    std::string out;
    auto q = l.p->getQueue();
    for (size_t i = 0; i < q->size(); ++i)
        out += std::to_string(q->item(i).scenarioId == l.f.s1 ? 1 : 2) + ":" + std::to_string(int(q->outcome(i))) + " ";
    return out;
}

struct Store {
    const char* name;
    std::function<void(Live&)> edit;   // into the working copy only (none for stores that carry their values)
    std::function<void(Live&)> store;  // fails on the full disk, succeeds with space
    std::function<std::string(Live&)> read;
    std::string before, after;
    /// What the open project shows right after the failure: the edit where the working
    /// copy keeps it, the stored value where the store carried the values itself.
    bool keepsEdit;
    /// The store writes column values into the journal before its record.
    bool writesValues = false;
    /// What a store of the whole project stores after the failure, when it is neither:
    /// the working copy's edits are the project's to store.
    std::string byTheProject = {};
    std::string storedByTheProject() const { return !byTheProject.empty() ? byTheProject : keepsEdit ? after : before; }
};

const std::vector<Store>& stores()
{
    static const std::vector<Store> all{
        {"scenario", [](Live& l) { l.scenario(l.f.s1)->setSettings(ScenarioSettings("S1", "edited", 1111)); },
         [](Live& l) { l.scenario(l.f.s1)->push(); },
         [](Live& l) { return std::to_string(l.scenario(l.f.s1)->getInfo().timeLimit); }, "0", "1111", true},
        {"project", [](Live& l) { l.p->setSettings(ProjectSettings("Renamed")); }, [](Live& l) { l.p->push(); },
         [](Live& l) { return l.p->getSettings().name; }, "Pit", "Renamed", true},
        {"model with a changed column",
         [](Live& l) {
             l.p->getModel(l.f.model)->setSettings(ModelSettings("BM2"));
             l.held = l.field()->readColumn(0);
             l.held->setData(7, 9.0);
         },
         [](Live& l) { l.p->getModel(l.f.model)->push(); },
         [](Live& l) { return l.p->getModel(l.f.model)->getSettings().name + " " + fieldValue(l); },
         "BM " + number(1.0), "BM2 " + number(9.0), true, true},
        {"field settings", [](Live& l) { l.field()->setSettings(VariableSettings("Cu2", VariableUnit::PERCENT)); },
         [](Live& l) { l.field()->push(); }, [](Live& l) { return l.field()->getSettings().name; }, "Cu", "Cu2", true},
        {"field values changed in place",
         [](Live& l) {
             l.held = l.field()->readColumn(0);
             l.held->setData(7, 9.0);
         },
         [](Live& l) { l.field()->push(); }, fieldValue, number(1.0), number(9.0), true, true},
        {"field values pushed to a holder", [](Live& l) { l.held = l.field()->readColumn(0); },
         [](Live& l) { l.field()->pushColumn(0, createColumn(std::vector<double>(24, 9.0))); }, fieldValue, number(1.0),
         number(9.0), false, true},
        {"field values pushed", nullptr,
         [](Live& l) { l.field()->pushColumn(0, createColumn(std::vector<double>(24, 9.0))); }, fieldValue, number(1.0),
         number(9.0), false, true},
        {"field copied with its changed values",
         [](Live& l) {
             l.held = l.field()->readColumn(0);
             l.held->setData(7, 9.0);
         },
         [](Live& l) { l.field()->copy(); },
         [](Live& l) {
             // The values the project holds for the field, not those of the holder.
             return std::to_string(l.p->getModel(l.f.model)->getVariableIds().size()) + " " +
                    number(l.field()->readColumnRange(0, 7, 1)->getData(0));
         },
         "6 " + number(1.0), "7 " + number(9.0), false, true, "6 " + number(9.0)},
        {"surface settings", [](Live& l) { l.surface()->setSettings(SurfaceSettings("Shell 2")); },
         [](Live& l) { l.surface()->push(); }, [](Live& l) { return l.surface()->getSettings().name; }, "Pit shell",
         "Shell 2", true},
        {"surface values changed in place",
         [](Live& l) {
             l.held = l.surface()->readColumn();
             l.held->setData(3, 70.0);
         },
         [](Live& l) { l.surface()->push(); }, surfaceValue, number(50.0), number(70.0), true, true},
        {"surface values pushed", nullptr,
         [](Live& l) { l.surface()->pushColumn(createColumn(std::vector<double>(12, 70.0))); }, surfaceValue,
         number(50.0), number(70.0), false, true},
        {"destination",
         [](Live& l) { l.p->getDestination(l.f.destination)->setSettings(DestinationSettings("Mill")); },
         [](Live& l) { l.p->getDestination(l.f.destination)->push(); },
         [](Live& l) { return l.p->getDestination(l.f.destination)->getSettings().name; }, "Plant", "Mill", true},
        {"tree", [](Live& l) { l.p->getTree(l.f.tree)->setSettings(TreeSettings("Renamed", SortOrder::Descending, 3)); },
         [](Live& l) { l.p->getTree(l.f.tree)->push(); },
         [](Live& l) { return l.p->getTree(l.f.tree)->getSettings().name; }, "Base", "Renamed", true},
        {"result settings", [](Live& l) { l.result()->setSettings(ResultSettings(9.0)); },
         [](Live& l) { l.result()->push(); },
         [](Live& l) { return numberText(l.result()->getSettings().processingTime); }, "5", "9", true},
        {"result indicator", nullptr,
         [](Live& l) {
             l.result()->pushIndicator(indicatorKey(ResultIndicatorType::NPV), createColumn(std::vector<double>{7.0, 8.0}));
         },
         [](Live& l) { return number(l.result()->readIndicator(indicatorKey(ResultIndicatorType::NPV))->getData(1)); },
         number(2.0), number(8.0), false},
        {"new result", nullptr,
         [](Live& l) {
             l.scenario(l.f.s1)->createResult(3);
             l.result()->push();
         },
         [](Live& l) {
             auto r = l.result();
             return r ? std::to_string(r->getInfo().nPeriods) : "none";
         },
         "2", "3", false},
        {"queue entry", nullptr, [](Live& l) { l.p->getQueue()->enqueue(l.f.tree, l.f.s1, 0); }, queueText, "2:0 ",
         "2:0 1:0 ", false},
        {"queue outcome", nullptr, [](Live& l) { l.p->getQueue()->setOutcome(0, QueueOutcome::FAILED); }, queueText,
         "2:0 ", "2:3 ", false},
    };
    return all;
}

enum class Then { AnotherStore, ProjectStore, Close, CloseOnTheFullDisk, SameStore };

struct Step {
    const char* name;
    Then then;
};

struct Disk {
    const char* name;
    uint64_t room;  // bytes the journal may still grow by
    bool onlyForValues;
};

class FailedStoreRegression : public ::testing::Test {
protected:
    void SetUp() override { fixture = makeProject(original); }

    /// The store fails on the disk, then the step; the project is opened again from disk.
    void run(const Store& c, const Disk& disk, Then then)
    {
        const std::string path = dir.file("p" + std::to_string(++round) + ".h5");
        std::filesystem::copy_file(original, path);
        Live l{readProject(path), fixture, nullptr};
        ASSERT_EQ(c.read(l), c.before);
        l.p->createTree("Journal");  // a journal with a record: the close folds it into the file
        if (c.edit) c.edit(l);
        {
            ScopedEnv noFold("OLDB_TEST_FREE_BYTES", "0");
            ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT",
                           std::to_string(std::filesystem::file_size(path + ".journal") + disk.room));
            try {
                c.store(l);
                ADD_FAILURE() << "a store on a full disk";
            } catch (const IException& e) {
                EXPECT_EQ(e.code(), ErrorCode::FILE_IO) << e.message();
                EXPECT_NE(e.message().find("not enough free space"), std::string::npos) << e.message();
            }
            EXPECT_EQ(c.read(l), c.keepsEdit ? c.after : c.before);
            if (then == Then::CloseOnTheFullDisk) l = Live{};
        }
        if (then == Then::AnotherStore) {
            auto other = l.scenario(l.f.s2);
            other->setSettings(ScenarioSettings("S2", "stored", 2222));
            other->push();
        }
        if (then == Then::ProjectStore) l.p->push();
        if (then == Then::SameStore) c.store(l);
        l = Live{};  // closed: opened again, it is read from disk
        l = Live{readProject(path), fixture, nullptr};
        EXPECT_EQ(c.read(l), then == Then::SameStore      ? c.after
                             : then == Then::ProjectStore ? c.storedByTheProject()
                                                          : c.before);
        if (then == Then::AnotherStore) EXPECT_EQ(l.scenario(l.f.s2)->getInfo().timeLimit, 2222u);
    }

    TempDir dir;
    std::string original = dir.file("original.h5");
    Fixture fixture;
    int round = 0;
};

TEST_F(FailedStoreRegression, NothingOfAFailedStoreReachesTheFileUnlessItIsStoredAgain)
{
    const Step steps[] = {
        {"then another scenario is stored", Then::AnotherStore},
        {"then the project is stored", Then::ProjectStore},
        {"then the project closes with space again", Then::Close},
        {"then the project closes on the full disk", Then::CloseOnTheFullDisk},
        {"then the same store succeeds", Then::SameStore},
    };
    // A state record is larger than a kilobyte: with a kilobyte of room, the values of a
    // store go into the journal and only its record fails.
    const Disk disks[] = {{"nothing fits", 0, false}, {"the values fit, their record not", 1000, true}};
    for (const Store& c : stores())
        for (const Disk& disk : disks)
            for (const Step& step : steps)
                if (c.writesValues || !disk.onlyForValues) {
                    SCOPED_TRACE(std::string(c.name) + ", " + disk.name + ", " + step.name);
                    run(c, disk, step.then);
                }
}

// The run's start is taken back whole: no run is left behind that would keep the scenario
// from being erased and its result from being published.
TEST_F(FailedStoreRegression, ARunThatCouldNotStartLeavesNoRunBehind)
{
    P p = readProject(original);
    {
        ScopedEnv noFold("OLDB_TEST_FREE_BYTES", "0");
        ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", "1");
        EXPECT_THROW(p->getQueue()->start(fixture.tree, fixture.s2), IException);
    }
    EXPECT_EQ(p->getQueue()->getProgress(fixture.tree, fixture.s2), nullptr);
    EXPECT_EQ(p->getQueue()->outcome(0), QueueOutcome::WAITING);
    EXPECT_TRUE(p->getTree(fixture.tree)->eraseScenario(fixture.s2));
}

// A result being written (made, not yet published) is not stored by an erase that fails:
// it stays the one being written, and the file keeps the result it holds.
TEST_F(FailedStoreRegression, AnEraseThatFailsLeavesTheResultBeingWrittenUnpublished)
{
    const std::pair<const char*, std::function<void(Live&)>> erases[] = {
        {"the result erased", [](Live& l) { l.scenario(l.f.s1)->eraseResult(); }},
        {"the scenario erased", [](Live& l) { l.p->getTree(l.f.tree)->eraseScenario(l.f.s1); }},
    };
    for (const auto& [name, erase] : erases)
        for (bool close : {false, true}) {
            SCOPED_TRACE(std::string(name) + (close ? ", then the project closes" : ", then another scenario is stored"));
            const std::string path = dir.file("e" + std::to_string(++round) + ".h5");
            std::filesystem::copy_file(original, path);
            Live l{readProject(path), fixture, nullptr};
            l.scenario(l.f.s1)->createResult(3);
            {
                ScopedEnv noFold("OLDB_TEST_FREE_BYTES", "0");
                ScopedEnv full("OLDB_TEST_JOURNAL_LIMIT", std::to_string(std::filesystem::file_size(path + ".journal")));
                EXPECT_THROW(erase(l), IException);
            }
            if (!close) {
                auto other = l.scenario(l.f.s2);
                other->setSettings(ScenarioSettings("S2", "stored", 2222));
                other->push();
            }
            l = Live{};
            l = Live{readProject(path), fixture, nullptr};
            ASSERT_TRUE(l.p->getTree(l.f.tree)->hasScenario(l.f.s1));
            ASSERT_NE(l.result(), nullptr);
            EXPECT_EQ(l.result()->getInfo().nPeriods, 2u);
        }
}

}  // namespace
