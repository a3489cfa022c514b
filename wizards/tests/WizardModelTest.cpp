// The units page over projects made by the real library: the average fields listed,
// completeness with and without them, and files that cannot give a model.

#include "wizards/WizardModel.h"

#include "ImportTestSupport.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "wizards/WizardImportingData.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;

namespace {

// Puts the page inside a host wizard whose preceding page supplies the project's folder and names,
// so the page looks for its file where path() points. GoogleTest builds a new fixture for each
// test, so each starts with an empty folder. page must be declared before host, because host is
// initialised with it.
class WizardModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    WizardModel* page = new WizardModel;
    wiztest::MiddleWizard host{page};

    void SetUp() override
    {
        host.before->set("Block model", "Pit", dir.path());
        host.wizard.setOption(QWizard::HaveCustomButton1, true);
    }
    QString path() const { return host.before->projectFile(); }
    // Runs the real import so that the page reads a true project file. types maps a column index
    // to its variable type; left empty, both data columns come out as averages. The assertion
    // returns from this helper only, so a failed import is reported but the calling test goes on.
    void makeProject(std::map<int, oldb::VariableType> types = {})
    {
        const ImportOutcome made = WizardImportingData::runImport(
            path(), "Block model", wiztest::typedFields("grid_regular.csv", types),
            oldb::createGrid(oldb::GridInfo(0.0, {10, 20, 5}, {1000, 2000, 300}, {3, 2, 2})), false, nullptr);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
    }
    QAbstractButton* viewModel() const { return host.wizard.button(QWizard::CustomButton1); }
};

}  // namespace

TEST_F(WizardModelTest, AverageFieldsWaitForTheirUnits)
{
    makeProject();
    host.enter();
    VariableModel* model = page->variableModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "grade");
    EXPECT_EQ(model->index(1, 0).data().toString(), "tonnes");
    EXPECT_EQ(model->index(0, 1).data().toString(), "SELECT UNIT");
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(viewModel()->isEnabled());
    EXPECT_TRUE(page->getProject());

    // Through the cell's editor, as the user chooses.
    page->table()->edit(model->index(0, 1));
    // The view parents the cell's editor inside itself, so the combo can be found only while the
    // edit is open.
    auto* combo = page->table()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "SELECT UNIT");
    combo->setCurrentText("PPM");
    // Changing the combo's text alters the editor alone; the delegate's commitData signal makes
    // the view write the value to the model.
    emit page->table()->itemDelegate()->commitData(combo);
    EXPECT_EQ(model->index(0, 1).data().toString(), "PPM");
    // One unit of two is not enough: the second row still holds "SELECT UNIT".
    EXPECT_FALSE(page->isComplete());
    model->setData(model->index(1, 1), "%");
    EXPECT_TRUE(page->isComplete());
    EXPECT_TRUE(viewModel()->isEnabled());

    // Back on "SELECT UNIT": both exits close again.
    model->setData(model->index(1, 1), "SELECT UNIT");
    EXPECT_FALSE(page->isComplete());
    EXPECT_FALSE(viewModel()->isEnabled());
}

TEST_F(WizardModelTest, FilesThatGiveNoModelLeaveTheTableEmptyAndThePageIncomplete)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        // How many message boxes the case must raise; the same number of OK answers is queued.
        int boxes;
    };
    const Case cases[] = {
        {"missing", [](const QString&) {}, 0},
        {"not a project",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write("X,Y,Z\n1,2,3\n");
         },
         1},
        {"no model", [](const QString& p) { oldb::updateProject(oldb::createProject(p.toStdString(), "Empty")); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file left by the previous case, so that "missing" and "no model" start from
        // nothing.
        QFile::remove(path());
        c.make(path());
        QStringList answers;
        for (int i = 0; i < c.boxes; ++i)
            answers << ModalAnswers::kMessageBoxOk;
        // Must exist before the page is entered, since a modal box would otherwise wait for a
        // user.
        ModalAnswers modal(answers);
        if (host.wizard.currentPage() == page)
            host.wizard.back();
        host.enter();
        ASSERT_TRUE(fixtures::waitFor([&] { return modal.done(); }, 10000));
        EXPECT_TRUE(modal.unexpected.isEmpty());
        if (c.boxes)
            EXPECT_FALSE(modal.answered[0].text.isEmpty());
        EXPECT_FALSE(page->isComplete());
        EXPECT_FALSE(viewModel()->isEnabled());
        // Either having no model object or having one without rows counts as an empty table.
        EXPECT_TRUE(!page->variableModel() || page->variableModel()->rowCount() == 0);
        host.wizard.back();
    }
}

TEST_F(WizardModelTest, ViewModelTriggersThePageOnceHoweverOftenItIsEntered)
{
    // With columns 3 and 4 summed instead of averaged, no unit has to be chosen and the page
    // completes without any edit.
    makeProject({{3, oldb::VariableType::SUM}, {4, oldb::VariableType::SUM}});
    // The page is entered three times below. If each entry added its own connection to the button,
    // one click would count three signals instead of one.
    QSignalSpy spy(page, &WizardModel::runViewModel);
    host.enter();
    host.wizard.back();
    host.wizard.next();
    host.wizard.back();
    host.wizard.next();
    ASSERT_TRUE(page->isComplete()) << "no averages: complete at once";
    viewModel()->click();
    EXPECT_EQ(spy.count(), 1);
}

// The wizard closed with a unit's editor open: the editor commits as the wizard goes, and
// the page must not reach into the half-destroyed wizard for its button.
TEST_F(WizardModelTest, ClosingWithAUnitEditorOpenStoresTheUnitRegression)
{
    makeProject();
    // A second page and host, held by a pointer, let the test destroy the wizard at a chosen
    // moment; the fixture's own live until the test ends.
    auto* closingPage = new WizardModel;
    auto closing = std::make_unique<wiztest::MiddleWizard>(closingPage);
    closing->before->set("Block model", "Pit", dir.path());
    closing->wizard.setOption(QWizard::HaveCustomButton1, true);
    closing->enter();
    VariableModel* model = closingPage->variableModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->index(0, 0).data().toString(), "grade");
    model->setData(model->index(1, 1), "%");
    closingPage->table()->edit(model->index(0, 1));
    auto* combo = closingPage->table()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    // No commitData is emitted here, so PPM exists only in the open editor when the wizard is
    // destroyed.
    combo->setCurrentText("PPM");
    closing.reset();

    // Reads the project again from disk, because the page's model went with the wizard; only a
    // unit that reached the file can pass.
    const auto project = oldb::readProject(path().toStdString());
    const auto stored = project->getModel(project->getModelIds().at(0));
    const std::vector<oldb::Id> grade = stored->getVariableIds(
        [](std::shared_ptr<oldb::IVariable> v) { return v && v->getInfo().name == "grade"; });
    ASSERT_EQ(grade.size(), 1u);
    EXPECT_EQ(stored->getVariable(grade[0])->getSettings().unit, oldb::VariableUnit::PPM);
}
