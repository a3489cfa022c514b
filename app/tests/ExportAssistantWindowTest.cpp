// The block-model export and the scenario assistant in the real program window on a
// virtual display: the tutorial written to CSV from the project ribbon, and a project
// without scenarios walked through the validation wizard to the queue.

#include "app/CompletionDialog.h"
#include "app/ModelTab.h"
#include "app/QueueTab.h"
#include "app/tests/PickWindowDriver.h"
#include "app/tests/PythonStandIns.h"
#include "app/tests/RealWindow.h"
#include "app/tests/WindowSteps.h"
#include "common/MessageBar.h"
#include "common/TutorialInstaller.h"
#include "data/ScenarioWrapper.h"
#include "platform/RibbonBar.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/OpenedUrls.h"
#include "wizards/ValidationPages.h"
#include "wizards/WaitingWizard.h"
#include "wizards/WizardExportCsv.h"
#include "wizards/WizardExportRun.h"
#include "wizards/WizardValidation.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::RealWindow;
using fixtures::waitFor;

// The modal handler has to be registered before the export action is triggered. The checks after
// trigger() read what the handler left in written and walked, so they rely on the wizard being
// opened, walked and finished within that call.
TEST(ExportAssistantWindow, TheTutorialExportedFromTheProjectRibbon)
{
    const int code = RealWindow::run([](RealWindow& real) {
        ASSERT_TRUE(real.openTutorial());
        OlWindow& window = real.window;
        window.ribbonBar()->setCurrentPageIndex(window.modelTab()->pageIndex());
        // Made before the export starts so that it is in place when the wizard opens the result.
        // The later comparison wants exactly one path, the folder of the CSV and not the file
        // itself, so a second opening would fail as well.
        fixtures::OpenedUrls opened;
        QString written;
        // An ASSERT inside the handler leaves only the handler, not the test body. This flag is
        // set after the last of them, so it stays false when the wizard never came up or a step
        // failed.
        bool walked = false;
        apptest::whenModal([&](QWidget* modal) {
            auto* wizard = qobject_cast<WaitingWizard*>(modal);
            ASSERT_TRUE(wizard);
            auto* name = wizard->findChild<WizardExportCsv*>();
            auto* run = wizard->findChild<WizardExportRun*>();
            ASSERT_TRUE(name && run);
            name->findChild<QLineEdit*>(QStringLiteral("le_name"))->setText(QStringLiteral("Rivazu export"));
            apptest::settle();
            real.screenshot(QStringLiteral("1-export-name"));
            QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
            // The file name is read only once the run page reports itself complete; a run that
            // takes longer than 60 s fails here with the page's own message.
            ASSERT_TRUE(waitFor([&] { return run->isComplete(); }, 60000)) << run->message().toStdString();
            written = run->csvFullFileName();
            real.screenshot(QStringLiteral("2-export-done"));
            walked = true;
            QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        });
        window.modelTab()->exportAction()->trigger();
        EXPECT_TRUE(walked);
        EXPECT_TRUE(QFileInfo(written).isFile()) << written.toStdString();
        // The name was typed without a suffix: "Rivazu export" has to come out as "Rivazu
        // export.csv".
        EXPECT_EQ(QFileInfo(written).fileName(), "Rivazu export.csv");
        EXPECT_EQ(opened.paths, QStringList{QFileInfo(written).absolutePath()});
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}

namespace {

/// The tutorial project without its decision trees, beside the tutorial in the home.
QString projectWithoutScenarios()
{
    const QString path = QDir(tutorialTargetDir()).filePath(QStringLiteral("Rivazu without scenarios.h5"));
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run would make it fail and
    // the function return an empty path.
    QFile::remove(path);
    if (!QFile::copy(RealWindow::tutorialPath(), path))
        return QString();
    // QFile::copy() passes the source's permissions on, so a read-only tutorial would give a copy
    // whose trees could not be erased on disk.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    auto raw = oldb::readProject(path.toStdString());
    for (oldb::Id tree : raw->getTreeIds())
        oldb::eraseTree(raw, tree);
    raw->push();
    oldb::compactProject(raw);
    return path;
}

// Compares names exactly, case included, and returns the first match, or 0 when there is none. The
// callers below pass the result straight on, so the names they ask for must exist in the model.
oldb::Id fieldNamed(const std::shared_ptr<oldb::IModel>& model, const std::string& name)
{
    for (oldb::Id id : model->getVariableIds())
        if (model->getVariable(id)->getInfo().name == name)
            return id;
    return 0;
}

}  // namespace

TEST(ExportAssistantWindow, AProjectWithoutScenariosEndsOnTheQueue)
{
    // The embedded forms' first-use guides belong to the Python side's own tests.
    for (const char* guide : {"onboarding_destinations", "onboarding_economics"})
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QLatin1Char('/') + QLatin1String(guide), true);
    const int code = RealWindow::run([](RealWindow& real) {
        OlWindow& window = real.window;
        const QString path = projectWithoutScenarios();
        ASSERT_FALSE(path.isEmpty());

        bool finished = false;
        // The assistant's wizard comes up inside the opening; it is walked from its own loop.
        auto* watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
            // Null while no modal widget is up, and also when a different dialog is; either way
            // the next tick looks again.
            auto* w = qobject_cast<WizardValidation*>(QApplication::activeModalWidget());
            if (!w)
                return;
            // Stopped before the first step, because settling and waiting below run the event
            // loop: another tick there would start a second walk over the same wizard.
            watch->stop();
            auto next = [&] {
                QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
                apptest::settle();
            };
            real.screenshot(QStringLiteral("1-introduction"));
            next();
            real.screenshot(QStringLiteral("2-slope-density"));
            next();
            ASSERT_EQ(w->currentId(), int(WizardValidation::Destinations));
            SharedScenario s = w->destinationsPage()->scenario();
            ASSERT_TRUE(s);
            // Uses the scenario's own model id, or the wrapper's first model while that id is
            // still 0. With no model at all, at(0) throws.
            const oldb::Id model = s->getModelId() ? s->getModelId() : s->getScenarioWrapper()->getModelIds().at(0);
            std::shared_ptr<oldb::IModel> raw = s->getScenarioWrapper()->getModel(model);
            // The process's recoveries, as typed into the destinations table.
            for (oldb::Id id : s->getScenarioWrapper()->getDestinationIds()) {
                // Type 0 is the processing destination; others, such as the dump, get no
                // recoveries.
                if (s->getDestinationType(id) != 0)
                    continue;
                s->setRecovery(id, model, fieldNamed(raw, "CU"), 0.88);
                s->setRecovery(id, model, fieldNamed(raw, "AU"), 0.70);
            }
            // The recoveries went directly into the scenario, past the table's editors, so the
            // change is announced here before the page is asked whether it is complete.
            s->updatedDestination(true);
            apptest::settle();
            real.screenshot(QStringLiteral("3-destinations"));
            ASSERT_TRUE(w->destinationsPage()->isComplete()) << s->getStatus();
            next();
            ASSERT_EQ(w->currentId(), int(WizardValidation::EconomicValues));
            // Each destination needs a value field of its own: type 0 gets PLANT_VALUE, any other
            // type DUMP_VALUE.
            for (oldb::Id id : s->getScenarioWrapper()->getDestinationIds())
                s->setEconomicValue(0, id, model,
                                    fieldNamed(raw, s->getDestinationType(id) == 0 ? "PLANT_VALUE" : "DUMP_VALUE"));
            apptest::settle();
            real.screenshot(QStringLiteral("4-economic-values"));
            ASSERT_TRUE(w->button(QWizard::FinishButton)->isEnabled());
            // Set before Finish, since the scenario goes on to the queue from there. The short
            // limit keeps the run within the 180 s allowed for it at the end.
            s->setTimeLimit(QStringLiteral("5"));
            finished = true;
            QTest::mouseClick(w->button(QWizard::FinishButton), Qt::LeftButton);
        });
        watch->start(50);
        ASSERT_TRUE(window.projectPage()->openProjectFile(path, true));
        ASSERT_TRUE(finished);

        // The validation scenario is the only one: the super best case is offered next, in
        // the Python side's own window; closing it declines.
        apptest::pythonExec(apptest::kPickWindowDriver);
        ASSERT_TRUE(waitFor([] { return apptest::pythonEval<bool>("pick_window_shown()"); }, 30000));
        apptest::settle();
        QTest::qWait(300);  // let the window draw
        real.screenshot(QStringLiteral("5-super-best-case"));
        // The press is handed to on_wizard_thread, so its effect may come later; the two waits
        // below hold the test until input is unblocked and no modal widget is left.
        apptest::pythonExec("on_wizard_thread(press_cancel)");
        EXPECT_TRUE(waitFor([] { return !MessageBar::instance()->isInputBlocked(); }, 10000));
        EXPECT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); }, 10000));
        apptest::settle();
        ASSERT_TRUE(window.queueTab());
        EXPECT_EQ(window.ribbonBar()->currentPageIndex(), window.queueTab()->pageIndex());
        // The copy's trees were all erased before opening, so this scenario and its "Validation"
        // tree can only come from the assistant.
        SharedScenario s = window.project()->findScenarioByName(QStringLiteral("validation-01"));
        ASSERT_TRUE(s);
        EXPECT_EQ(window.project()->getTreeName(s->getTreeId()), "Validation");
        real.screenshot(QStringLiteral("6-queue"));

        // The validation run ends with a result.
        ASSERT_TRUE(waitFor([&] { return window.completionDialog() != nullptr; }, 180000)) << s->getStatus();
        EXPECT_EQ(s->getStatus(), int(ScenarioData::Optimized));
        real.screenshot(QStringLiteral("7-finished"));
        window.completionDialog()->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
        apptest::settle();
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}
