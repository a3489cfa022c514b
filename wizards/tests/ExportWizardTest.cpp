// The block-model export pages over real projects: the file name and folder checks,
// the overwrite question, the background export with progress, cancel and failure, and
// a round trip of the written CSV through the parser.

#include "common/StaticValues.h"
#include "testsupport/Screenshot.h"
#include "common/DesktopFiles.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/HeldStep.h"
#include "testsupport/fixtures/NoDesktopLauncher.h"
#include "testsupport/fixtures/OpenedUrls.h"
#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/fixtures/Waiting.h"
#include "wizards/WaitingWizard.h"
#include "wizards/WizardExportCsv.h"
#include "wizards/WizardExportRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTextCodec>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>

using fixtures::ModalAnswers;

namespace {

/// The wizard as the project ribbon builds it: page 0 and the run page.
struct ExportWizard {
    WaitingWizard wizard;
    // Both pages are made without a parent; addPage hands them to the wizard, which deletes them
    // with itself. The plain pointers are therefore good only as long as this struct lives, and
    // the struct must not delete them.
    WizardExportCsv* csv = new WizardExportCsv;
    WizardExportRun* run;

    // The project is taken by value and moved on to the run page, so a caller's own shared_ptr
    // stays valid and can serve several wizards in turn.
    ExportWizard(std::shared_ptr<oldb::IProject> project, unsigned modelId)
        : run(new WizardExportRun(std::move(project), modelId))
    {
        wizard.setWindowTitle(QStringLiteral("Export data to CSV"));
        wizard.addPage(csv);
        wizard.addPage(run);
        // This link is how the run page learns where to write: the CSV page works out the full
        // path and sends it across. It has to be made before the first Next.
        QObject::connect(csv, &WizardExportCsv::sendCsvFullFileName, run, &WizardExportRun::setCsvFullFileName);
        wizard.resize(800, 600);
        wizard.show();
        // Showing the window only takes full effect once its events are handled; the button checks
        // below need that, as isVisible is false for a button in a window not yet shown.
        QApplication::processEvents();
    }
    // findChild gives null for an unknown object name, and the tests use the result straight away,
    // so the names must match those the page sets.
    QLineEdit* edit(const char* name) const { return csv->findChild<QLineEdit*>(name); }
    bool nextEnabled() const { return wizard.button(QWizard::NextButton)->isEnabled(); }
    bool finishEnabled() const
    {
        // Both conditions are needed: a wizard keeps buttons hidden that do not belong to the
        // current page, and a hidden button can still count as enabled.
        return wizard.button(QWizard::FinishButton)->isVisible() && wizard.button(QWizard::FinishButton)->isEnabled();
    }
    /// Next on page 0, then waits for the export to end.
    void nextAndWait(int seconds = 60)
    {
        // An overwrite question runs inside this call, so next() returns only after it is
        // answered; a ModalAnswers must already exist by then. If the page refuses to go on, no
        // export is running and the wait below ends at once. The limit is turned into
        // milliseconds, so the default of 60 becomes 60000, and the last processEvents delivers
        // what the job queued just before its end.
        wizard.next();
        fixtures::waitFor([&] { return !run->isExporting(); }, seconds * 1000);
        QApplication::processEvents();
    }
};

/// A copy of the small project, open.
struct SmallProject {
    // Members are built in this order and destroyed in reverse: the fixture makes the file before
    // the project opens it, and the project is let go before the fixture is.
    fixtures::ProjectFixture fx;
    std::shared_ptr<oldb::IProject> project = oldb::readProject(fx.path);
    oldb::testing::TempDir out;
    QString outDir() const { return QString::fromStdString(out.path()); }
};

/// The tutorial's project, copied for the test and open.
struct TutorialProject {
    // The folder stands first because the path is made from it and the project opens a file inside
    // it. On destruction the project goes before the folder that holds its file.
    oldb::testing::TempDir dir;
    std::string path = dir.file("tutorial.h5");
    std::shared_ptr<oldb::IProject> project;
    oldb::Id model = 0;
    TutorialProject()
    {
        // Working on a copy keeps the shared tutorial file as it is, whatever a test does to the
        // project. copy_file throws if the source is missing, and at(0) throws if the project has
        // no model, so a bad setup ends the test here.
        std::filesystem::copy_file(OL_TUTORIAL_PROJECT, path);
        project = oldb::readProject(path);
        model = project->getModelIds().at(0);
    }
    QString folder() const { return QString::fromStdString(dir.path()); }
};

// Reads the setting afresh at each call, so a test sees what the wizard stored on Next and not an
// earlier value.
QString defaultDir()
{
    return StaticValues::settings->value(StaticValues::DEFAULT_DIR).toString();
}

/// Qt names files by the locale's encoding; for one scope, another than UTF-8.
class LocaleCodec {
public:
    // The locale codec is one for the whole process, so the old one is kept here and put back by
    // the destructor, even when an ASSERT leaves the test early. Copying is deleted because a
    // second object would put it back too soon.
    explicit LocaleCodec(const char* name) : old_(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~LocaleCodec() { QTextCodec::setCodecForLocale(old_); }
    LocaleCodec(const LocaleCodec&) = delete;
    LocaleCodec& operator=(const LocaleCodec&) = delete;

private:
    // Not owned: Qt manages its codec objects, so this is only remembered and never deleted.
    QTextCodec* old_;
};

}  // namespace

TEST(ExportCsvPage, ProposesTheModelNameAndChecksTheName)
{
    SmallProject small;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());
    // One setModelName call fills two fields: the model's own name and the proposed file name,
    // which the user may then change on its own.
    EXPECT_EQ(w.edit("modelFileEdit")->text(), "Blocks");
    EXPECT_EQ(w.edit("le_name")->text(), "Blocks");
    EXPECT_EQ(w.edit("le_location")->text(), QDir::toNativeSeparators(small.outDir()));
    EXPECT_TRUE(w.nextEnabled());
    EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "page0").isEmpty());

    struct Case {
        const char* name;
        bool valid;
    };
    // The limit lies between "ab", two characters, and "abc", three. Length is not all: "Blocks
    // (2)" has ten characters and is still refused for what it contains, while a dot and a slash
    // are allowed. The tool tip speaks of the length in either case.
    const Case cases[] = {{"a", false}, {"ab", false}, {"", false}, {"abc", true},
                          {"model.final", true}, {"sub/model", true}, {"Blocks (2)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setText puts the text in without the filter that applies to typing, so even names that
        // could not be typed reach the page's own check.
        w.edit("le_name")->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(w.csv->isComplete(), c.valid);
        EXPECT_EQ(w.nextEnabled(), c.valid);
        EXPECT_EQ(w.edit("le_name")->styleSheet().isEmpty(), c.valid);
        EXPECT_EQ(w.edit("le_name")->toolTip(), c.valid ? QString() : "Please, insert at least 3 characters.");
    }

    // Typing is filtered; a model name with other characters is shown all the same.
    w.edit("le_name")->clear();
    // Real key presses go through the field's filter one by one: a, b and c are taken, both
    // parentheses are dropped, and "abc" remains.
    QTest::keyClicks(w.edit("le_name"), QStringLiteral("ab(c)"));
    EXPECT_EQ(w.edit("le_name")->text(), "abc");
    w.csv->setModelName(QStringLiteral("Pit (final)"));
    EXPECT_EQ(w.edit("le_name")->text(), "Pit (final)");
    EXPECT_EQ(w.edit("le_name")->styleSheet(), StaticValues::LINE_EDIT_ERROR_STYLE);
    EXPECT_FALSE(w.nextEnabled());
    EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "red-name").isEmpty());
}

TEST(ExportCsvPage, StartsAtTheStoredFolderAndIgnoresAMissingOne)
{
    SmallProject small;
    // The setting is written before the wizard is built, so that the page finds it whenever it
    // reads it.
    StaticValues::settings->setValue(StaticValues::DEFAULT_DIR, small.outDir());
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    // This folder is never created. The page keeps the stored folder instead of showing a path
    // that does not exist, and stays complete, so Next remains usable.
    w.csv->setFolder(small.outDir() + QStringLiteral("/missing"));
    EXPECT_EQ(w.edit("le_location")->text(), QDir::toNativeSeparators(small.outDir()));
    EXPECT_EQ(w.csv->folder(), QDir::toNativeSeparators(small.outDir()));
    EXPECT_TRUE(w.nextEnabled());
}

TEST(ExportCsvPage, AFolderPickedInTheChooserTakesTheFile)
{
    SmallProject small;
    const QString picked = small.outDir() + QStringLiteral("/picked");
    ASSERT_TRUE(QDir().mkpath(picked));
    fixtures::OpenedUrls opened;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());
    bool chosen = false;
    // The chooser runs its own event loop, so the double click below does not return until the
    // dialog closes. The timer is set beforehand and fires inside that loop, when the dialog is
    // the active modal widget. An ASSERT in here leaves only the lambda; the check of the flag
    // after the double click is what stops the test itself.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Open folder");
        // The chooser is put in the parent folder first, and the picked folder is then selected as
        // an entry of it.
        dialog->setDirectory(small.outDir());
        dialog->selectFile(picked);
        chosen = true;
        // accept is protected in QFileDialog, so it is called by name through the meta-object. The
        // flag is set before, as this call closes the dialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // A double click on the folder field opens the chooser as the button does.
    QTest::mouseDClick(w.edit("le_location"), Qt::LeftButton);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(w.edit("le_location")->text(), QDir::toNativeSeparators(picked));
    w.nextAndWait();
    EXPECT_EQ(w.run->csvFullFileName(), picked + QStringLiteral("/Blocks.csv"));
    EXPECT_TRUE(QFileInfo(picked + QStringLiteral("/Blocks.csv")).isFile());
}

TEST(ExportCsvPage, NamesWithDotsAndSlashesAndTheStoredFolder)
{
    struct Case {
        const char* name;
        const char* file;    ///< relative to the chosen folder
        const char* folder;  ///< "default_dir" afterwards, relative
    };
    // A slash in the name leads into a subfolder: "sub/model" gives sub/model.csv, and the setting
    // then holds the chosen folder plus "/sub", the folder of the file and not the one in the
    // location field. The test does not create "sub", so the export has to. A dot is no extension:
    // "model.final" still gets ".csv" added.
    const Case cases[] = {{"model.final", "model.final.csv", ""}, {"sub/model", "sub/model.csv", "/sub"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own project and output folder, so no file of the case before can bring
        // up the overwrite question.
        SmallProject small;
        fixtures::OpenedUrls opened;
        ExportWizard w(small.project, unsigned(small.fx.model));
        w.csv->setModelName(QStringLiteral("Blocks"));
        w.csv->setFolder(small.outDir());
        w.edit("le_name")->setText(QString::fromUtf8(c.name));
        w.nextAndWait();
        const QString expected = small.outDir() + QLatin1Char('/') + QString::fromUtf8(c.file);
        EXPECT_EQ(w.run->csvFullFileName(), expected);
        EXPECT_TRUE(QFileInfo(expected).isFile());
        EXPECT_EQ(defaultDir(), small.outDir() + QString::fromUtf8(c.folder));
        EXPECT_EQ(w.run->message(), "Done.");
        // Comparing the whole list shows that the folder was opened exactly once, and that it was
        // the file's own folder.
        EXPECT_EQ(opened.paths, QStringList{QFileInfo(expected).absolutePath()});
    }
}

TEST(ExportCsvPage, TheOverwriteQuestion)
{
    SmallProject small;
    const QString existing = small.outDir() + QStringLiteral("/Blocks.csv");
    {
        // The inner block closes the file, so its content is on disk before the wizard looks at
        // it.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\n");
    }
    fixtures::OpenedUrls opened;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());

    {
        // The lambda holds a reference to this local count. With a context object that dies in the
        // same block the connection ends too, so the second question cannot write to a variable
        // that is gone.
        int questions = 0;
        QObject counting;  // the count ends with this block; the page asks again below
        QObject::connect(w.csv, &WizardExportCsv::confirmedDialog, &counting, [&] { ++questions; });
        // The strings name the buttons to press, in the order the boxes come. The object must
        // exist before next(), which blocks while the question is open.
        ModalAnswers answers({QStringLiteral("confirmOverwriteCancel")}, nullptr, [&](int, QWidget* modal) {
            oltest::saveScreenshot(modal->window(), oltest::currentTestName(), "question");
        });
        w.wizard.next();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_TRUE(answers.unexpected.isEmpty());
        EXPECT_EQ(answers.answered[0].title, "These files already exist.");
        EXPECT_EQ(answers.answered[0].text, "This CSV file already exists. Are you sure to overwrite it?");
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(w.wizard.currentPage(), w.csv);
        // Cancel keeps the user on the page and empties the name, which makes the page incomplete
        // and turns Next off. A new name has to be entered, as the test does below, before the
        // export can be tried again.
        EXPECT_TRUE(w.edit("le_name")->text().isEmpty());
        EXPECT_FALSE(w.nextEnabled());
    }

    w.edit("le_name")->setText(QStringLiteral("Blocks"));
    ModalAnswers answers({QStringLiteral("confirmOverwriteYes")});
    w.nextAndWait();
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(w.wizard.currentPage(), w.run);
    EXPECT_EQ(w.run->message(), "Done.");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_NE(file.readAll(), QByteArray("old\n"));
}

// A typed "mine.csv" was written to "mine.csv.csv", past the question that replacing
// "mine.csv" asks: a typed ".csv", in any case, is the extension.
TEST(ExportCsvPageRegression, ATypedCsvIsTheExtensionAndItsFileIsAskedAbout)
{
    struct Case {
        const char* typed;
        bool exists;
    };
    // The typed spelling is kept: "Other.CSV" is written as Other.CSV, not Other.csv. The third
    // case has no file in place, so there the export must run without a question.
    const Case cases[] = {{"mine.csv", true}, {"Other.CSV", true}, {"fresh.Csv", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SmallProject small;
        const QString target = small.outDir() + QLatin1Char('/') + QString::fromUtf8(c.typed);
        if (c.exists) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old\n");
        }
        fixtures::OpenedUrls opened;
        ExportWizard w(small.project, unsigned(small.fx.model));
        w.csv->setModelName(QStringLiteral("Blocks"));
        w.csv->setFolder(small.outDir());
        w.edit("le_name")->setText(QString::fromUtf8(c.typed));
        // With an empty list no box is expected at all; one that comes up is recorded as
        // unexpected and fails the check below.
        ModalAnswers answers(c.exists ? QStringList{QStringLiteral("confirmOverwriteYes")} : QStringList{});
        w.nextAndWait();
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
        ASSERT_EQ(answers.answered.size(), c.exists ? 1u : 0u);
        if (c.exists)
            EXPECT_EQ(answers.answered[0].text, "This CSV file already exists. Are you sure to overwrite it?");
        EXPECT_EQ(w.run->csvFullFileName(), target);
        EXPECT_EQ(w.run->message(), "Done.");
        // Exactly one file with the typed name may be there, which rules out a second one such as
        // mine.csv.csv beside it.
        EXPECT_EQ(QDir(small.outDir()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.typed)});
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The old content began with "old", the export's header begins with the X column, so the
        // first two characters tell which of them is in the file.
        EXPECT_TRUE(file.readAll().startsWith("X,")) << "the export is in the file asked about";
    }
}

// The question before an existing file is overwritten named the file by the bytes Qt
// gives its name, the export by the name's UTF-8: under a locale of another encoding the
// export missed the file the planner was asked about, in a folder beyond ASCII.
TEST(ExportCsvPageRegression, TheQuestionAndTheExportNameTheSameFile)
{
    // Declared first so that it is destroyed last: the project, the wizard and every file name
    // below are used under the same codec.
    const LocaleCodec latin1("ISO-8859-1");
    SmallProject small;
    // The literal is split because b and e are hex digits and would be read as part of the escape
    // before them. The two bytes are the UTF-8 form of one letter that Latin-1 writes as a single
    // byte, so the two encodings give different names on disk.
    const QString name = QString::fromUtf8("Gr\xC3\xBC" "be");
    const QString folder = small.outDir() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString existing = folder + QStringLiteral("/Blocks.csv");
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old\n");
    }
    fixtures::OpenedUrls opened;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(folder);
    ModalAnswers answers({QStringLiteral("confirmOverwriteYes")}, &w.wizard);  // and a failure's box
    w.nextAndWait();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].text, "This CSV file already exists. Are you sure to overwrite it?");
    EXPECT_EQ(w.run->message(), "Done.");
    // An export that spelled the folder in UTF-8 would leave a second entry here, which Qt would
    // list under another name.
    EXPECT_EQ(QDir(small.outDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
    // Hidden files are listed too, so that a temporary file left behind under a dotted name would
    // be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Blocks.csv"});
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("X,")) << "the export is in the file asked about";
}

// In a folder without write permission the file can only be overwritten where it stands:
// a cancel emptied it, and the wizard closed without a word. The question says so before,
// and the library's message after such a stop.
TEST(ExportRunPageRegression, AFileThatCanOnlyBeOverwrittenInPlaceIsAskedAboutAndItsLossIsSaid)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    TutorialProject tutorial;
    const QString folder = tutorial.folder() + QStringLiteral("/locked");
    const QString path = folder + QStringLiteral("/Rivazu.csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The size tells the outcomes apart: 13000 means the file was not touched, 0 that it was
        // emptied.
        file.write(QByteArray(13000, 'x'));
    }
    // Mode 0555 stops new files from being made in the folder, while the existing file, with its
    // own permissions, can still be written. It is set only after the file is in place, and set
    // back at the end because entries of a folder without write permission cannot be deleted.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    fixtures::OpenedUrls opened;
    const QString question = QStringLiteral(
        "This CSV file already exists and can only be overwritten where it stands, as no file can be made beside it "
        "in its folder.\n\nIf the export is cancelled, fails or the program ends before it is complete, the file "
        "will be left empty or cut short.\n\nOverwrite it all the same?");
    {
        // No: no export, the file as it was.
        ExportWizard w(tutorial.project, unsigned(tutorial.model));
        w.csv->setModelName(QStringLiteral("Rivazu"));
        w.csv->setFolder(folder);
        ModalAnswers answers({QStringLiteral("confirmOverwriteNo")}, nullptr, [&](int, QWidget* modal) {
            oltest::saveScreenshot(modal->window(), oltest::currentTestName(), "question");
        });
        w.wizard.next();
        ASSERT_EQ(answers.answered.size(), 1u);
        EXPECT_EQ(answers.answered[0].text, question);
        EXPECT_EQ(w.wizard.currentPage(), w.csv);
        // The full size shows that the file is not opened for writing before the question is
        // answered.
        EXPECT_EQ(QFileInfo(path).size(), 13000);
    }
    // Yes, then Cancel while the blocks are written.
    std::atomic<bool> cancelSeen{false};
    QString shot;
    ModalAnswers answers({QStringLiteral("confirmOverwriteYes"), QString::fromLatin1(ModalAnswers::kMessageBoxOk)},
                         nullptr, [&](int index, QWidget* modal) {
                             // Box 0 is the question, already captured above; box 1 is the message
                             // after the cancel, the one wanted here.
                             if (index == 1)
                                 shot = oltest::saveScreenshot(modal, oltest::currentTestName(), "message");
                         });
    {
        ExportWizard w(tutorial.project, unsigned(tutorial.model));
        w.csv->setModelName(QStringLiteral("Rivazu"));
        w.csv->setFolder(folder);
        // The job holds at the first block written until the wizard's cancel is set.
        QObject::connect(
            w.run, &WizardExportRun::setInfo, w.run,
            [&](const QString& text) {
                // Other stages report through the same signal and pass straight on; only the
                // writing of blocks is held.
                if (text != QLatin1String("Writing blocks"))
                    return;
                // The direct connection runs this lambda on the thread that emits the signal, the
                // job's. The reject is queued so that it runs on the wizard's thread, which is
                // free to handle it while the job waits here.
                QMetaObject::invokeMethod(&w.wizard, "reject", Qt::QueuedConnection);
                // The flag is atomic because it is set on the job's thread and read by the test.
                // The wait gives up after 60 seconds, and the check below then fails instead of
                // the test hanging.
                cancelSeen = fixtures::waitForFlag(*w.wizard.cancelToken(), 60000);
            },
            Qt::DirectConnection);
        w.wizard.next();
        // Both conditions are awaited, as the wizard closing and the message being answered are
        // separate events. The wizard must not be destroyed before both are over.
        fixtures::waitFor([&] { return !w.wizard.isVisible() && answers.done(); }, 60000);
    }
    EXPECT_TRUE(cancelSeen) << "the job, held, saw the wizard's cancel";
    ASSERT_EQ(answers.answered.size(), 2u);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    EXPECT_EQ(answers.answered[0].text, question);
    EXPECT_EQ(answers.answered[1].title, "Error exporting CSV");
    EXPECT_TRUE(answers.answered[1].text.startsWith("The CSV export was cancelled. '" + path + "' is now empty: it was "
                                                    "written in place"))
        << answers.answered[1].text.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(shot.isEmpty());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(ExportRunPage, ExportsTheTutorialModelWithProgress)
{
    TutorialProject tutorial;
    fixtures::OpenedUrls opened;
    ExportWizard w(tutorial.project, unsigned(tutorial.model));
    w.csv->setModelName(QStringLiteral("Rivazu"));
    w.csv->setFolder(tutorial.folder());
    // With the run page as context these lambdas run on its thread, whichever thread emits, so the
    // lists need no lock. The values arrive while nextAndWait handles events.
    QList<double> progress;
    QStringList infos;
    QObject::connect(w.run, &WizardExportRun::setProgress, w.run, [&](double v) { progress << v; });
    QObject::connect(w.run, &WizardExportRun::setInfo, w.run, [&](const QString& t) { infos << t; });
    ModalAnswers none({});
    w.nextAndWait(120);
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(infos.contains("Writing the CSV file"));
    for (double v : progress) {
        // The signal carries a fraction from 0 to 1, while progressValue counts to 100, so a
        // finished export is 1.0 in one and 100 in the other.
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(w.run->message(), "Done.");
    EXPECT_EQ(w.run->progressValue(), 100);
    EXPECT_TRUE(w.finishEnabled());
    // The run page is reached through a commit page: there is no way back.
    EXPECT_FALSE(w.wizard.button(QWizard::BackButton)->isVisible() &&
                 w.wizard.button(QWizard::BackButton)->isEnabled());
    EXPECT_EQ(opened.paths, QStringList{tutorial.folder()});
    const QFileInfo file(tutorial.folder() + QStringLiteral("/Rivazu.csv"));
    ASSERT_TRUE(file.isFile());
    // More than a million bytes cannot be the header alone, so the blocks were written as well.
    EXPECT_GT(file.size(), 1000000);
    EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "done").isEmpty());
}

TEST(ExportRunPageRegression, AFolderTheDesktopCannotOpenIsNamedInABox)
{
    SmallProject small;
    fixtures::NoDesktopLauncher noDesktop;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());
    w.nextAndWait();
    ASSERT_EQ(w.run->message(), "Done.");
    // The box is still open after nextAndWait has returned, so it does not block the wizard. It is
    // therefore found by its object name among the run page's children, without a ModalAnswers.
    // The export itself counts as done.
    auto* box = w.run->findChild<QMessageBox*>(QLatin1String(kOpenFailedBoxName));
    ASSERT_TRUE(box) << "the planner was not told";
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Open folder");
    EXPECT_TRUE(box->text().endsWith("\n" + QDir::toNativeSeparators(QDir(small.outDir()).absolutePath())))
        << box->text().toStdString();
    box->close();
}

TEST(ExportRunPage, RefusesAMissingModel)
{
    SmallProject small;
    // Neither id is in the project: 0, and the real id plus 1000. The run page must refuse both
    // before any work, with its own message and no box, file or opened folder.
    for (unsigned modelId : {0u, unsigned(small.fx.model) + 1000u}) {
        SCOPED_TRACE(modelId);
        fixtures::OpenedUrls opened;
        ExportWizard w(small.project, modelId);
        w.csv->setModelName(QStringLiteral("Blocks"));
        w.csv->setFolder(small.outDir());
        ModalAnswers none({});
        w.nextAndWait();
        EXPECT_TRUE(none.unexpected.isEmpty());
        EXPECT_EQ(w.run->message(), "Unable to export: project, model, or destination is invalid.");
        // An incomplete page is what keeps Finish off after the refusal.
        EXPECT_FALSE(w.run->isComplete());
        EXPECT_FALSE(w.finishEnabled());
        EXPECT_FALSE(QFileInfo::exists(small.outDir() + QStringLiteral("/Blocks.csv")));
        EXPECT_TRUE(opened.urls.isEmpty());
        if (modelId == 0)
            EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "invalid").isEmpty());
    }
}

TEST(ExportRunPage, CancelAtTheFirstProgressWaitsForTheJob)
{
    TutorialProject tutorial;
    fixtures::OpenedUrls opened;
    QString stored;
    // Both start with the opposite of the expected value, so a handler that never ran would fail
    // both checks.
    bool runningWhenAsked = false, runningAfter = true;
    {
        ExportWizard w(tutorial.project, unsigned(tutorial.model));
        w.csv->setModelName(QStringLiteral("Rivazu"));
        w.csv->setFolder(tutorial.folder());
        bool asked = false;
        QObject::connect(w.run, &WizardExportRun::setProgress, w.run, [&](double) {
            // Further progress can arrive while reject waits for the job; the flag keeps those
            // calls from rejecting again or overwriting the two results.
            if (asked)
                return;
            asked = true;
            runningWhenAsked = w.run->isExporting();
            // The state is read directly before and after this call, which shows that reject
            // returns only once the job has ended.
            w.wizard.reject();
            runningAfter = w.run->isExporting();
        });
        ModalAnswers none({});
        w.wizard.next();
        fixtures::waitFor([&] { return asked && !w.wizard.isVisible(); }, 60000);
        QApplication::processEvents();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
        EXPECT_FALSE(w.wizard.isVisible());
        EXPECT_EQ(w.wizard.result(), int(QDialog::Rejected));
        // A cancel is neither a failure nor a success, so neither of the two closing messages may
        // be shown.
        EXPECT_NE(w.run->message(), "Export failed.");
        EXPECT_NE(w.run->message(), "Done.");
        stored = defaultDir();
    }
    EXPECT_TRUE(runningWhenAsked);
    EXPECT_FALSE(runningAfter);
    EXPECT_TRUE(opened.urls.isEmpty());
    // The folder was stored on Next, before the export was cancelled.
    EXPECT_EQ(stored, tutorial.folder());
}

TEST(ExportRunPage, AFailingExportShowsTheLibraryMessage)
{
    SmallProject small;
    // A file where the export's folder should be.
    QFile blocker(small.outDir() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fixtures::OpenedUrls opened;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());
    // The name passes the page's check, but its folder part is the plain file made above, so the
    // folder cannot be created and the error comes from the export, not the page.
    w.edit("le_name")->setText(QStringLiteral("blocker/out"));
    QString shot;
    ModalAnswers answers({QString::fromLatin1(ModalAnswers::kMessageBoxOk)}, nullptr, [&](int, QWidget* modal) {
        shot = oltest::saveScreenshot(modal, oltest::currentTestName(), "error");
    });
    w.nextAndWait();
    // The job can end before its error box has been answered, so the box gets a wait of its own.
    fixtures::waitFor([&] { return answers.done(); }, 10000);
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Error exporting CSV");
    EXPECT_FALSE(answers.answered[0].text.isEmpty());
    // The generic text would mean that the library's reason was lost on its way to the user.
    EXPECT_NE(answers.answered[0].text, "Unknown error.");
    EXPECT_EQ(w.run->message(), "Export failed.");
    EXPECT_FALSE(w.finishEnabled());
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "failed").isEmpty());
}

TEST(ExportRunPageRegression, AFifoChosenAsTheFileIsRefusedWithItsName)
{
    SmallProject small;
    // No program reads the FIFO: an export that opened it the plain way waited for ever.
    const QString fifo = small.outDir() + QStringLiteral("/Blocks.csv");
    // Opening a FIFO for writing blocks until some program opens it for reading, and here none
    // does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    fixtures::OpenedUrls opened;
    ExportWizard w(small.project, unsigned(small.fx.model));
    w.csv->setModelName(QStringLiteral("Blocks"));
    w.csv->setFolder(small.outDir());
    QString shot;
    // The name exists, so the page asks first; then the run page tells the refusal.
    ModalAnswers answers({QStringLiteral("confirmOverwriteYes"), QString::fromLatin1(ModalAnswers::kMessageBoxOk)},
                         nullptr, [&](int index, QWidget* modal) {
                             if (index == 1)
                                 shot = oltest::saveScreenshot(modal, oltest::currentTestName(), "error");
                         });
    // Ten seconds instead of the usual sixty: a refusal comes quickly, and a longer wait would
    // only delay the failure branch below.
    w.nextAndWait(10);
    if (w.run->isExporting()) {
        ADD_FAILURE() << "the export waits for a reader of the FIFO";
        // A reader lets it go on, so that the test ends.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buffer[4096];
        fixtures::waitFor([&] {
            // The reader is non-blocking, so read returns 0 or -1 when nothing is there and the
            // loop ends. Emptying the pipe at each poll keeps the writer from stalling on a full
            // one.
            while (reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0) {
            }
            return !w.run->isExporting();
        });
        QApplication::processEvents();
        ::close(reader);
    }
    fixtures::waitFor([&] { return answers.done(); }, 10000);
    ASSERT_EQ(answers.answered.size(), 2u);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join('\n').toStdString();
    EXPECT_EQ(answers.answered[1].title, "Error exporting CSV");
    EXPECT_EQ(answers.answered[1].text, "'" + fifo + "' is not a regular file.");
    EXPECT_EQ(w.run->message(), "Export failed.");
    EXPECT_FALSE(w.finishEnabled());
    EXPECT_TRUE(opened.urls.isEmpty());
    struct stat left {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &left), 0);
    // lstat looks at the entry itself. It must still be the FIFO, neither removed nor replaced by
    // a regular file.
    EXPECT_TRUE(S_ISFIFO(left.st_mode));
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(oltest::saveScreenshot(&w.wizard, oltest::currentTestName(), "failed").isEmpty());
}

namespace {

/// Name -> (type, values as text) of the fields of a parsed CSV or a model.
using Fields = std::map<std::string, std::pair<oldb::VariableType, std::vector<std::string>>>;

// Turns a value into text so that columns of different types can be compared. Doubles get ten
// significant digits, which hides rounding in the last places: 0.30000000000000004 becomes "0.3".
// A double 2.0 gives "2", the same as the integer 2. A value that is neither number must be a
// string, or std::get throws.
std::string text(const oldb::Data& value)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.10g", *d);
        return buffer;
    }
    return std::get<std::string>(value);
}

// Keyed by name, so the order of the columns does not matter; if a name came twice, the later
// variable would replace the earlier one.
Fields fieldsOf(const std::vector<std::shared_ptr<oldb::IVariable>>& variables)
{
    Fields out;
    for (const auto& variable : variables) {
        const oldb::VariableInfo info = variable->getInfo();
        std::vector<std::string> values;
        auto column = variable->readColumn(0);
        for (size_t i = 0; i < info.nBlocks; ++i)
            values.push_back(text(column->getData(i)));
        out[info.name] = {info.type, values};
    }
    return out;
}

}  // namespace

TEST(ExportRoundTrip, ReadsBackWithAndWithoutPrefixes)
{
    SmallProject small;
    std::shared_ptr<oldb::IModel> model = small.project->getModel(small.fx.model);
    std::vector<std::shared_ptr<oldb::IVariable>> modelFields;
    for (oldb::Id id : model->getVariableIds()) {
        auto variable = model->getVariable(id);
        const auto type = variable->getInfo().type;
        // The coordinates and "isValid" are left out, so that only the model's remaining fields
        // are compared.
        if (type != oldb::VariableType::X && type != oldb::VariableType::Y && type != oldb::VariableType::Z &&
            variable->getInfo().name != "isValid")
            modelFields.push_back(variable);
    }
    const Fields expected = fieldsOf(modelFields);
    // The loop below runs over these fields, so an empty map would pass without comparing
    // anything; the fixed count prevents that.
    ASSERT_EQ(expected.size(), 4u);

    for (bool prefixes : {false, true}) {
        SCOPED_TRACE(prefixes ? "with prefixes" : "without prefixes");
        fixtures::OpenedUrls opened;
        ExportWizard w(small.project, unsigned(small.fx.model));
        // Two names give two files in the same folder, so the second round meets no overwrite
        // question.
        w.csv->setModelName(prefixes ? QStringLiteral("typed") : QStringLiteral("plain"));
        w.csv->setFolder(small.outDir());
        w.csv->findChild<QCheckBox*>(QStringLiteral("saveHint"))->setChecked(prefixes);
        w.nextAndWait();
        ASSERT_EQ(w.run->message(), "Done.");

        const Fields parsed = fieldsOf(oldb::parseCsvVariables(w.run->csvFullFileName().toStdString()));
        // Only the expected fields are looked up; further columns in the file, such as the
        // coordinates, are ignored.
        for (const auto& [name, field] : expected) {
            SCOPED_TRACE(name);
            const auto it = parsed.find(name);
            ASSERT_NE(it, parsed.end());
            EXPECT_EQ(it->second.second, field.second);
            // Values must match in both rounds, types only when the file was written with
            // prefixes.
            if (prefixes)
                EXPECT_EQ(int(it->second.first), int(field.first));
        }
    }
}
