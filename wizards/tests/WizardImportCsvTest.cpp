// The whole new-project wizard, offscreen, with the real library: the frame's names and
// button rows, the road from a CSV to a project through all six pages with both endings,
// the units page, re-entry of the import and units pages, and cancels while jobs run.

#include "wizards/WizardImportCsv.h"

#include "ImportTestSupport.h"
#include "common/FreezeTableView.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "wizards/DataCsv.h"
#include "wizards/WizardCsvInfo.h"
#include "wizards/WizardHeadersPicker.h"
#include "wizards/WizardImportingData.h"
#include "wizards/WizardModel.h"
#include "wizards/WizardModelInfo.h"
#include "wizards/WizardNewProject.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;
using wiztest::writeOlderProject;

namespace {

/// One run of the wizard over a CSV copied into a folder of its own, driven page by
/// page as a user would.
struct WizardRun {
    // Declared first and so destroyed last: the wizard is gone before its folder is removed.
    QTemporaryDir dir;
    WizardImportCsv wizard;
    // Stays -1 until the wizard finishes, then holds 0 for a cancel or a failed import, 1 for
    // Setup and 2 for View Model. Tests wait for it to leave -1.
    int result = -1;
    QString csv;

    /// `base`: a folder that outlives the run; by default one of the run's own.
    explicit WizardRun(const QString& source, const QString& name = QStringLiteral("deposit.csv"),
                       const QString& base = QString())
    {
        // The project folder is proposed beside the CSV, so working on a copy keeps the shared
        // test data free of projects.
        csv = (base.isEmpty() ? dir.path() : base) + QLatin1Char('/') + name;
        QFile::copy(source, csv);
        QObject::connect(&wizard, &QDialog::finished, [this](int r) { result = r; });
        wizard.show();
        QApplication::processEvents();
    }
    // Mirrors the names the wizard proposes: base/Pit.csv gives the folder base/Pit and the file
    // base/Pit/Pit.h5. Once a test types in another folder, these two no longer describe the run.
    QString folder() const { return QFileInfo(csv).absolutePath() + "/" + QFileInfo(csv).completeBaseName(); }
    QString projectFile() const { return folder() + "/" + QFileInfo(csv).completeBaseName() + ".h5"; }
    QAbstractButton* forward() const
    {
        // QWizard shows Commit in place of Next on a commit page, so the button to click depends
        // on the current page.
        QAbstractButton* next = wizard.button(QWizard::NextButton);
        return next->isVisible() ? next : wizard.button(QWizard::CommitButton);
    }
    // Does not wait for the work the click starts; follow it with on(), parsed() or gridChecked()
    // before touching the new page.
    void next() { QTest::mouseClick(forward(), Qt::LeftButton); }
    // Returns false when the page does not come up within `ms` milliseconds, so the result has to
    // be checked.
    bool on(int id, int ms = 60000) const
    {
        return fixtures::waitFor([&] { return wizard.currentId() == id; }, ms);
    }
    /// Page 0: the CSV chosen, the proposed names kept.
    void chooseFile() { wizard.filePage()->findChild<QLineEdit*>("csvFileEdit")->setText(csv); }
    // Waits for a complete page, which a failed parse does not give: a bad CSV runs into the full
    // two minutes and returns false.
    bool parsed() const
    {
        return fixtures::waitFor([&] { return wizard.statisticsPage()->isComplete(); }, 120000);
    }
    // Says that the check has ended, not that the grid fits; toUnits() asks isComplete() for that.
    bool gridChecked() const
    {
        return fixtures::waitFor([&] { return !wizard.gridPage()->isChecking(); }, 60000);
    }
    /// Column of the types page by name, case-insensitively.
    int column(const QString& name) const
    {
        DataCsv* model = wizard.typesPage()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(0, c).data().toString().compare(name, Qt::CaseInsensitive) == 0)
                return c;
        // No such column; test for this before passing the result to chooseType().
        return -1;
    }
    // The radio button acts on the selected column, so the selection comes first. `button` is the
    // object name of the radio button, such as "rb_sum".
    void chooseType(int column, const char* button)
    {
        wizard.typesPage()->table()->selectColumn(column);
        QTest::mouseClick(wizard.typesPage()->findChild<QRadioButton*>(button), Qt::LeftButton);
    }
    /// Pages 0 to 4: file, statistics, types as guessed (plus `types`), grid as inferred.
    bool toUnits(std::function<void()> types = {})
    {
        chooseFile();
        next();
        if (!on(1) || !parsed())
            return false;
        next();
        if (!on(2))
            return false;
        // Called while the types page is current, after the guesses are in and before Next takes
        // them over.
        if (types)
            types();
        next();
        if (!on(3) || !gridChecked() || !wizard.gridPage()->isComplete())
            return false;
        next();
        // Page 4 is passed over on purpose: it imports and then moves on to page 5 by itself, so
        // waiting for 4 could miss it.
        return on(5);
    }
    /// Page 5: a unit for every average field, alternating PPM and %.
    void chooseUnits()
    {
        VariableModel* model = wizard.unitsPage()->variableModel();
        // Column 1 holds the unit. Row 0 gets PPM, row 1 Percent, row 2 PPM again, so two
        // neighbours that were swapped in storage would show.
        for (int r = 0; r < model->rowCount(); ++r)
            model->setData(model->index(r, 1), r % 2 ? VariableModel::Percent : VariableModel::Ppm);
    }
    // Lists the row from left to right: object names of visible buttons, "stretch" for a spacer.
    // Hidden buttons are left out, so the list changes with the page.
    QStringList buttonRow() const
    {
        QStringList names;
        auto* layout = wizard.button(QWizard::CancelButton)->parentWidget()->layout();
        auto* row = qobject_cast<QHBoxLayout*>(layout);
        // The parent's own layout need not be the button row, which can be nested inside it; in
        // that case the row is the horizontal layout that holds Cancel.
        if (!row) {
            for (QHBoxLayout* h : wizard.findChildren<QHBoxLayout*>())
                if (h->indexOf(wizard.button(QWizard::CancelButton)) >= 0)
                    row = h;
        }
        // An empty list matches none of the expected rows, so a row that was not found fails the
        // test.
        if (!row)
            return names;
        for (int i = 0; i < row->count(); ++i) {
            QWidget* w = row->itemAt(i)->widget();
            if (!w)
                names << (row->itemAt(i)->spacerItem() ? "stretch" : "?");
            else if (w->isVisible())
                names << w->objectName();
        }
        return names;
    }
};

QString tutorialCsv()
{
    // TUTORIAL_CSV has to be a string literal defined at compile time, as QStringLiteral accepts
    // nothing else.
    return QStringLiteral(TUTORIAL_CSV);
}

// Opens the file afresh and checks its name, its single model and the values in it, since a file
// that merely exists could have been overwritten. An ASSERT in here leaves this function and not
// the calling test.
void expectOlderProjectIntact(const QString& path)
{
    auto project = oldb::readProject(path.toStdString());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->getInfo().name, "Older");
    ASSERT_EQ(project->getModelIds().size(), 1u);
    EXPECT_EQ(wiztest::expectModelHoldsCsv(project->getModel(project->getModelIds()[0]),
                                           wiztest::dataFile("grid_regular.csv")),
              60);
}

QStringList filesIn(const QString& folder)
{
    // Hidden and system files are included so that a temporary file left behind shows up whatever
    // its attributes. A folder that does not exist gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

TEST(WizardImportCsvTest, FrameNamesGeometryAndButtonRows)
{
    WizardImportCsv wizard;
    EXPECT_EQ(wizard.objectName(), "wizardImportCsv");
    EXPECT_EQ(wizard.windowTitle(), "New Project from CSV File");
    EXPECT_EQ(wizard.wizardStyle(), QWizard::ClassicStyle);
    EXPECT_EQ(wizard.size(), QSize(800, 600));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred by half the available size less half of 800 by 600: a 1920 by 1080 area gives (560,
    // 240).
    EXPECT_EQ(wizard.geometry().topLeft(), QPoint(available.width() / 2 - 400, available.height() / 2 - 300));
    EXPECT_EQ(wizard.button(QWizard::NextButton)->objectName(), "wizardNext");
    // Next and Commit share one object name and one label, so a user, or a script that looks
    // buttons up by name, sees no difference on commit pages.
    EXPECT_EQ(wizard.button(QWizard::CommitButton)->objectName(), "wizardNext");
    EXPECT_EQ(wizard.button(QWizard::CommitButton)->text(), "&Next >");
    EXPECT_EQ(wizard.button(QWizard::CancelButton)->objectName(), "wizardCancel");
    EXPECT_EQ(wizard.button(QWizard::BackButton)->objectName(), "wizardBack");
    EXPECT_EQ(wizard.pageIds(), (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(wizard.page(0), wizard.filePage());
    EXPECT_EQ(wizard.page(3), wizard.gridPage());
    EXPECT_EQ(wizard.page(4), wizard.importPage());
    EXPECT_TRUE(wizard.page(5)->isFinalPage());
    EXPECT_TRUE(wizard.getProjectPath().isEmpty());
    EXPECT_FALSE(wizard.getProject());
}

TEST(WizardImportCsvTest, TheTutorialCsvThroughAllSixPagesEndingWithSetup)
{
    WizardRun run(tutorialCsv(), "Rivazu.csv");
    EXPECT_EQ(run.buttonRow(), (QStringList{"wizardCancel", "stretch", "wizardBack", "wizardNext"}));
    // With ROCK turned into a sum, just CU and AU are left as averages, and averages are what the
    // units page lists.
    ASSERT_TRUE(run.toUnits([&] {
        const int rock = run.column("ROCK");
        ASSERT_GE(rock, 0);
        run.chooseType(rock, "rb_other");
        run.chooseType(rock, "rb_sum");
    }));
    EXPECT_EQ(run.wizard.getProjectPath(), QFileInfo(run.projectFile()).absoluteFilePath());
    // On the last page the forward button gives way to two endings, View Model and Setup, each
    // closing the wizard with a result of its own.
    EXPECT_EQ(run.buttonRow(),
              (QStringList{"wizardCancel", "stretch", "wizardBack", "wizardViewModel", "wizardScheduling"}));
    EXPECT_EQ(run.wizard.button(QWizard::CustomButton1)->text(), "View &Model");
    EXPECT_EQ(run.wizard.button(QWizard::FinishButton)->text(), "&Setup");
    EXPECT_TRUE(run.wizard.button(QWizard::BackButton)->isEnabled());

    VariableModel* units = run.wizard.unitsPage()->variableModel();
    ASSERT_EQ(units->rowCount(), 2) << "CU and AU are averages";
    // Both endings stay locked until the averages have their units.
    EXPECT_FALSE(run.wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_FALSE(run.wizard.button(QWizard::CustomButton1)->isEnabled());
    run.chooseUnits();
    EXPECT_TRUE(run.wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_TRUE(run.wizard.button(QWizard::CustomButton1)->isEnabled());
    EXPECT_FALSE(oltest::saveScreenshot(&run.wizard, oltest::currentTestName(), "units").isEmpty());

    QTest::mouseClick(run.wizard.button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
    EXPECT_EQ(run.result, 1);
    std::shared_ptr<oldb::IProject> project = run.wizard.getProject();
    ASSERT_TRUE(project);
    EXPECT_EQ(QString::fromStdString(project->getInfo().filePath), run.wizard.getProjectPath());

    ASSERT_EQ(project->getModelIds().size(), 1u);
    auto model = project->getModel(project->getModelIds()[0]);
    EXPECT_EQ(model->getInfo().name, "Rivazu");
    EXPECT_EQ(wiztest::expectModelHoldsCsv(model, run.csv), 100939 * 11);
    const oldb::GridInfo grid = model->getGrid()->getInfo();
    EXPECT_EQ(grid.azimuth, 0.0);
    // Two rows may not share a block, so the grid needs at least as many blocks as there are rows.
    // It may have more, as blocks without a row are allowed.
    EXPECT_GE(grid.sizes.x * grid.sizes.y * grid.sizes.z, size_t(100939));
    // The project is still open here, so companions whose names begin with that of the project
    // file are accepted; other leftovers of the import are not.
    for (const QString& name : filesIn(run.folder()))
        EXPECT_TRUE(name.startsWith("Rivazu.h5")) << "nothing but the open project: " << name.toStdString();
}

TEST(WizardImportCsvTest, UnitsAreStoredAndViewModelFiresOnceAfterReEntry)
{
    std::shared_ptr<oldb::IProject> project;
    QString path;
    // Outside the inner block because the file is read again after the run, and the run's own
    // folder goes away with it.
    QTemporaryDir base;
    {
        WizardRun run(wiztest::dataFile("grid_regular.csv"), "Pit.csv", base.path());
        // Columns 3 and 4 are grade and tonnes; as averages they become rows 0 and 1 of the units
        // table.
        ASSERT_TRUE(run.toUnits([&] {
            run.chooseType(3, "rb_average");
            run.chooseType(4, "rb_average");
        }));
        // Set up before the trip back, so that a page which connects its button again on re-entry
        // would be caught with a count of 2.
        QSignalSpy viewModel(run.wizard.unitsPage(), &WizardModel::runViewModel);
        // Back to the import page, which shows how it ended, and forward again: the
        // project is opened anew and the table rebuilt.
        ASSERT_EQ(run.wizard.currentId(), 5);
        run.wizard.back();
        ASSERT_EQ(run.wizard.currentId(), 4) << run.result;
        EXPECT_EQ(run.wizard.importPage()->findChild<QLabel*>("statusLabel")->text(), "Done.");
        EXPECT_TRUE(run.wizard.button(QWizard::NextButton)->isEnabled());
        // On re-entry the finished import page stays put with Next enabled, unlike the first time,
        // when it moved on by itself.
        run.next();
        ASSERT_TRUE(run.on(5));
        ASSERT_EQ(run.wizard.unitsPage()->variableModel()->rowCount(), 2);
        // The rebuilt table needs its units chosen again before View Model is enabled.
        run.chooseUnits();
        QTest::mouseClick(run.wizard.button(QWizard::CustomButton1), Qt::LeftButton);
        ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
        EXPECT_EQ(run.result, 2);
        EXPECT_EQ(viewModel.count(), 1);
        project = run.wizard.getProject();
        ASSERT_TRUE(project);
        path = run.wizard.getProjectPath();
        // This pointer shares ownership of the project; kept, it would hold the project open
        // beyond the wizard's end.
        project.reset();
    }
    // Read back from the file once the wizard has let go of it.
    auto stored = oldb::readProject(path.toStdString());
    auto model = stored->getModel(stored->getModelIds()[0]);
    std::map<std::string, oldb::VariableUnit> units;
    for (oldb::Id id : model->getVariableIds()) {
        const oldb::VariableInfo info = model->getVariable(id)->getInfo();
        units[info.name] = info.unit;
    }
    // chooseUnits() gave row 0, grade, PPM and row 1, tonnes, Percent.
    EXPECT_EQ(units["grade"], oldb::VariableUnit::PPM);
    EXPECT_EQ(units["tonnes"], oldb::VariableUnit::PERCENT);
}

TEST(WizardImportCsvTest, AModelWithoutAveragesIsCompleteAtOnce)
{
    WizardRun run(wiztest::dataFile("grid_regular.csv"), "Pit.csv");
    ASSERT_TRUE(run.toUnits([&] {
        run.chooseType(3, "rb_sum");
        run.chooseType(4, "rb_sum");
    }));
    // With no averages there is no unit to ask for, so both endings are enabled without
    // chooseUnits().
    EXPECT_EQ(run.wizard.unitsPage()->variableModel()->rowCount(), 0);
    EXPECT_TRUE(run.wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_TRUE(run.wizard.button(QWizard::CustomButton1)->isEnabled());
}

TEST(WizardImportCsvTest, BackAvailabilityAndRegressionBackToTheGridAndNextMakesTheProjectAgain)
{
    WizardRun run(wiztest::dataFile("grid_regular.csv"), "Pit.csv");
    run.chooseFile();
    run.next();
    ASSERT_TRUE(run.on(1));
    EXPECT_FALSE(run.wizard.button(QWizard::BackButton)->isEnabled()) << "page 0 is a commit page";
    ASSERT_TRUE(run.parsed());
    run.next();
    ASSERT_TRUE(run.on(2));
    EXPECT_TRUE(run.wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_EQ(run.wizard.button(QWizard::CommitButton)->text(), "&Next >");
    run.next();
    ASSERT_TRUE(run.on(3));
    EXPECT_FALSE(run.wizard.button(QWizard::BackButton)->isEnabled()) << "page 2 is a commit page";
    ASSERT_TRUE(run.gridChecked());
    EXPECT_FALSE(oltest::saveScreenshot(&run.wizard, oltest::currentTestName(), "grid").isEmpty());
    run.next();
    ASSERT_TRUE(run.on(5));
    ASSERT_TRUE(run.wizard.getProject());

    // Back to the grid (a planner correcting it) and on again: the wizard's own project
    // is made again from the grid, not refused as somebody else's file.
    QTest::mouseClick(run.wizard.button(QWizard::BackButton), Qt::LeftButton);
    // No wait is needed, as going back changes the page within the click.
    ASSERT_EQ(run.wizard.currentId(), 4);
    EXPECT_TRUE(run.wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_FALSE(run.wizard.getProject()) << "the units page lets go of the file it may be made again";
    QTest::mouseClick(run.wizard.button(QWizard::BackButton), Qt::LeftButton);
    ASSERT_EQ(run.wizard.currentId(), 3);
    // Entering the grid page again starts its check again, and Next has to wait for it.
    ASSERT_TRUE(run.gridChecked());
    run.next();
    ASSERT_TRUE(run.on(5)) << run.wizard.importPage()->findChild<QLabel*>("statusLabel")->text().toStdString();
    EXPECT_EQ(run.wizard.importPage()->findChild<QLabel*>("statusLabel")->text(), "Done.");
    ASSERT_TRUE(run.wizard.getProject());
    EXPECT_TRUE(filesIn(run.folder()).contains("Pit.h5"));
    // The import's temporary files carry ".import-" in their names; neither the first import nor
    // the second may leave one.
    EXPECT_TRUE(filesIn(run.folder()).filter(QStringLiteral(".import-")).isEmpty())
        << filesIn(run.folder()).join(' ').toStdString();
    QTest::mouseClick(run.wizard.button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
    EXPECT_EQ(run.result, 1);
    auto project = run.wizard.getProject();
    // The second import replaced the first: had it added to the old file, there would be two
    // models.
    ASSERT_EQ(project->getModelIds().size(), 1u);
    EXPECT_EQ(wiztest::expectModelHoldsCsv(project->getModel(project->getModelIds()[0]),
                                           wiztest::dataFile("grid_regular.csv")),
              60);
}

TEST(WizardImportCsvRegression, AWizardEndingWithoutAProjectLeavesNoFolderItMade)
{
    // Two rows in one block: the grid fits them, the import refuses them.
    QTemporaryDir source;
    const QString twice = source.filePath("twice.csv");
    {
        QFile in(wiztest::dataFile("grid_regular.csv"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text));
        // Dropping empty parts removes the one after the last line end. lines[0] is then the
        // header and lines[1] the first data row, which is appended again to put two rows in the
        // same block.
        const QStringList lines = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
        // The inner block closes this file before WizardRun copies it, so the copy holds the full
        // text.
        QFile out(twice);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write((lines.join('\n') + '\n' + lines[1] + '\n').toUtf8());
    }
    struct Case {
        const char* name;
        int page;        ///< the page the wizard ends on
        bool failing;    ///< the import fails and closes the wizard
        bool nested;     ///< the project folder two levels below folders that did not exist
        bool projectStays;
    };
    const Case cases[] = {
        {"cancel on the statistics", 1, false, false, false}, {"cancel on the types", 2, false, false, false},
        {"cancel on the grid", 3, false, true, false},        {"a failed import", 4, true, false, false},
        {"cancel on the units", 5, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardRun run(c.failing ? twice : wiztest::dataFile("grid_regular.csv"), "Pit.csv");
        // Shows that the folder is the wizard's own work, so its absence at the end means that it
        // was removed again.
        ASSERT_FALSE(QFileInfo::exists(run.folder()));
        run.chooseFile();
        const QString top = run.dir.filePath("new");
        const QString folder = c.nested ? top + "/deeper/Pit" : run.folder();
        // Has to follow chooseFile(), which fills in the proposed folder that this replaces.
        if (c.nested)
            run.wizard.filePage()->findChild<QLineEdit*>("projectFolder")->setText(folder);
        run.next();
        ASSERT_TRUE(run.on(1) && run.parsed());
        // The folder exists as soon as page 1 is reached, so even the earliest cancel has
        // something to remove.
        ASSERT_TRUE(QFileInfo(folder).isDir());
        // Armed before the import starts, because a modal message box would otherwise hold up the
        // run. The cases that do not fail leave the answer unused.
        ModalAnswers answers({ModalAnswers::kMessageBoxOk});
        // Page 1 is already reached. For c.page 1 the loop does nothing, for 3 it makes the steps
        // 2 and 3, and for 5 it stops at step 4, from which the wizard goes on to page 5 by
        // itself. A wizard that has closed ends the loop early.
        for (int page = 2; page <= std::min(c.page, 4) && run.result == -1; ++page) {
            run.next();
            if (page == 3)
                ASSERT_TRUE(run.on(3) && run.gridChecked());
            else if (page == 4)
                ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1 || run.wizard.currentId() == 5; }, 60000));
            else
                ASSERT_TRUE(run.on(page));
        }
        if (c.failing) {
            ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
            ASSERT_EQ(answers.answered.size(), 1u);
            EXPECT_EQ(answers.answered[0].title, "Import Failed");
        } else {
            QTest::mouseClick(run.wizard.button(QWizard::CancelButton), Qt::LeftButton);
            ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
        }
        EXPECT_EQ(run.result, 0);
        // Jobs in the pool may still be winding down after the wizard has closed, so the disk is
        // looked at once they are done.
        QThreadPool::globalInstance()->waitForDone(30000);
        if (c.projectStays) {
            // The finished project stays on disk (the program lists it).
            EXPECT_TRUE(QFileInfo::exists(run.projectFile()));
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder)) << filesIn(folder).join(' ').toStdString();
            // In the nested case this folder and "deeper" below it were made along the way, and
            // both have to go with the project folder.
            EXPECT_FALSE(QFileInfo::exists(top));
        }
        EXPECT_TRUE(QFileInfo::exists(run.csv)) << "the CSV's own folder stays";
    }
}

TEST(WizardImportCsvTest, TheProjectPathAfterCancels)
{
    {
        WizardRun run(wiztest::dataFile("grid_regular.csv"), "Pit.csv");
        run.chooseFile();
        run.wizard.reject();
        EXPECT_EQ(run.result, 0);
        // Choosing a CSV is not enough: the path is empty until the file page has been left with
        // Next.
        EXPECT_TRUE(run.wizard.getProjectPath().isEmpty());
    }
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        WizardRun run(wiztest::dataFile("grid_regular.csv"), "Pit.csv");
        run.chooseFile();
        run.next();
        ASSERT_TRUE(run.on(1) && run.parsed());
        if (page == 2) {
            run.next();
            ASSERT_TRUE(run.on(2));
        }
        run.wizard.reject();
        EXPECT_EQ(run.result, 0);
        // After page 0 the path is settled and survives the cancel, though no file exists there. A
        // path alone is no sign of a project; getProject() is what tells.
        EXPECT_EQ(run.wizard.getProjectPath(), QFileInfo(run.projectFile()).absoluteFilePath());
        EXPECT_FALSE(run.wizard.getProject());
        EXPECT_FALSE(QFileInfo::exists(run.projectFile()));
    }
}

TEST(WizardImportCsvTest, CancelWhilePagesWorkLeavesNoNewFileAndTheOlderProjectIntact)
{
    QTemporaryDir source;
    const QString large = source.filePath("large.csv");
    // Large enough to keep the parse, the grid check and the import busy until the cancel arrives.
    wiztest::writeLargeCsv(large, 400000);
    // The three pages that run a job: 1 parses, 3 checks the grid, 4 imports.
    for (int page : {1, 3, 4}) {
        SCOPED_TRACE(page);
        WizardRun run(large, "Pit.csv");
        // Written where the new project would go, which is why the wizard asks before it leaves
        // page 0.
        writeOlderProject(run.projectFile());
        run.chooseFile();
        // Armed before next(), since the question opens as a modal dialog out of that click.
        // Agreeing must not yet cost the older file anything; the cancel comes later.
        ModalAnswers consent({QStringLiteral("confirmOverwriteYes")});
        run.next();
        ASSERT_TRUE(run.on(1));
        EXPECT_TRUE(consent.done());
        if (page > 1) {
            ASSERT_TRUE(run.parsed());
            run.next();
            ASSERT_TRUE(run.on(2));
            run.next();
            ASSERT_TRUE(run.on(3));
            if (page > 3) {
                ASSERT_TRUE(run.gridChecked());
                run.next();
                // The page has to be caught during the import, as it moves on to page 5 once that
                // is done.
                ASSERT_TRUE(run.on(4, 1000));
            }
        }
        // Guards the point of the test: if the job had already ended, the cancel would interrupt
        // nothing and the checks below would say little.
        const bool working = page == 1   ? run.wizard.statisticsPage()->isParsing()
                             : page == 3 ? run.wizard.gridPage()->isChecking()
                                         : run.wizard.importPage()->isImporting();
        EXPECT_TRUE(working) << "cancelled while the page works";
        QTest::mouseClick(run.wizard.button(QWizard::CancelButton), Qt::LeftButton);
        ASSERT_TRUE(fixtures::waitFor([&] { return run.result != -1; }, 10000));
        EXPECT_EQ(run.result, 0);
        // The grid check holds its own copies and may still be stopping.
        QThreadPool::globalInstance()->waitForDone(30000);
        // Compared as a whole list, so a partly written file beside the older project fails it.
        EXPECT_EQ(filesIn(run.folder()), QStringList{"Pit.h5"});
        expectOlderProjectIntact(run.projectFile());
    }
}
