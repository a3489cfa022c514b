// The labs started from the main window offscreen, with a program folder of the test's
// own: the copy into a chosen folder, a real virtual environment, the installer over an
// empty wheel folder, the interface compiler, and the detached start recorded by the
// test's start script.

#include "app/OlWindow.h"
#include "app/SystemTrayManager.h"
#include "common/StaticValues.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records how the program started it, written whole or not at all.
const char* kStartScript = R"(import json, os, sys
record = os.environ["LABS_RECORD"]
with open(record + ".part", "w") as f:
    json.dump({"argv": sys.argv, "prefix": sys.prefix, "base": sys.base_prefix,
               "modules": os.environ.get("ORELANE_PYTHON", "")}, f)
os.replace(record + ".part", record)
)";

// A form with one label, just enough for the interface compiler to turn window.ui into
// ui_window.py. The tests look for that output to tell whether the step ran.
const char* kWindowUi = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Probe</class>
 <widget class="QWidget" name="Probe">
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="label"><property name="text"><string>probe</string></property></widget></item>
  </layout>
 </widget>
 <resources/>
 <connections/>
</ui>
)";

// Makes the parent folders first, so a test can name a deep path in an empty folder. An existing
// file is replaced. A failed open is recorded as a test failure but returns only from this helper,
// so the calling test goes on.
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

/// Answers the folder dialog with a folder, or cancels it (empty folder), and closes
/// every message box, recording both.
class LabsDialogs {
public:
    // Must exist before runLabs(), which returns only when the slot does. The timer ticks arrive
    // through the event loops that run inside the slot while dialogs are up.
    explicit LabsDialogs(QString folder) : folder_(std::move(folder))
    {
        // The timer is a member, so the connection ends with this object and no poll can come
        // after a test's inner scope has closed.
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(10);
    }
    int folderDialogs = 0;
    QStringList boxes;  // title|text
    bool progressSeen = false;
    // Called once per LabsDialogs, with the first progress dialog seen visible, from inside the
    // preparation's own event loop.
    std::function<void(QProgressDialog*)> onProgress;

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                boxes << box->windowTitle() + "|" + box->text();
                // done() hides the box, so the visibility test above keeps a later tick from
                // recording it twice.
                box->done(0);
            }
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible() && !progressSeen) {
                // Set before the callback: one that runs the event loop lets further ticks in, and
                // they must not call it again.
                progressSeen = true;
                if (onProgress)
                    onProgress(progress);
            }
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The answer below is only queued, so another tick may still find the same dialog. The
        // mark sits on the dialog itself, so a new dialog is counted and answered afresh.
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        ++folderDialogs;
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        if (folder_.isEmpty()) {
            // Queued, so the dialog closes after poll() has returned and not in the middle of it.
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        // fileNameEdit is the line edit inside Qt's own widget dialog; a native platform dialog
        // would have no such child.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder_);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }

public:
    QString title;
    QString directory;

private:
    QString folder_;
    QTimer timer_;
};

class Labs : public ::testing::Test {
protected:
    // Lays out a program folder with the start script, a form, requirements and an empty wheel
    // folder, and beside it an empty user folder to receive the copy. Tests change these files
    // before runLabs() to provoke their case.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        program = work.filePath("program");
        user = work.filePath("user");
        QDir().mkpath(user);
        record = work.filePath("started.json");
        // Set in the test's own process, because the start script finds the record's path in the
        // environment it inherits.
        qputenv("LABS_RECORD", record.toLocal8Bit());
        write(program + "/ols-labs/labs/labs.py", kStartScript);
        write(program + "/ols-labs/labs/window.ui", kWindowUi);
        // Holds only a comment line, so the file is present for the installer but asks for no
        // package, and the empty wheel folder is enough.
        write(program + "/ols-labs/labs/requirements.txt", "# nothing beyond the system's packages\n");
        QDir().mkpath(program + "/ols-labs/labs/wheels");
        QDir().mkpath(program + "/share/orelane/python");
        // The settings outlive a single test. A path left by an earlier one would be taken for an
        // existing copy, and the folder dialog would not come.
        StaticValues::settings->remove(StaticValues::LABS_DIR);
        window.setLabsProgramFolder(program);
        // A loaded test machine may need more than the 30 s a planner's machine gets.
        window.setLabsStepTimeout(240000);
    }
    // Invoked by name in the window's own thread, so the slot runs directly and has finished when
    // this returns. The assertion fails only if no such slot can be called.
    void runLabs() { ASSERT_TRUE(QMetaObject::invokeMethod(&window, "olLabs")); }
    /// The start script's record, once it is there; empty when none came.
    QJsonObject started(int ms = 20000)
    {
        // The script moves its finished record into place with os.replace, so a file that exists
        // can be parsed at once. Tests that expect no start pass 1500 ms, since they wait out the
        // whole time.
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, ms))
            return {};
        QFile file(record);
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The first entry is the script's path, as in sys.argv: three entries follow a preparation,
    // one a plain start.
    QStringList argv(const QJsonObject& r)
    {
        QStringList list;
        for (const QJsonValue& v : r.value("argv").toArray())
            list << v.toString();
        return list;
    }
    // Empty when nothing is stored, which is how the tests see that a copy was forgotten.
    QString labsDir() const { return StaticValues::settings->value(StaticValues::LABS_DIR).toString(); }

    // Declared before the window and so destroyed after it: the folders are still there while the
    // window is torn down.
    QTemporaryDir work;
    QString program, user, record;
    OlWindow window;
};

TEST(LabsInterpreter, TheProgramsOwnPythonComesFirst)
{
    QTemporaryDir folder;
    EXPECT_EQ(OlWindow::labsBaseInterpreter(folder.path()), "/usr/bin/python3");
    const QString bundled = folder.filePath("Python3/bin/python3");
    write(bundled, "#!/bin/sh\n");
    // A newly written file has no execute bit, so it is added to make the stand-alone script look
    // like an interpreter.
    QFile::setPermissions(bundled, QFile::permissions(bundled) | QFile::ExeOwner);
    EXPECT_EQ(OlWindow::labsBaseInterpreter(folder.path()), bundled);
    // Asks a fresh window, because the fixture raises the limit to 240000 ms on its own.
    EXPECT_EQ(OlWindow().labsStepTimeout(), 30000) << "each step's limit";
}

TEST_F(Labs, TheFirstCallCopiesAndPreparesTheSecondOnlyStarts)
{
    const QString root = user + "/ols-labs";
    const QString python = root + "/labs/venv/bin/python";
    {
        // The inner scope ends this helper before the next one is made, so two timers never answer
        // the same dialog.
        LabsDialogs dialogs(user);
        dialogs.onProgress = [](QProgressDialog* progress) {
            oltest::saveScreenshot(progress, oltest::currentTestName(), "preparing");
        };
        runLabs();
        EXPECT_EQ(dialogs.folderDialogs, 1);
        EXPECT_EQ(dialogs.title, "Select writable folder to copy OLS LABS");
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join("\n").toStdString();
        EXPECT_TRUE(dialogs.progressSeen);
    }
    EXPECT_EQ(labsDir(), root);
    EXPECT_TRUE(QFile::exists(root + "/labs/requirements.txt")) << "copied";
    EXPECT_TRUE(QFileInfo(python).isFile()) << "a real environment";
    EXPECT_TRUE(QFile::exists(root + "/labs/ui_window.py")) << "the interface compiled";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    QJsonObject first = started();
    ASSERT_FALSE(first.isEmpty()) << "the labs started";
    // The start after a preparation hands the script the copy's root and the environment's
    // interpreter as extra arguments.
    EXPECT_EQ(argv(first), QStringList({root + "/labs/labs.py", root, python}));
    EXPECT_EQ(first.value("prefix").toString(), root + "/labs/venv") << "in its own environment";
    EXPECT_EQ(first.value("modules").toString(), program + "/share/orelane/python")
        << "told where the project module is";

    // Second call: the copy is there, so no dialog, no preparation, the script alone.
    QFile::remove(record);
    // Taken away so that its absence after the second call proves the compile step did not run
    // again.
    QFile::remove(root + "/labs/ui_window.py");
    {
        LabsDialogs dialogs(user);
        runLabs();
        EXPECT_EQ(dialogs.folderDialogs, 0);
        EXPECT_FALSE(dialogs.progressSeen);
    }
    EXPECT_EQ(argv(started()), QStringList({root + "/labs/labs.py"}));
    EXPECT_FALSE(QFile::exists(root + "/labs/ui_window.py")) << "nothing prepared again";

    // A deleted copy asks for a folder again; cancelled, nothing happens.
    QFile::remove(record);
    ASSERT_TRUE(QDir(root).removeRecursively());
    {
        // Braces, because with parentheses this line would declare a function instead of an
        // object.
        LabsDialogs dialogs{QString()};
        runLabs();
        EXPECT_EQ(dialogs.folderDialogs, 1);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
    }
    EXPECT_FALSE(QDir(root).exists());
    EXPECT_TRUE(started(1500).isEmpty());
}

TEST_F(Labs, WithoutRequirementsTheEnvironmentIsMadeAndTheLabsStart)
{
    QFile::remove(program + "/ols-labs/labs/requirements.txt");
    const QString root = user + "/ols-labs";
    LabsDialogs dialogs(user);
    runLabs();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join("\n").toStdString();
    EXPECT_TRUE(QFileInfo(root + "/labs/venv/bin/python").isFile());
    // With the file missing, unlike one that lists nothing, the form is left uncompiled, yet the
    // start still passes the three arguments of a prepared copy.
    EXPECT_FALSE(QFile::exists(root + "/labs/ui_window.py")) << "nothing compiled without requirements";
    EXPECT_EQ(argv(started()).size(), 3);
}

TEST_F(Labs, CopyFailuresAreListedAndAFailedStepIsReportedAndPreparedAgain)
{
    // Two files already in the chosen place: the copy never overwrites them.
    const QString root = user + "/ols-labs";
    write(root + "/labs/labs.py", "raise SystemExit('an older copy')\n");
    write(root + "/labs/window.ui", kWindowUi);
    // A package the empty wheel folder cannot give.
    write(program + "/ols-labs/labs/requirements.txt",
          "absent-package==1.0 --hash=sha256:0000000000000000000000000000000000000000000000000000000000000000\n");
    {
        LabsDialogs dialogs(user);
        runLabs();
        // The failed copies do not end the call: their box comes first, then the preparation goes
        // on to the installer and its failure gives the second.
        ASSERT_EQ(dialogs.boxes.size(), 2) << dialogs.boxes.join("\n").toStdString();
        const QString source = program + "/ols-labs/labs/";
        // Only the two files already present are listed, by their source paths; requirements.txt
        // was not there before and is copied.
        EXPECT_EQ(dialogs.boxes[0], "Error copy file(s)|Fail to copy the following file(s):\n\n" + source +
                                        "labs.py;\n" + source + "window.ui;\n");
        EXPECT_TRUE(dialogs.boxes[1].startsWith("Error preparing OLS LABS|The labs could not be prepared:\n\n"
                                                "Installing the packages: exit code"))
            << dialogs.boxes[1].toStdString();
        EXPECT_TRUE(dialogs.boxes[1].contains("absent-package")) << dialogs.boxes[1].toStdString();
    }
    EXPECT_TRUE(QFileInfo(root + "/labs/venv/bin/python").isFile()) << "the environment was made";
    EXPECT_TRUE(labsDir().isEmpty()) << "forgotten, so the next call prepares again";
    EXPECT_TRUE(started(1500).isEmpty()) << "a half-prepared copy is not started";

    // The next call asks for a folder again.
    LabsDialogs again{QString()};
    runLabs();
    EXPECT_EQ(again.folderDialogs, 1);
}

TEST_F(Labs, AStepWithoutAnswerIsStoppedAndReported)
{
    window.setLabsStepTimeout(200);  // far below what making an environment takes
    LabsDialogs dialogs(user);
    runLabs();
    ASSERT_EQ(dialogs.boxes.size(), 1);
    // The limit is reported in seconds: 200 ms reads as 0.2 s.
    EXPECT_EQ(dialogs.boxes[0], "Error preparing OLS LABS|The labs could not be prepared:\n\n"
                                "Creating the virtual environment: no answer within 0.2 s")
        << dialogs.boxes[0].toStdString();
    EXPECT_TRUE(labsDir().isEmpty());
    EXPECT_FALSE(QDir(user + "/ols-labs/labs/venv").exists()) << "a stopped environment is not kept";
}

TEST_F(Labs, CancellingThePreparationStopsItsStepAndForgetsTheCopy)
{
    LabsDialogs dialogs(user);
    dialogs.onProgress = [](QProgressDialog* progress) {
        // The dialog is the timer's context, so the click is dropped if the dialog is gone within
        // the 300 ms. With the fixture's long limit, the step ends by this click and not by a
        // timeout.
        QTimer::singleShot(300, progress, [progress] {
            if (auto* button = progress->findChild<QPushButton*>())
                button->click();
        });
    };
    runLabs();
    EXPECT_TRUE(dialogs.progressSeen);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0], "Error preparing OLS LABS|The labs could not be prepared:\n\n"
                                "Creating the virtual environment: cancelled by the user")
        << dialogs.boxes[0].toStdString();
    EXPECT_TRUE(labsDir().isEmpty());
    EXPECT_TRUE(started(1500).isEmpty());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(Labs, RegressionTheTraysCloseStopsThePreparationBeforeTheWindowCanGo)
{
    SystemTrayManager tray(&window);
    window.setTrayManager(&tray);
    LabsDialogs dialogs(user);
    dialogs.onProgress = [&tray](QProgressDialog* progress) {
        // Runs in the event loop nested inside the labs slot, so the program is told to quit while
        // the preparation is still on the stack.
        QTimer::singleShot(300, progress, [&tray] { tray.quitApplication(); });
    };
    runLabs();
    EXPECT_TRUE(dialogs.progressSeen);
    // The preparation works with this window: once the slot has returned, the program's
    // end may destroy the window, so nothing of the preparation may go on. A job left
    // running would make the environment to its end: let it, then look at what it left.
    QThreadPool::globalInstance()->waitForDone();
    // Unlike the progress dialog's own button, quitting ends the preparation without a message.
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxes.join("\n").toStdString();
    EXPECT_TRUE(labsDir().isEmpty()) << "a half-prepared copy is prepared again next time";
    EXPECT_FALSE(QDir(user + "/ols-labs/labs/venv").exists()) << "the stopped environment is not kept";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Labs, MissingLabsOrAMissingEnvironmentAreSaid)
{
    // Stored copy without its environment: the start is refused and the copy forgotten.
    write(user + "/ols-labs/labs/labs.py", kStartScript);
    // The stored path makes the window take this folder for a finished copy, so it goes straight
    // to the start and no folder is asked for.
    StaticValues::settings->setValue(StaticValues::LABS_DIR, user + "/ols-labs");
    {
        LabsDialogs dialogs{QString()};
        runLabs();
        EXPECT_EQ(dialogs.folderDialogs, 0);
        EXPECT_EQ(dialogs.boxes, QStringList({"Error start python|Virtual environment not found!"}));
    }
    EXPECT_TRUE(labsDir().isEmpty());

    // No labs beside the program.
    ASSERT_TRUE(QDir(program + "/ols-labs").removeRecursively());
    // A folder is offered here, so the zero count below shows that the missing source is noticed
    // before the dialog would open.
    LabsDialogs dialogs(user);
    runLabs();
    EXPECT_EQ(dialogs.folderDialogs, 0);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(dialogs.boxes[0].startsWith("Error copy file(s)|The labs are not installed beside the program"));
}

}  // namespace
