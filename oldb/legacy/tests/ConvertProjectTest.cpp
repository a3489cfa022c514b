/*
 * Tests the conversion of a legacy project on disk into a new project file. Each conversion starts
 * from the fixture's project in a temporary folder, sometimes altered, and the result is checked
 * through the project interface, the error code and message, or the files left in the folder.
 * Successful runs are compared with the fixture's contents; refused and cancelled runs must leave
 * the same set of files as before. The last test watches the permissions of the files while they
 * are being written.
 */
#include "oldb/legacy/Legacy.h"

#include "LegacyFixture.h"
#include "testsupport/fixtures/Umask.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace oldb;
using namespace oldb::testing;
namespace fs = std::filesystem;

namespace {

// Relative names of files and folders at any depth, as a set, so that two snapshots compare
// regardless of listing order. Contents are not compared.
std::set<std::string> filesBelow(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.insert(fs::relative(e.path(), folder).generic_string());
    return out;
}

// Gives the first field of that name whatever its source, or UNDEFINED_ID, which callers compare
// against when the field must exist.
Id fieldNamed(IModel& model, const std::string& name)
{
    for (Id id : model.getVariableIds())
        if (model.getVariable(id)->getInfo().name == name) return id;
    return UNDEFINED_ID;
}

// Searches all trees and returns the first match. When nothing is found the result is null and
// treeOut is left untouched.
std::shared_ptr<IScenario> scenarioNamed(P p, const std::string& name, Id* treeOut = nullptr)
{
    for (Id t : p->getTreeIds())
        for (Id s : p->getTree(t)->getScenarioIds())
            if (p->getTree(t)->getScenario(s)->getInfo().name == name) {
                if (treeOut) *treeOut = t;
                return p->getTree(t)->getScenario(s);
            }
    return nullptr;
}

// Everything the fixture holds, checked on an open converted project.
void expectFixtureProject(P p, const std::string& folder)
{
    ProjectInfo info = p->getInfo();
    // The stored path is expected in canonical form, so links in the temporary folder's path are
    // resolved before comparing.
    EXPECT_EQ(info.filePath, fs::canonical(folder).string() + "/Pit.h5");
    EXPECT_EQ(info.name, "Pit");

    // A failed ASSERT leaves only this function, and the calling test goes on. It is used where
    // the next lines would index an empty list or follow a null pointer.
    ASSERT_EQ(p->getModelIds().size(), 1u);
    auto model = p->getModel(p->getModelIds()[0]);
    EXPECT_EQ(model->getInfo().name, "BM");
    GridInfo grid = model->getGrid()->getInfo();
    EXPECT_EQ(grid.sizes.x, 4u);
    EXPECT_EQ(grid.sizes.z, 2u);
    EXPECT_DOUBLE_EQ(grid.origins.y, 200.0);

    struct Expected {
        std::string name;
        VariableType type;
        DataType dataType;
        VariableUnit unit;
    };
    // One row for each kind of column the converter has to tell apart: coordinates, typed number
    // columns with their units, and a text column stored as strings.
    for (const Expected& e : std::vector<Expected>{{"X", VariableType::X, DataType::DOUBLE, VariableUnit::METER},
                                                   {"Z", VariableType::Z, DataType::DOUBLE, VariableUnit::METER},
                                                   {"Cu", VariableType::AVERAGE, DataType::DOUBLE, VariableUnit::PPM},
                                                   {"VAL_PLANT", VariableType::ECONOMIC, DataType::DOUBLE, VariableUnit::MONEY},
                                                   {"DENS", VariableType::DENSITY, DataType::DOUBLE, VariableUnit::TONNAGE_PER_CUBIC_METER},
                                                   {"TONS", VariableType::SUM, DataType::DOUBLE, VariableUnit::UNDEFINED},
                                                   {"Rock", VariableType::SKIP, DataType::STRING, VariableUnit::UNDEFINED}}) {
        Id id = fieldNamed(*model, e.name);
        ASSERT_NE(id, UNDEFINED_ID) << e.name;
        VariableInfo v = model->getVariable(id)->getInfo();
        EXPECT_EQ(v.type, e.type) << e.name;
        EXPECT_EQ(v.dataType, e.dataType) << e.name;
        EXPECT_EQ(v.unit, e.unit) << e.name;
        // Each column covers the whole grid of 24 cells, not just the 20 blocks listed in the CSV
        // file.
        EXPECT_EQ(v.nBlocks, 24u) << e.name;
    }
    auto cu = model->getVariable(fieldNamed(*model, "Cu"))->readColumn(0);
    auto rock = model->getVariable(fieldNamed(*model, "Rock"))->readColumn(0);
    auto valid = model->getVariable(IModel::IS_VALID_ID)->readColumn(0);
    // Cells 0 to 19 have a block, and cells 20 to 23 have none: there the number must be NaN and
    // the valid flag 0.
    for (int cell = 0; cell < 24; ++cell) {
        if (cell < 20) {
            // A tolerance is needed because 0.1 * cell is rounded: 0.1 * 3 is not the same double
            // as 0.3 read from text.
            EXPECT_NEAR(std::get<double>(cu->getData(cell)), 0.1 * cell, 1e-12);
            EXPECT_EQ(std::get<int32_t>(valid->getData(cell)), 1);
            // "fresh, hard" holds a comma, so it arrives intact only if the CSV reader keeps a
            // quoted cell together.
            EXPECT_EQ(std::get<std::string>(rock->getData(cell)), cell < 12 ? "fresh, hard" : "ox");
        } else {
            EXPECT_TRUE(std::isnan(std::get<double>(cu->getData(cell))));
            EXPECT_EQ(std::get<int32_t>(valid->getData(cell)), 0);
        }
    }
    ConfigurationSettings config = p->getConfigurationSettings(model->getInfo().id);
    EXPECT_DOUBLE_EQ(config.densityValue, 2.6);
    EXPECT_EQ(config.densityVariableId, fieldNamed(*model, "DENS"));
    EXPECT_DOUBLE_EQ(config.slopeValue, 42.0);

    std::vector<std::pair<std::string, DestinationType>> destinations;
    for (Id d : p->getDestinationIds())
        destinations.emplace_back(p->getDestination(d)->getInfo().name, p->getDestination(d)->getInfo().type);
    // The order counts as well: further down, Plant is taken as the first destination id and Dump
    // as the second.
    EXPECT_EQ(destinations, (std::vector<std::pair<std::string, DestinationType>>{
                                {"Plant", DestinationType::PROCESS}, {"Dump", DestinationType::DUMP}}));

    ASSERT_EQ(p->getTreeIds().size(), 2u);
    TreeInfo first = p->getTree(p->getTreeIds()[0])->getInfo();
    TreeInfo second = p->getTree(p->getTreeIds()[1])->getInfo();
    EXPECT_EQ(first.name, "Decision Tree");
    EXPECT_EQ(first.sortOrder, SortOrder::Ascending);
    EXPECT_EQ(first.orderBy, 1u);
    EXPECT_EQ(second.name, "Alternatives");
    EXPECT_EQ(second.sortOrder, SortOrder::Descending);
    EXPECT_EQ(second.orderBy, 3u);
    // Goes through listScenarios with the first tree, whose sort settings were checked above, and
    // expects S1 before S2.
    IdNameList listed = listScenarios(p, first.id);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].second, "S1");
    EXPECT_EQ(listed[1].second, "S2");

    auto s = scenarioNamed(p, "S1");
    ASSERT_NE(s, nullptr);
    Id m = model->getInfo().id;
    Id plant = p->getDestinationIds()[0], dump = p->getDestinationIds()[1];
    EXPECT_EQ(s->getInfo().description, "Base case");
    EXPECT_EQ(s->getInfo().timeLimit, 3600u);
    EXPECT_EQ(s->getModelIds(), std::vector<Id>{m});
    EXPECT_EQ(s->getDestinationIds(), (std::vector<Id>{plant, dump}));
    ASSERT_EQ(s->getGroupIds().size(), 1u);
    Id total = s->getGroupIds()[0];
    EXPECT_EQ(s->getGroupSettings(total).name, "Total");
    EXPECT_EQ(s->getGroupDestinationIds(total).size(), 2u);
    // Ranges are identified by their first period. A first range ending at 3 makes the second
    // start at 4, and the settings below are asked for with 1 or 4.
    EXPECT_EQ(s->getPeriodFroms(), (std::vector<Period>{1, 4}));
    EXPECT_EQ(s->getPeriodSettings(1).description, "ramp-up");
    EXPECT_DOUBLE_EQ(s->getPeriodSettings(4).timeframe, 0.5);
    EXPECT_EQ(s->getPeriodSettings(4).to, UNDEFINED_PERIOD);
    EXPECT_DOUBLE_EQ(s->getProduction({1, RouteType::DESTINATION, plant}), 1e6);  // "period 2" is range 1
    // An unlimited production must come back as infinity, here for a group in the open second
    // range.
    EXPECT_TRUE(std::isinf(s->getProduction({4, RouteType::GROUP, total})));
    EXPECT_DOUBLE_EQ(s->getStockPileSettings(plant).stockLimit, 250000.0);
    EXPECT_DOUBLE_EQ(s->getEconomicSettings().discountRate, 0.08);
    EXPECT_DOUBLE_EQ(s->getEconomicSettings().miningCost, 1.5);
    // Plant and Dump each have an economic field of their own, so mixing up the destinations would
    // show here.
    EXPECT_EQ(s->getEconomicId({1, plant, m}), fieldNamed(*model, "VAL_PLANT"));
    EXPECT_EQ(s->getEconomicId({1, dump, m}), fieldNamed(*model, "VAL_DUMP"));
    EXPECT_DOUBLE_EQ(s->getRecoverySettings({plant, m, fieldNamed(*model, "Cu")}).value, 0.9);
    AverageConstraintSettings a = s->getAverageConstraintSettings({1, RouteType::DESTINATION, plant, m, fieldNamed(*model, "Cu")});
    EXPECT_DOUBLE_EQ(a.averageMin, 0.2);
    EXPECT_TRUE(std::isinf(a.averageMax));
    // The weight is given by field name in the legacy file and must have become the id of that
    // field.
    EXPECT_EQ(a.weightId, fieldNamed(*model, "TONS"));
    // Keyed by the group and the second range, which checks that group ids and range starts were
    // both resolved.
    SumConstraintSettings sum = s->getSumConstraintSettings({4, RouteType::GROUP, total, m, fieldNamed(*model, "TONS")});
    EXPECT_DOUBLE_EQ(sum.averageMax, 1e6);
    EXPECT_DOUBLE_EQ(s->getOperationalConstraintSettings({1, m}).miningLength, 60.0);
    EXPECT_FALSE(s->getReportsSettings().fileSurfaces);
    EXPECT_EQ(s->getReportsSettings().fileBlocks, FileType::ALL);
}

}  // namespace

// The full successful path: the project is checked once as returned and once after being read from
// disk, along with the progress reports.
TEST(ConvertOldToNewProject, ConvertsModelDestinationsTreesAndScenarios)
{
    TempDir dir;
    std::string path = writeLegacyProject(dir.path());
    std::vector<double> shares;
    std::vector<std::string> texts;
    ProgressCallbacks callbacks;
    callbacks.progress = [&](void*, double v) { shares.push_back(v); };
    callbacks.info = [&](void*, const std::string& t) { texts.push_back(t); };
    {
        // The inner scope lets go of the project before the file is read again, so that the second
        // check does not lean on the object still held in memory.
        P p = convertOldToNewProject(path, &callbacks);
        ASSERT_NE(p, nullptr);
        expectFixtureProject(p, dir.path());
    }
    ASSERT_FALSE(shares.empty());
    // Progress may repeat a value but not fall back, and it must finish at exactly 1.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    EXPECT_FALSE(texts.empty());
    // Closed and opened again: everything was written, and no temporary file is left.
    expectFixtureProject(readProject(dir.file("Pit.h5")), dir.path());
    // The working file carries "converting" in its name, so any name containing it is a leftover.
    for (const std::string& f : filesBelow(dir.path())) EXPECT_EQ(f.find("converting"), std::string::npos) << f;
}

// In this layout the scenarios stand directly in the project without a tree element. Both must end
// up in a single tree, which gets the name "Decision Tree".
TEST(ConvertOldToNewProject, ReadsTheVersionOneLayoutAsOneTree)
{
    TempDir dir;
    std::string path = writeLegacyProject(
        dir.path(), projectXml("<scenario directory=\"S1\" file=\"S1.kvscn\"/><scenario directory=\"S2\" file=\"S2.kvscn\"/>",
                               "model/blocks.csv", "1"));
    P p = convertOldToNewProject(path);
    ASSERT_EQ(p->getTreeIds().size(), 1u);
    Id tree = p->getTreeIds()[0];
    EXPECT_EQ(p->getTree(tree)->getInfo().name, "Decision Tree");
    EXPECT_EQ(p->getTree(tree)->getScenarioIds().size(), 2u);
}

TEST(ConvertOldToNewProject, NamesTheProjectAfterTheBaseNameUpToTheFirstDot)
{
    TempDir dir;
    // "Pit.v1.kvprj" has two dots, which tells a cut at the first dot, giving "Pit", from a cut at
    // the last one, giving "Pit.v1".
    std::string path = writeLegacyProject(dir.path(), projectXml(), scenarioXml(), scenarioXml(), blocksCsv(), "Pit.v1.kvprj");
    P p = convertOldToNewProject(path);
    EXPECT_EQ(fs::path(p->getInfo().filePath).filename(), "Pit.h5");
    // Ties the file actually written to convertedProjectPath, so that the two cannot drift apart.
    EXPECT_EQ(fs::path(p->getInfo().filePath).filename(), fs::path(convertedProjectPath(path)).filename());
}

TEST(ConvertOldToNewProject, TheConvertedPathTakesTheNameUpToTheFirstDotBesideTheFile)
{
    const std::string cwd = fs::current_path().string();
    // No file is created for these cases; only the path is worked out. A relative path is
    // completed with the current folder, and a name with nothing before its first dot gives an
    // empty result.
    const struct {
        const char* name;
        std::string legacy;
        std::string expected;
    } cases[] = {
        {"plain", "/data/Pit.kvprj", "/data/Pit.h5"},
        {"dotted", "/data/Pit.v2.kvprj", "/data/Pit.h5"},
        {"relative", "old/Pit.v2.kvprj", cwd + "/old/Pit.h5"},
        {"nothing before the dot", "/data/.kvprj", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertedProjectPath(c.legacy), c.expected);
    }
}

namespace {

// One way to spoil a good legacy project, with the refusal it must cause. The label appears in the
// failure trace.
struct BadCase {
    std::string label;
    std::function<void(const std::string& folder)> spoil;  // after the good project is written
    // Compared with IException::code(): in these cases 2 stands for a file that cannot be read, 3
    // for a target that exists, 6 for a newer format and 7 for malformed content.
    int code;
    std::string words;  // part of the message
};

}  // namespace

TEST(ConvertOldToNewProject, RefusesBadInputWithoutLeavingAProject)
{
    // Holds well-formed files outside the project folder. A path that wrongly got through would
    // find readable content there, so the refusal has to come from the path check and not from a
    // missing file.
    TempDir outside;
    writeFile(outside.file("blocks.csv"), blocksCsv());
    writeFile(outside.file("S9.kvscn"), scenarioXml());
    // The outside folder as seen from the root directory. The model case puts enough ".." steps in
    // front to reach the root; surplus steps stay there.
    const std::string escape = fs::relative(outside.path(), "/").string();
    const std::vector<BadCase> cases = {
        {"malformed project", [](const std::string& f) { writeFile(f + "/Pit.kvprj", "<project version=\"2\"><model></project>"); }, 7, "not valid XML"},
        {"entity expansion",
         [](const std::string& f) {
             // The entities are nested, but parsing stops at the document type declaration, so the
             // message speaks of that and not of the expansion.
             writeFile(f + "/Pit.kvprj", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                         "<project version=\"2\">&b;</project>");
         },
         7, "document type"},
        {"empty project file", [](const std::string& f) { writeFile(f + "/Pit.kvprj", ""); }, 7, "not valid XML"},
        {"newer project", [](const std::string& f) { writeFile(f + "/Pit.kvprj", projectXml(" ", "model/blocks.csv", "7")); }, 6, "version 7"},
        {"missing scenario file", [](const std::string& f) { fs::remove(f + "/S2/S2.kvscn"); }, 2, "S2.kvscn"},
        {"scenario outside by ..",
         [](const std::string& f) {
             // Nothing was written at that place, yet code 7 is expected rather than 2: the
             // location must be checked before the file is opened.
             writeFile(f + "/Pit.kvprj", projectXml("<tree name=\"T\"><scenario directory=\"../x\" file=\"S1.kvscn\"/></tree>"));
         },
         7, "outside"},
        {"scenario outside by backslashes",
         [](const std::string& f) {
             // Backslashes count as separators on every platform, so this path enters S1 and then
             // climbs two levels, out of the project folder.
             writeFile(f + "/Pit.kvprj", projectXml("<tree name=\"T\"><scenario directory=\"S1\\..\\..\" file=\"S1.kvscn\"/></tree>"));
         },
         7, "outside"},
        {"absolute scenario path",
         [&](const std::string& f) {
             // Expected to be reported as an absolute path, with different words from the cases
             // that climb out.
             writeFile(f + "/Pit.kvprj", projectXml("<tree name=\"T\"><scenario directory=\"" + outside.path() + "\" file=\"S9.kvscn\"/></tree>"));
         },
         7, "absolute"},
        {"model outside by ..", [&](const std::string& f) { writeFile(f + "/Pit.kvprj", projectXml(" ", "../../../../../../../../" + escape + "/blocks.csv")); }, 7, "outside"},
        {"link leading outside",
         [&](const std::string& f) {
             // The path has no ".." and looks as if it stays inside; only following the link shows
             // that it leads out.
             fs::create_directory_symlink(outside.path(), f + "/elsewhere");
             writeFile(f + "/Pit.kvprj", projectXml("<tree name=\"T\"><scenario directory=\"elsewhere\" file=\"S9.kvscn\"/></tree>"));
         },
         7, "outside"},
        {"missing block model", [](const std::string& f) { fs::remove(f + "/model/blocks.csv"); }, 2, "blocks.csv"},
        {"ragged row", [](const std::string& f) { writeFile(f + "/model/blocks.csv", blocksCsv() + "105,205\r\n"); }, 7, "line 22"},
        {"unclosed quote", [](const std::string& f) { writeFile(f + "/model/blocks.csv", blocksCsv() + "\"105,205,305\r\n"); }, 7, "not closed"},
        {"block outside the grid",
         [](const std::string& f) { writeFile(f + "/model/blocks.csv", blocksCsv() + "500,205,305,1,1,1,2.5,1,ox\r\n"); }, 7, "outside the grid"},
        {"two blocks in one cell",
         [](const std::string& f) { writeFile(f + "/model/blocks.csv", blocksCsv() + "106,206,306,1,1,1,2.5,1,ox\r\n"); }, 7, "lines 2 and 22"},
        {"text in a typed column",
         [](const std::string& f) { writeFile(f + "/model/blocks.csv", blocksCsv() + "135,235,315,high,1,1,2.5,1,ox\r\n"); }, 7, "needs numbers"},
        {"no coordinates", [](const std::string& f) { writeFile(f + "/model/blocks.csv", "A,B,%Cu\n1,2,3\n"); }, 7, "X coordinate"},
        {"header only", [](const std::string& f) { writeFile(f + "/model/blocks.csv", "X,Y,Z\n"); }, 7, "no rows"},
        {"duplicate column", [](const std::string& f) { writeFile(f + "/model/blocks.csv", "X,Y,Z,X\n105,205,305,1\n"); }, 7, "twice"},
        {"scenario not config", [](const std::string& f) { writeFile(f + "/S1/S1.kvscn", "<scenario version=\"3\"/>"); }, 7, "<config>"},
        {"newer scenario", [](const std::string& f) { writeFile(f + "/S1/S1.kvscn", scenarioXml("", "4")); }, 6, "version 4"},
        {"unknown destination",
         [](const std::string& f) { writeFile(f + "/S2/S2.kvscn", scenarioXml("<economic destination=\"Mill\" model=\"BM\" field=\"VAL_PLANT\"/>")); },
         7, "Mill"},
        {"unknown field",
         [](const std::string& f) { writeFile(f + "/S2/S2.kvscn", scenarioXml("<economic destination=\"Plant\" model=\"BM\" field=\"VAL_MILL\"/>")); },
         7, "VAL_MILL"},
        {"field of the wrong type",
         [](const std::string& f) { writeFile(f + "/S2/S2.kvscn", scenarioXml("<economic destination=\"Plant\" model=\"BM\" field=\"Cu\"/>")); },
         7, "Economic value"},
        {"period outside every range",
         [](const std::string& f) {
             // The open last range is closed at 6 first, and then the element for period 5 is
             // moved to 9. With the ranges 1 to 3 and 4 to 6, no range holds period 9. The second
             // search runs on the changed text, because the first replacement shifts what follows
             // it.
             std::string s = scenarioXml();
             s.replace(s.find("to=\"end\""), 8, "to=\"6\"");
             writeFile(f + "/S2/S2.kvscn", s.replace(s.find("period=\"5\""), 10, "period=\"9\""));
         },
         7, "period 9"},
        {"number that is none",
         [](const std::string& f) { writeFile(f + "/S1/S1.kvscn", scenarioXml("<production period=\"1\" route=\"Plant\" value=\"1,5\"/>")); }, 7, "not a number"},
        {"converted project exists", [](const std::string& f) { writeFile(f + "/Pit.h5", "not mine"); }, 3, "exists already"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh folder for each case, so one case's damage cannot reach the next.
        TempDir dir;
        std::string path = writeLegacyProject(dir.path());
        c.spoil(dir.path());
        // Taken after spoiling, so the files a case adds or removes itself do not count as
        // differences.
        std::set<std::string> before = filesBelow(dir.path());
        try {
            convertOldToNewProject(path);
            ADD_FAILURE() << "accepted";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // Covers both the target project and temporary files. For the case with an existing Pit.h5
        // only its presence is checked, not its content.
        EXPECT_EQ(filesBelow(dir.path()), before);
    }
}

TEST(ConvertOldToNewProject, RefusesAMissingProjectFileAndCancels)
{
    TempDir dir;
    try {
        convertOldToNewProject(dir.file("Nothing.kvprj"));
        ADD_FAILURE() << "accepted";
    } catch (const IException& e) {
        // The project file itself is missing here, in contrast to the cases above where a file it
        // refers to is.
        EXPECT_EQ(e.code(), ErrorCode::FILE_IO);
    }
    std::string path = writeLegacyProject(dir.path());
    // Taken once for all rounds: a cancelled run has to restore this state, and the next round
    // then starts from it.
    std::set<std::string> before = filesBelow(dir.path());
    // Cancels at the first, second, fourth and eighth poll, to stop at different points of the
    // work. The conversion must therefore poll at least eight times, or the last round counts as a
    // failure.
    for (int stopAt : {1, 2, 4, 8}) {
        int polls = 0;
        ProgressCallbacks callbacks;
        // Uses >= so that the answer stays true if the converter asks again after the first yes.
        callbacks.aborted = [&](void*) { return ++polls >= stopAt; };
        try {
            convertOldToNewProject(path, &callbacks);
            ADD_FAILURE() << "not cancelled at poll " << stopAt;
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), ErrorCode::ABORTED);
        }
        EXPECT_EQ(filesBelow(dir.path()), before);
    }
}

namespace {

// Permission bits only, without the file type. Gives 0 when the file cannot be queried, and
// follows links.
mode_t modeOf(const std::string& path)
{
    struct stat sb {};
    return ::stat(path.c_str(), &sb) == 0 ? mode_t(sb.st_mode & 0777) : mode_t(0);
}

}  // namespace

// The project converted from a 600 legacy project was 644 from its first record on: the
// program named it, so it shows nobody more than the legacy project file, while it is
// made too. A name the conversion makes, taken by a link, is never followed.
TEST(ConvertOldToNewProject, FilesRegressionTheNewProjectShowsNobodyMoreThanTheLegacyOne)
{
    for (const mode_t legacy : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        // Fixes the mask so the result does not depend on the environment. With 022 an ordinary
        // new file may become 0644, so the 0600 and 0640 rounds show that the rights come from the
        // legacy file.
        const fixtures::Umask umask(022);
        SCOPED_TRACE(::testing::Message() << std::oct << legacy);
        TempDir dir;
        const std::string path = writeLegacyProject(dir.path(), projectXml(), scenarioXml(), scenarioXml(), blocksCsv(), "Pit.kvprj");
        ASSERT_EQ(::chmod(path.c_str(), legacy), 0);
        // Must match the working name the converter builds from the target name and the process
        // id. If that name changes, nothing is observed and the check on whileMade fails, as the
        // set stays empty.
        const std::string making = dir.file(".Pit.h5.converting-" + std::to_string(::getpid()));
        std::set<mode_t> whileMade;
        ProgressCallbacks callbacks;
        callbacks.progress = [&](void*, double) {
            // Looks at the working file and its journal and lock companions on each progress
            // report, keeping only the bits the legacy file lacks. A 0644 file beside a 0600
            // project would add 0044.
            for (const std::string& name : {making, making + ".journal", making + ".lock"})
                if (fs::exists(name)) whileMade.insert(modeOf(name) & ~legacy);
        };
        P p = convertOldToNewProject(path, &callbacks);
        EXPECT_EQ(modeOf(p->getInfo().filePath), legacy);
        // The set must be exactly {0}: at least one file was seen, and none had an extra bit.
        EXPECT_EQ(whileMade, std::set<mode_t>{0}) << "nothing beyond the legacy project's rights";
    }

    // Second part: a link already stands under the working name and points to a file of the user.
    TempDir dir;
    const std::string path = writeLegacyProject(dir.path(), projectXml(), scenarioXml(), scenarioXml(), blocksCsv(), "Pit.kvprj");
    const std::string notes = dir.file("notes.txt");
    std::ofstream(notes) << "notes";
    const std::string making = dir.file(".Pit.h5.converting-" + std::to_string(::getpid()));
    fs::create_symlink(notes, making);
    try {
        convertOldToNewProject(path);
        ADD_FAILURE() << "converted through the link";
    } catch (const IException& e) {
        EXPECT_NE(e.message().find("already exists and was not made by this program"), std::string::npos) << e.message();
    }
    // Refusing is not enough: the link must still be there, its target must keep its text, and no
    // converted project may appear.
    EXPECT_TRUE(fs::is_symlink(making));
    std::ifstream in(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "notes");
    EXPECT_FALSE(fs::exists(dir.file("Pit.h5")));
}
