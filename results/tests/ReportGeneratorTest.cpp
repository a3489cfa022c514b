// The report dialog with real child processes: small protocol scripts for progress,
// failures, crashes, a missing interpreter and Cancel; values that need quoting; and the
// Python side's report script writing a real report through the project module.

#include "results/ReportGenerator.h"

#include "results/tests/OpenedFiles.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/ResultsFixture.h"
#include "testsupport/fixtures/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include <sys/types.h>

using fixtures::ResultsFixture;

namespace {

/// Behaves by its first integer: 0 a good report (INFO, PROGRESS 50, the file, PROGRESS
/// 100), 1 exit 3 with output on both channels, 2 a crash, 3 runs until killed (its pid
/// beside the output file), 4 writes what it received as JSON into the output file,
/// 5 writes an INFO line in two pieces. The crash is an abort: a sanitizer preloaded into
/// the interpreter would report a segmentation fault as a fault of its own.
const char* const kProtocolScript = R"(import json, os, signal, sys, time
project, first, second, output = sys.argv[1:5]
mode = int(first)
if mode == 0:
    print("INFO: Lendo o projeto", flush=True)
    print("PROGRESS: 50", flush=True)
    time.sleep(0.3)
    with open(output, "w") as f:
        f.write("report " + second)
    print("PROGRESS: 100")
    print("SUCCESS: ok")
elif mode == 1:
    print("partial", flush=True)
    print("boom", file=sys.stderr, flush=True)
    sys.exit(3)
elif mode == 2:
    print("about to crash", file=sys.stderr, flush=True)
    os.kill(os.getpid(), signal.SIGABRT)
elif mode == 3:
    with open(output + ".pid", "w") as f:
        f.write(str(os.getpid()))
    time.sleep(120)
elif mode == 4:
    with open(output, "w") as f:
        json.dump({"argv": sys.argv[1:], "cwd": os.getcwd(), "path": os.environ.get("PYTHONPATH"),
                   "encoding": os.environ.get("PYTHONIOENCODING")}, f)
elif mode == 5:
    sys.stdout.write("INFO: Planilha ")
    sys.stdout.flush()
    time.sleep(0.5)
    sys.stdout.write("pronta\nPROGRESS: 40\n")
    sys.stdout.flush()
    time.sleep(0.5)
    with open(output, "w") as f:
        f.write("x")
)";

/// A module "reports" and a stand-in project module for the inline program: it records
/// how the program called them, and refuses a third argument to readProject as the real
/// module does.
const char* const kReportsModule = R"(import json
def generate_full_excel_report(project, tree_id, scenario_id, progress, output_path=None):
    with open(output_path, "w") as f:
        json.dump({"project": project, "ids": [tree_id, scenario_id], "progress": progress}, f)
    print("PROGRESS: 100", flush=True)
)";
// Written as pyoldb.py beside the reports module. readProject hands back the path itself and
// createProgress the word "tracker", so both values turn up in the JSON file that the reports
// module writes, and the test can compare them there.
const char* const kProjectModule = R"(class ProgressCallbacks:
    pass
def createProgress(callbacks=None):
    return "tracker"
def readProject(projectFilePath, callbacks=None):
    return projectFilePath
)";

// Returns void because the ASSERT macros need that. A failed ASSERT ends this helper, not the test
// that called it.
void writeFile(const QString& path, const QByteArray& text)
{
    // QFile does not create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A missing file and an empty one both give an empty array, which lets a caller poll for content
// that a child has yet to write.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a scratch folder with the protocol script as python/reports.py and a placeholder
// project in projects/. Reports are written beside the project, so tests find them through
// outputPaths() or outputPath().
class ReportGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        pythonFolder = scratch.filePath("python");
        writeFile(pythonFolder + "/reports.py", kProtocolScript);
        projectPath = scratch.filePath("projects/pit.h5");
        writeFile(projectPath, "not read by the protocol scripts");
    }

    // The mode and the second number go in as the tree and scenario ids. The script receives them
    // as argv[2] and argv[3] and picks its behaviour from the first of the two.
    std::unique_ptr<ReportGenerator> dialog(const QStringList& reports, int mode, int second = 7)
    {
        auto made = std::make_unique<ReportGenerator>(nullptr, reports, projectPath, pythonFolder, mode, second);
        // Starts without a module folder; a test that needs one sets it on the returned dialog
        // before starting.
        made->setModuleFolder(QString());
        return made;
    }
    // The name is the object name of a child widget; findChild gives null when no child of that
    // type has it.
    static QString text(ReportGenerator& d, const char* name) { return d.findChild<QLabel*>(name)->text(); }
    static QPushButton* button(ReportGenerator& d, const char* name) { return d.findChild<QPushButton*>(name); }
    static int bar(ReportGenerator& d) { return d.findChild<QProgressBar*>("progressBar")->value(); }
    /// Every status text the dialog showed, in order.
    static QStringList statusTexts(const QSignalSpy& spy)
    {
        // A spy holds one argument list per emission, in order, and the status text is the first
        // argument.
        QStringList texts;
        for (const QList<QVariant>& change : spy)
            texts << change.at(0).toString();
        return texts;
    }
    /// Shows and starts the dialog and waits for its end, noting every status text.
    QStringList run(ReportGenerator& d)
    {
        // Connected before start(), so that a status sent while the child is being started is kept
        // as well.
        QSignalSpy statuses(&d, &ReportGenerator::statusChanged);
        d.show();
        d.start();
        // Either end stops the wait, so a failed run does not use up the 60 seconds; the caller
        // checks which end it was. After a timeout the statuses so far are printed.
        EXPECT_TRUE(fixtures::waitFor([&] { return d.isFinished() || d.hasFailed(); }, 60000))
            << statusTexts(statuses).join(" | ").toStdString();
        return statusTexts(statuses);
    }

    // Removes the folder and all reports in it when the fixture is destroyed.
    QTemporaryDir scratch;
    QString pythonFolder;
    QString projectPath;
};

// ---------------------------------------------------------------- the protocol

TEST_F(ReportGeneratorTest, ThreeReportsRunInTurnEachIntoAFileOfItsOwn)
{
    // Has to exist before the open button is clicked, since its list is compared at the end with
    // the report that the button opened.
    resultstest::OpenedFiles opened;
    auto d = dialog({"North", "South", "North"}, 0);
    const QString folder = QFileInfo(projectPath).absolutePath();
    // The second "North" gets " (2)" before its extension; without it the third report would
    // overwrite the first. The paths are known before anything runs.
    EXPECT_EQ(d->outputPaths(), (QStringList{folder + "/North.xlsx", folder + "/South.xlsx", folder + "/North (2).xlsx"}));
    // Both spies are attached before exec(), which returns only once the dialog has closed.
    QSignalSpy bars(d->findChild<QProgressBar*>("progressBar"), &QProgressBar::valueChanged);
    QSignalSpy statusSpy(d.get(), &ReportGenerator::statusChanged);
    // The modal run: the open button is pressed once it is offered, after the status that
    // ends the list.
    bool ended = false;
    // exec() blocks this function, so the click has to come from a slot run by the dialog's own
    // event loop. Queued, the slot runs after the emitting code has returned to that loop, not in
    // the middle of it.
    QObject::connect(
        d.get(), &ReportGenerator::statusChanged, d.get(),
        [&] {
            // Statuses sent during the run pass by here, and the flag keeps a further queued
            // status from clicking a second time.
            if (ended || !(d->isFinished() || d->hasFailed()))
                return;
            ended = true;
            // Closing a failed dialog lets exec() return, so the test fails on the Accepted check
            // below instead of hanging.
            if (d->hasFailed())
                d->reject();
            else
                QTest::mouseClick(button(*d, "openButton"), Qt::LeftButton);
        },
        Qt::QueuedConnection);
    EXPECT_EQ(d->exec(), QDialog::Accepted);
    const QStringList statuses = statusTexts(statusSpy);

    // Percent p of report i puts the bar at (i + p / 100) / 3, rounded: the first report gives 17
    // and 33, the second 50 and 67, the third 83 and 100.
    QList<int> values;
    for (const QList<QVariant>& change : bars)
        values << change.at(0).toInt();
    // Half of each report: (i + 0.5) / 3.
    for (int expected : {17, 33, 50, 67, 83, 100})
        EXPECT_TRUE(values.contains(expected)) << expected;
    // The counter follows the place in the list, so the two reports named North show as 1/3 and
    // 3/3. The script's INFO line appears without its prefix.
    for (const char* status : {"Gerando: North (1/3)", "Lendo o projeto", "Gerando: South (2/3)", "Gerando: North (3/3)"})
        EXPECT_TRUE(statuses.contains(status)) << status;
    EXPECT_EQ(text(*d, "statusLabel"), "Relatórios gerados com sucesso!");
    EXPECT_EQ(button(*d, "openButton")->text(), "Abrir Relatório");
    EXPECT_EQ(button(*d, "closeButton")->text(), "Fechar");
    // Mode 0 writes "report " and the second number, which is 7 by default, into whichever file it
    // was given.
    for (const QString& path : d->outputPaths())
        EXPECT_EQ(readFile(path), QByteArray("report 7")) << path.toStdString();
    EXPECT_EQ(opened.paths, QStringList{d->outputPaths().last()}) << "the last one written";
}

TEST_F(ReportGeneratorTest, ALineWrittenInPiecesIsReadWhole)
{
    // Mode 5 flushes "INFO: Planilha ", sleeps half a second and then sends "pronta" with the
    // newline, so the dialog has to hold the first piece until its line is complete.
    auto d = dialog({"Only"}, 5);
    const QStringList statuses = run(*d);
    EXPECT_TRUE(statuses.contains("Planilha pronta")) << statuses.join(" | ").toStdString();
    // What the first piece would have shown, trimmed, had it been taken for a line.
    EXPECT_FALSE(statuses.contains("Planilha"));
    EXPECT_TRUE(d->isFinished());
}

TEST_F(ReportGeneratorTest, FailuresStopTheListAndSayWhy)
{
    // An empty interpreter keeps the dialog's default one. The mode chooses how the script ends.
    struct Case {
        const char* what;
        int mode;
        QString interpreter;
        QString error;  ///< whole, or its start when `prefix`
        bool prefix;
    };
    // The parent folder does not exist either, so the process cannot start at all.
    const QString missing = scratch.filePath("no such/python3");
    // The script fixes both channels of the non-zero exit, so that text is compared whole; for the
    // others whatever follows the given start is left open. The missing interpreter uses mode 0,
    // which would succeed if it ran, so the interpreter alone causes that failure.
    const std::vector<Case> cases = {
        {"a non-zero exit", 1, QString(),
         "Erro na geração do relatório:\nCódigo de saída: 3\n\nSaída de erro:\nboom\n\n\nSaída padrão:\npartial\n", false},
        {"a crash", 2, QString(), "Processo Python falhou inesperadamente.\nDetalhes: about to crash", true},
        {"a missing interpreter", 0, missing, "Falha ao iniciar processo Python: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = dialog({"First", "Second"}, c.mode);
        if (!c.interpreter.isEmpty())
            d->setInterpreter(c.interpreter);
        run(*d);
        ASSERT_TRUE(d->hasFailed());
        const QString error = text(*d, "errorLabel");
        if (c.prefix)
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
        else
            EXPECT_EQ(error, c.error);
        // A child widget counts as visible only while its window is shown, which run() has seen
        // to.
        EXPECT_TRUE(d->findChild<QLabel*>("errorLabel")->isVisible());
        EXPECT_EQ(text(*d, "statusLabel"), "Erro na geração de relatórios");
        EXPECT_EQ(bar(*d), 0);
        EXPECT_FALSE(button(*d, "openButton")->isEnabled());
        EXPECT_EQ(button(*d, "closeButton")->text(), "Fechar");
        // The index counts from 0, so the list still stands at "First".
        EXPECT_EQ(d->currentIndex(), 0) << "the second report never starts";
        if (c.mode == 2)
            oltest::saveScreenshot(d.get(), oltest::currentTestName(), "crash");
    }
    // The loop compared only the start of this message; its end has to name the interpreter path
    // that was tried.
    auto d = dialog({"Only"}, 0);
    d->setInterpreter(missing);
    run(*d);
    EXPECT_TRUE(text(*d, "errorLabel").endsWith("\nCaminho: " + missing));
}

TEST_F(ReportGeneratorTest, CancelKillsTheRunningChild)
{
    // Mode 3 sleeps for 120 seconds, far longer than this test takes, so the child does not end by
    // itself before Cancel.
    auto d = dialog({"Slow"}, 3);
    d->show();
    d->start();
    const QString pidFile = d->outputPath() + ".pid";
    // Waits for content rather than for the file: Python creates it on open, and the pid arrives
    // when the with block closes it.
    ASSERT_TRUE(fixtures::waitFor([&] { return !readFile(pidFile).isEmpty(); }, 30000));
    const pid_t pid = pid_t(readFile(pidFile).toInt());
    // Text that is no number converts to 0, and kill() with 0 or a negative pid addresses process
    // groups instead of this child.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing; it only tells whether the process exists and may be signalled.
    EXPECT_EQ(::kill(pid, 0), 0) << "running";
    EXPECT_EQ(button(*d, "closeButton")->text(), "Cancelar");
    oltest::saveScreenshot(d.get(), oltest::currentTestName(), "running");
    // No wait follows the click, so the checks below need the child ended and the dialog closed by
    // the time the click has been handled.
    QTest::mouseClick(button(*d, "closeButton"), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    // A killed child that nobody has waited for still answers signal 0 as a zombie, so this also
    // needs the dialog to have collected it.
    EXPECT_NE(::kill(pid, 0), 0) << "killed and reaped";
    EXPECT_FALSE(d->hasFailed()) << "a cancelled child is no error";
}

// ---------------------------------------------------------------- values as arguments

TEST_F(ReportGeneratorTest, PathsAndNumbersReachTheChildAsArgumentsUnchanged)
{
    // Quotes, a backslash, a semicolon and a $(...) would each be altered or acted on if the path
    // passed through a shell or were pasted into program text.
    const QString folder = scratch.filePath(R"(it's a "quoted" \ folder; $(echo no))");
    // Replaces the fixture's path, which dialog() reads when it builds the dialog below.
    projectPath = folder + R"(/pro'ject "x" \ y.h5)";
    writeFile(projectPath, "x");
    const QString modules = scratch.filePath("modules");

    // The script of the Python folder.
    auto d = dialog({R"(Report "one")"}, 4, 4294967);
    d->setModuleFolder(modules);
    run(*d);
    ASSERT_TRUE(d->isFinished()) << text(*d, "errorLabel").toStdString();
    const QJsonObject got = QJsonDocument::fromJson(readFile(d->outputPath())).object();
    // The ids have to arrive as plain decimal digits: 4294967 without group separators or an
    // exponent.
    EXPECT_EQ(got["argv"].toArray(), (QJsonArray{projectPath, "4", "4294967", d->outputPath()}));
    // The child reports its folder with symbolic links resolved, and the temporary folder may lie
    // behind one, so both sides are made canonical.
    EXPECT_EQ(QFileInfo(got["cwd"].toString()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // The script's folder has to come before the module folder; what may follow them is not
    // compared.
    EXPECT_TRUE(got["path"].toString().startsWith(pythonFolder + ":" + modules)) << got["path"].toString().toStdString();
    EXPECT_EQ(got["encoding"].toString(), "utf-8");
    EXPECT_EQ(QFileInfo(d->outputPath()).fileName(), R"(Report "one".xlsx)");

    // The inline program, when the Python folder holds no script.
    const QString empty = scratch.filePath("empty");
    // The folder exists but has no reports.py, which is what makes the dialog turn to its inline
    // program.
    QDir().mkpath(empty);
    // Same file name as the protocol script but another role: this one is imported and called, not
    // run with arguments.
    writeFile(modules + "/reports.py", kReportsModule);
    writeFile(modules + "/pyoldb.py", kProjectModule);
    // Built directly because dialog() would pass the Python folder that does hold a script.
    auto inlined = std::make_unique<ReportGenerator>(nullptr, QStringList{"Inline"}, projectPath, empty, 12, 34);
    inlined->setModuleFolder(modules);
    run(*inlined);
    ASSERT_TRUE(inlined->isFinished()) << text(*inlined, "errorLabel").toStdString();
    const QJsonObject called = QJsonDocument::fromJson(readFile(inlined->outputPath())).object();
    EXPECT_EQ(called["project"].toString(), projectPath);
    // JSON keeps numbers and strings apart, so ids passed to the function as text would not
    // compare equal.
    EXPECT_EQ(called["ids"].toArray(), (QJsonArray{12, 34}));
    EXPECT_EQ(called["progress"].toString(), "tracker");
    EXPECT_FALSE(ReportGenerator::inlineProgram().contains(projectPath));
}

// ---------------------------------------------------------------- the real script

TEST_F(ReportGeneratorTest, OurReportScriptWritesTheRealReportByEitherRoute)
{
    ResultsFixture fx;
    // A project in a folder whose name needs quoting, and a scenario whose name the
    // result folders must make safe.
    const QString folder = scratch.filePath(R"(real "pits" \ it's here)");
    // The copy puts the contents of the fixture's folder straight into the new one, so results.h5
    // lies at its top and the fixture's own files stay as they were.
    std::filesystem::create_directories(folder.toStdString());
    std::filesystem::copy(fx.dir.path(), folder.toStdString(), std::filesystem::copy_options::recursive);
    const QString project = folder + "/results.h5";
    const std::string name = "One/Period: \"q\"";
    {
        // The inner block drops this process's handles on the project before a child opens the
        // same file.
        auto db = oldb::readProject(project.toStdString());
        auto s = db->getTree(fx.tree)->getScenario(fx.onePeriod);
        oldb::ScenarioSettings settings = s->getSettings();
        settings.name = name;
        s->setSettings(settings);
        s->push();
        db->push();
    }
    ASSERT_FALSE(ReportGenerator::defaultModuleFolder().isEmpty()) << "the build puts the Python side beside the tests";
    EXPECT_TRUE(QFileInfo::exists(ReportGenerator::defaultPythonFolder() + "/reports.py"));

    const QString empty = scratch.filePath("empty");
    QDir().mkpath(empty);
    // The first folder holds the script and the second does not, so the same checks run over the
    // script and then over the inline program.
    for (const QString& pythonFolder : {ReportGenerator::defaultPythonFolder(), empty}) {
        SCOPED_TRACE(pythonFolder.toStdString());
        ReportGenerator d(nullptr, {"One period"}, project, pythonFolder, int(fx.tree), int(fx.onePeriod));
        const QStringList statuses = run(d);
        ASSERT_TRUE(d.isFinished()) << text(d, "errorLabel").toStdString();
        EXPECT_TRUE(statuses.contains("Writing the spreadsheet")) << statuses.join(" | ").toStdString();
        const QByteArray written = readFile(d.outputPath());
        // An .xlsx file is a zip archive, and those begin with the letters PK. It also gives the
        // comparison below its meaning, since two missing files would read as equal empty arrays.
        EXPECT_TRUE(written.startsWith("PK")) << "a spreadsheet";
        auto db = oldb::readProject(project.toStdString());
        const QString stored = QString::fromStdString(oldb::resultFolder(db, {fx.tree, fx.onePeriod}) + "/" +
                                                      oldb::safePathComponent(name) + ".xlsx");
        EXPECT_EQ(readFile(stored), written) << "the copy of what the database wrote";
        // Without this the second route could pass on the file that the first one left behind.
        QFile::remove(d.outputPath());
    }
}

// Python names the result folders by its own function and C++ finds them by oldb's, so the two
// have to agree on every name here. One child converts the whole list, passed as JSON both ways.
TEST(ReportScript, NamesFoldersAsTheProjectDatabaseDoes)
{
    const QString modules = ReportGenerator::defaultModuleFolder();
    ASSERT_FALSE(modules.isEmpty());
    // Path steps, separators, control characters, an empty name and long ones. The 120 "é" are 120
    // characters but 240 bytes in UTF-8, so a length counted in different units on the two sides
    // would show.
    const std::vector<std::string> names = {
        "Plant 10 Mtpa", "../x", "a/b\\c", "", ".", "..", "...", "tab\there", "del\x7f", "é ü ñ",
        std::string(250, 'x'), [] {
            std::string s;
            for (int i = 0; i < 120; ++i)
                s += "é";
            return s + "/";
        }(),
        std::string(200, 'y'), std::string(201, 'z'), "ok"};
    QJsonArray input;
    for (const std::string& name : names)
        input << QString::fromStdString(name);
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PYTHONPATH", modules);
    // QJsonDocument writes "é" as plain UTF-8, so the child must read its input in that encoding
    // whatever the locale says.
    environment.insert("PYTHONIOENCODING", "utf-8");
    python.setProcessEnvironment(environment);
    python.start("/usr/bin/python3",
                 {"-c", "import json, sys\nfrom ol_interface.reports import safe_path_component\n"
                        "print(json.dumps([safe_path_component(n) for n in json.load(sys.stdin)]))"});
    python.write(QJsonDocument(input).toJson());
    // json.load reads to the end of its input, so the child would wait until the timeout if the
    // channel stayed open.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonArray output = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // A script that failed prints no JSON and leaves an empty array; this stops before the loop
    // and shows its error output.
    ASSERT_EQ(output.size(), int(names.size())) << python.readAllStandardError().toStdString();
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(output[int(i)].toString(), QString::fromStdString(oldb::safePathComponent(names[i]))) << names[i];
}

}  // namespace
