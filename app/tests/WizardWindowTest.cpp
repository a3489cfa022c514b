// The first three pages of the new-project wizard over the real program window on a
// virtual display, with the tutorial's CSV: the file page, the statistics while the
// file parses and once done, and the column types chosen and converted.

#include "app/tests/RealWindow.h"
#include "common/FreezeTableView.h"
#include "common/TutorialInstaller.h"
#include "oldb/IVariable.h"
#include "wizards/DataCsv.h"
#include "wizards/WaitingWizard.h"
#include "wizards/WizardCsvInfo.h"
#include "wizards/WizardHeadersPicker.h"
#include "wizards/WizardNewProject.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

/// The three pages hosted as the new-project wizard hosts them, with a last page so
/// that the column types page has somewhere to go.
struct NewProjectPages {
    WaitingWizard wizard;
    WizardNewProject* file = new WizardNewProject;
    WizardCsvInfo* info = new WizardCsvInfo;
    WizardHeadersPicker* types = new WizardHeadersPicker;

    explicit NewProjectPages(QWidget* parent) : wizard(parent)
    {
        wizard.setWindowTitle(QStringLiteral("New Project from CSV File"));
        wizard.setWizardStyle(QWizard::ClassicStyle);
        wizard.addPage(file);
        wizard.addPage(info);
        wizard.addPage(types);
        wizard.addPage(new QWizardPage);
        QObject::connect(file, &WizardNewProject::sendCsvPath, info, &WizardCsvInfo::setCsvPath);
        QObject::connect(info, &WizardCsvInfo::sendParserCsv, types, &WizardHeadersPicker::setParserCsv);
        wizard.setGeometry(40, 60, 1200, 700);
    }

    void next()
    {
        QAbstractButton* forward = wizard.button(QWizard::NextButton);
        if (!forward->isVisible())
            forward = wizard.button(QWizard::CommitButton);
        QTest::mouseClick(forward, Qt::LeftButton);
    }
};

}  // namespace

TEST(WizardWindow, TutorialCsvThroughTheFilesStatisticsAndTypesPages)
{
    const int code = apptest::RealWindow::run([](apptest::RealWindow& real) {
        NewProjectPages pages(&real.window);
        pages.wizard.show();
        QTest::qWaitForWindowExposed(&pages.wizard);

        const QString csv = QDir(tutorialTargetDir()).filePath(TUTORIAL_MODEL_FILE);
        ASSERT_TRUE(QFileInfo::exists(csv)) << csv.toStdString();
        pages.file->findChild<QLineEdit*>(QStringLiteral("csvFileEdit"))->setText(csv);
        pages.file->findChild<QLineEdit*>(QStringLiteral("projectName"))->setText(QStringLiteral("Rivazu import"));
        ASSERT_TRUE(pages.file->isComplete());
        real.screenshot(QStringLiteral("1-file"));

        // The statistics page while the parse runs: caught at its first progress report.
        bool parsingSeen = false;
        QObject::connect(pages.info, &WizardCsvInfo::setProgress, &pages.wizard, [&] {
            if (parsingSeen)
                return;
            parsingSeen = true;
            // Painted and grabbed at once: processing events here would deliver the end.
            pages.wizard.repaint();
            EXPECT_FALSE(oltest::saveScreenScreenshot(oltest::currentTestName(), QStringLiteral("2-parsing")).isEmpty());
        });
        pages.next();
        ASSERT_EQ(pages.wizard.currentPage(), pages.info);
        ASSERT_TRUE(fixtures::waitFor([&] { return pages.info->isComplete(); }, 120000));
        EXPECT_TRUE(parsingSeen);
        auto* table = pages.info->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        ASSERT_TRUE(table);
        EXPECT_EQ(table->columnCount(), 11) << "X, Y, Z and eight fields of one column each";
        EXPECT_EQ(pages.info->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 100);
        real.screenshot(QStringLiteral("3-statistics"));

        pages.next();
        ASSERT_EQ(pages.wizard.currentPage(), pages.types);
        DataCsv* model = pages.types->model();
        ASSERT_TRUE(model);
        EXPECT_GT(model->rowCount(), 100000) << "every block is there to scroll";
        // ROCK read as Other: the planner makes it a sum and scrolls down the table.
        int rock = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(0, c).data().toString().compare(QStringLiteral("ROCK"), Qt::CaseInsensitive) == 0)
                rock = c;
        ASSERT_GE(rock, 0);
        pages.types->table()->selectColumn(rock);
        QTest::mouseClick(pages.types->findChild<QRadioButton*>(QStringLiteral("rb_other")), Qt::LeftButton);
        pages.types->table()->selectColumn(rock);
        QTest::mouseClick(pages.types->findChild<QRadioButton*>(QStringLiteral("rb_sum")), Qt::LeftButton);
        EXPECT_EQ(model->headerData(rock, Qt::Horizontal).toString(), "Sum");
        pages.types->table()->scrollTo(model->index(5000, rock));
        EXPECT_TRUE(pages.types->isComplete());
        real.screenshot(QStringLiteral("4-types"));

        std::vector<std::shared_ptr<oldb::IVariable>> converted;
        QObject::connect(pages.types, &WizardHeadersPicker::sendParserCsv,
                         [&](const std::vector<std::shared_ptr<oldb::IVariable>>& fields) { converted = fields; });
        pages.next();
        EXPECT_NE(pages.wizard.currentPage(), pages.types);
        ASSERT_EQ(converted.size(), size_t(model->columnCount()));
        EXPECT_EQ(converted[size_t(rock)]->getInfo().type, oldb::VariableType::SUM);

        pages.wizard.reject();
        EXPECT_EQ(pages.wizard.result(), 0);
        real.closeWindow();
    });
    EXPECT_EQ(code, 0);
}
