// The project creation page with the real library: the project made from typed fields
// and a grid, the coordinate choice, failures that leave nothing behind and an older
// project intact, the status texts and the bar, and the refusal to overwrite.

#include "wizards/WizardImportingData.h"

#include "HeldImport.h"
#include "ImportTestSupport.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/FolderContent.h"
#include "testsupport/fixtures/HeldPool.h"
#include "testsupport/fixtures/HeldStep.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;
using oldb::VariableType;
using wiztest::regularGrid;
using wiztest::writeOlderProject;

namespace {

class ImportingDataTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    WizardImportingData* page = new WizardImportingData;
    wiztest::MiddleWizard host{page};
    QString folder = dir.filePath("Pit");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        host.before->set("Block model", "Pit", folder);
    }
    QString status() const { return page->findChild<QLabel*>("statusLabel")->text(); }
    QString projectFile() const { return host.before->projectFile(); }
    /// Files in the project folder other than the project itself.
    QStringList leftovers() const
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll("Pit.h5");
        return names;
    }
    void give(std::vector<std::shared_ptr<oldb::IVariable>> fields, std::shared_ptr<oldb::IGrid> grid = regularGrid())
    {
        page->setParserCsv(std::move(fields));
        page->setModelInfo(std::move(grid));
    }
    bool finished() const
    {
        return fixtures::waitFor([this] { return !page->isImporting(); }, 60000);
    }
};

void expectOlderProjectIntact(const QString& path)
{
    auto project = oldb::readProject(path.toStdString());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getInfo().name, "Older");
    ASSERT_EQ(project->getModelIds().size(), 1u);
    auto model = project->getModel(project->getModelIds()[0]);
    EXPECT_EQ(model->getInfo().name, "Older model");
    EXPECT_EQ(wiztest::expectModelHoldsCsv(model, wiztest::dataFile("grid_regular.csv")), 60);
}

}  // namespace

TEST_F(ImportingDataTest, CoordinatesAndTwoFieldsMakeTheProjectAndTheWizardMovesOn)
{
    give(wiztest::typedFields("grid_regular.csv"));
    host.enter();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000))
        << status().toStdString();
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    auto project = oldb::readProject(projectFile().toStdString());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getInfo().name, "Block model") << "the project carries the model name";
    ASSERT_EQ(project->getModelIds().size(), 1u);
    auto model = project->getModel(project->getModelIds()[0]);
    EXPECT_EQ(model->getInfo().name, "Block model");
    QStringList names;
    for (oldb::Id id : model->getVariableIds())
        names << QString::fromStdString(model->getVariable(id)->getInfo().name);
    names.removeAll("isValid");
    EXPECT_EQ(names, (QStringList{"X", "Y", "Z", "grade", "tonnes"}));
    EXPECT_EQ(wiztest::expectModelHoldsCsv(model, wiztest::dataFile("grid_regular.csv")), 60);
    const oldb::GridInfo grid = model->getGrid()->getInfo();
    EXPECT_EQ(grid.sizes.x * grid.sizes.y * grid.sizes.z, 12u);
}

TEST_F(ImportingDataTest, TheLaterOfTwoXFieldsIsTheCoordinate)
{
    // Column 3 becomes a first X that lies off the grid; the real X comes later.
    auto fields = wiztest::typedFields("grid_regular.csv", {{3, VariableType::X}});
    std::swap(fields[0], fields[3]);
    give(fields);
    host.enter();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000))
        << status().toStdString();
    auto project = oldb::readProject(projectFile().toStdString());
    auto model = project->getModel(project->getModelIds()[0]);
    int xs = 0;
    for (oldb::Id id : model->getVariableIds())
        xs += model->getVariable(id)->getInfo().type == VariableType::X;
    EXPECT_EQ(xs, 2) << "both X fields are stored";
}

TEST_F(ImportingDataTest, FailuresLeaveNoFileAndAnOlderProjectIntact)
{
    struct Case {
        const char* name;
        std::map<int, VariableType> types;
        bool message;
    };
    const Case cases[] = {
        {"no Z", {{2, VariableType::AVERAGE}}, false},
        // Rows off the grid: the library raises, its message is shown.
        {"rows off the grid", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString caseFolder = caseDir.filePath("Pit");
        QDir().mkpath(caseFolder);
        const QString path = caseFolder + "/Pit.h5";
        writeOlderProject(path);

        auto* casePage = new WizardImportingData;
        wiztest::MiddleWizard caseHost(casePage);
        caseHost.before->set("Block model", "Pit", caseFolder);
        casePage->setReplaceableProject(path);
        casePage->setParserCsv(wiztest::typedFields("grid_regular.csv", c.types));
        casePage->setModelInfo(c.message ? oldb::createGrid(oldb::GridInfo(0.0, {10, 20, 5}, {0, 0, 0}, {3, 2, 2}))
                                         : regularGrid());
        ModalAnswers answers(c.message ? QStringList{ModalAnswers::kMessageBoxOk} : QStringList{});
        int result = -1;
        QObject::connect(&caseHost.wizard, &QDialog::finished, [&](int r) { result = r; });
        caseHost.enter();
        ASSERT_TRUE(fixtures::waitFor([&] { return result != -1; }, 60000));
        EXPECT_EQ(result, 0);
        if (c.message) {
            ASSERT_EQ(answers.answered.size(), 1u);
            EXPECT_EQ(answers.answered[0].title, "Import Failed");
            EXPECT_FALSE(answers.answered[0].text.isEmpty());
        }
        EXPECT_TRUE(answers.unexpected.isEmpty());
        QStringList names = QDir(caseFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(names, QStringList{"Pit.h5"});
        expectOlderProjectIntact(path);
    }
}

TEST_F(ImportingDataTest, AnAgreedOlderProjectIsReplacedOnlyWhenTheImportSucceeded)
{
    writeOlderProject(projectFile());
    page->setReplaceableProject(projectFile());
    give(wiztest::typedFields("grid_regular.csv"));
    host.enter();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000))
        << status().toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    auto project = oldb::readProject(projectFile().toStdString());
    EXPECT_EQ(project->getInfo().name, "Block model");
}

TEST_F(ImportingDataTest, AFileTheUserDidNotAgreeToReplaceStopsThePage)
{
    // Not agreed at all; agreed once, and on re-entry the file this wizard made.
    writeOlderProject(projectFile());
    give(wiztest::typedFields("grid_regular.csv"));
    host.enter();
    EXPECT_FALSE(page->isImporting());
    EXPECT_EQ(status(), "Error: can't overwrite project file");
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(host.wizard.button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(host.wizard.button(QWizard::BackButton)->isEnabled());
    expectOlderProjectIntact(projectFile());

    QFile::remove(projectFile());
    page->setReplaceableProject(projectFile());
    host.wizard.back();
    host.wizard.next();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000));
    host.wizard.back();
    host.wizard.back();
    host.wizard.next();
    ASSERT_EQ(host.wizard.currentPage(), page);
    // The file this wizard made is its own to make again (the planner went back to
    // change the grid); the agreement for the older file is used up all the same.
    ASSERT_TRUE(finished());
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(page->isComplete());
    EXPECT_EQ(page->importedPath(), page->projectPath());
}

TEST_F(ImportingDataTest, WithoutFieldsOrGridThePageWaits)
{
    host.enter();
    EXPECT_EQ(status(), "Error: unable to parse the CSV file.");
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(QFileInfo::exists(projectFile()));
}

TEST_F(ImportingDataTest, StatusTextsAndTheBar)
{
    auto* bar = page->findChild<QProgressBar*>("progressBar");
    page->setInfoLabel("Creating fields");
    EXPECT_EQ(status(), "Creating fields..");
    page->setProgressBar(0.25);
    EXPECT_EQ(bar->value(), 25);

    // Texts the library reports during a real import arrive with ".." too.
    QStringList seen;
    QObject::connect(page, &WizardImportingData::setInfo, page, [&] { seen << status(); }, Qt::QueuedConnection);
    give(wiztest::typedFields("grid_regular.csv"));
    host.enter();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000));
    for (const QString& text : seen)
        EXPECT_TRUE(text.endsWith("..")) << text.toStdString();
    EXPECT_EQ(bar->value(), bar->minimum() - 1) << "reset once the job ended";
    EXPECT_FALSE(oltest::saveScreenshot(page, oltest::currentTestName(), "done").isEmpty());
}

/// The page's fixture again, for mends of faults once seen.
class ImportingDataRegression : public ImportingDataTest {};

TEST_F(ImportingDataRegression, TheImportLastsUntilThePageHasShownItsOutcome)
{
    // The job ends on its thread before the page hears of it: a test that waited for the
    // job alone read the status of a step still under way.
    give(wiztest::typedFields("grid_regular.csv"));
    fixtures::HeldPool pool;  // the job waits until the page has been entered
    host.enter();
    pool.release();
    page->watcher.waitForFinished();  // no events meanwhile: the page has not heard yet
    EXPECT_TRUE(page->isImporting());
    ASSERT_TRUE(finished());
    EXPECT_EQ(status(), "Done.");
    EXPECT_TRUE(page->isComplete());
}

// The import's last stretch, writing the new project file and putting it in the older
// project's place, did not look at the Cancel: one that came just before the new project
// took the path left the older project replaced. A Cancel that comes before keeps it,
// byte for byte, and nothing of the import stays beside it.
TEST_F(ImportingDataRegression, ACancelInTheLastStretchKeepsTheOlderProject)
{
    for (const wiztest::ImportStep step : {wiztest::ImportStep::Writing, wiztest::ImportStep::Placing}) {
        SCOPED_TRACE(step == wiztest::ImportStep::Writing ? "writing the new file" : "putting it in place");
        QTemporaryDir caseDir;
        const QString caseFolder = caseDir.filePath("Pit");
        const QString path = caseFolder + "/Pit.h5";
        writeOlderProject(path);
        const std::string before = fixtures::contentOf(caseFolder).join('\n').toStdString();

        auto* casePage = new WizardImportingData;
        wiztest::MiddleWizard caseHost(casePage);
        caseHost.before->set("Block model", "Pit", caseFolder);
        casePage->setReplaceableProject(path);
        casePage->setParserCsv(wiztest::typedFields("grid_regular.csv"));
        casePage->setModelInfo(regularGrid());
        auto held = std::make_shared<fixtures::HeldStep>(&caseHost.wizard, [&] { caseHost.wizard.reject(); }, 60000);
        wiztest::reachAt(*casePage, step, [held, stop = caseHost.wizard.cancelToken()] { held->reach(*stop); });
        int result = -1;
        QObject::connect(&caseHost.wizard, &QDialog::finished, [&](int r) { result = r; });
        ModalAnswers none({});
        caseHost.enter();
        // An import that never reaches the step runs to its end; the next case runs all the same.
        if (!fixtures::waitFor([&] { return result != -1; }, 30000))
            caseHost.wizard.reject();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
        EXPECT_TRUE(held->held()) << "the import reached the step";
        EXPECT_TRUE(held->stopHeard());
        EXPECT_EQ(held->stepsAfterHold(), 0) << "the import went no further";
        EXPECT_EQ(fixtures::contentOf(caseFolder).join('\n').toStdString(), before);
        EXPECT_TRUE(casePage->importedPath().isEmpty());
    }
}

// A project name beyond ASCII made the move of the finished project throw outside the
// import's guard: the wizard closed without a word and the temporary project stayed.
TEST_F(ImportingDataRegression, AProjectNamedBeyondAsciiIsPutInPlace)
{
    const QString name = QString::fromUtf8("Gr\xC3\xBC" "be \xE9\x89\xB1");
    const QString caseFolder = dir.filePath(name);
    ASSERT_TRUE(QDir().mkpath(caseFolder));
    host.before->set("Block model", name, caseFolder);
    give(wiztest::typedFields("grid_regular.csv"));
    host.enter();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(fixtures::waitFor([&] { return host.wizard.currentPage() == host.after; }, 10000))
        << status().toStdString();
    EXPECT_EQ(QDir(caseFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{name + ".h5"});
    auto project = oldb::readProject(projectFile().toUtf8().toStdString());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getInfo().name, "Block model");
}
