// The labs: the program's Python sandbox copied to a folder the user can write, given an
// environment of its own and started as a process of its own.
#include "app/OlWindow.h"

#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "oldb/python/PythonEngine.h"
#include "project/FormProjects.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QtConcurrent>

namespace {

// Used twice: below the program folder as the source and below the folder the user picks as the
// copy. Choosing /home/user/docs gives /home/user/docs/ols-labs.
const QString kLabsFolder = QStringLiteral("ols-labs");
// Relative to the copy's root, not to its inner labs folder. The environment sits beside this
// script, so moving the script also means changing the labs folder that olLabs hands to the
// preparation.
const QString kStartScript = QStringLiteral("labs/labs.py");

// Expects the inner labs folder, the one that holds the start script. olLabs builds the same path
// from the script's own folder when it starts the labs, and the two must agree.
QString venvOf(const QFileInfo& labsFolder)
{
    return QDir(labsFolder.absoluteFilePath()).absoluteFilePath(QStringLiteral("venv"));
}

QString venvPython(const QString& venv)
{
    return QDir(venv).absoluteFilePath(QStringLiteral("bin/python"));
}

QString venvPip(const QString& venv)
{
    return QDir(venv).absoluteFilePath(QStringLiteral("bin/pip"));
}

// The last lines a failed step printed: enough to say why without flooding a box.
QString tailOf(const QByteArray& output)
{
    // Trimming comes before the split, so a closing newline does not count as a last, empty line.
    // Nine lines of output lose their first three; empty output gives an empty text.
    QStringList lines = QString::fromLocal8Bit(output).trimmed().split(QLatin1Char('\n'));
    while (lines.size() > 6)
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// A folder set in the member wins; while it is empty, the folder of the running executable serves.
QString OlWindow::labsProgramFolder() const
{
    return labsProgramFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : labsProgramFolder_;
}

// Takes the interpreter shipped in the program folder when it is an executable file, else the
// system's. The fallback is not checked here: if it is missing, creating the environment fails as
// a step and is reported that way.
QString OlWindow::labsBaseInterpreter(const QString& programFolder)
{
    const QFileInfo bundled(QDir(programFolder).absoluteFilePath(QStringLiteral("Python3/bin/python3")));
    if (bundled.isFile() && bundled.isExecutable())
        return bundled.absoluteFilePath();
    return QStringLiteral("/usr/bin/python3");
}

// Hands over the collected failures and leaves the shared list empty in the same locked step.
// Callers also use it just to discard what is there.
QStringList OlWindow::takeLabsFailures()
{
    std::lock_guard<std::mutex> lock(labsMutex_);
    QStringList failures;
    failures.swap(labsFailures_);
    return failures;
}

// Called from the pool thread while the preparation runs, hence the lock that takeLabsFailures
// shares.
void OlWindow::addLabsFailure(const QString& text)
{
    std::lock_guard<std::mutex> lock(labsMutex_);
    labsFailures_ << text;
}

// Runs on the job's thread, where no widget may be touched. It copies the dialog pointer under the
// lock and queues the label change to the GUI thread. The guarded pointer is tested again there,
// since the dialog may be deleted before the queued call is handled.
void OlWindow::showLabsStep(const QString& text)
{
    QPointer<QObject> progress;
    {
        std::lock_guard<std::mutex> lock(labsMutex_);
        progress = labsProgress_;
    }
    QMetaObject::invokeMethod(
        qApp,
        [progress, text] {
            if (auto* dialog = qobject_cast<QProgressDialog*>(progress.data()))
                dialog->setLabelText(text);
        },
        Qt::QueuedConnection);
}

// Runs one program to its end and blocks the calling thread meanwhile, so it belongs on the pool
// thread. The result is ok with an empty text, or not ok with a reason fit to show the user. The
// process object is local and driven by waiting alone, so the thread needs no event loop.
OlWindow::LabsStep OlWindow::runLabsStep(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    // Error output joins the standard output, so the single read at the end also holds what the
    // program printed about its failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.start(program, arguments, QIODevice::ReadWrite);
    QElapsedTimer clock;
    clock.start();
    // Short waits, so that a cancel need not wait for the time-out.
    while (!process.waitForFinished(100)) {
        // A program that could not be started is not running either; it returns here with Qt's
        // reason instead of looping until the time-out.
        if (process.state() == QProcess::NotRunning)
            return {false, process.errorString()};
        // Read once per round, so the comparison and the message use the same value: 1500 ms is
        // reported as 1.5 s.
        const int timeout = labsStepTimeoutMs_;
        if (labsCancel_ || clock.elapsed() >= timeout) {
            process.kill();
            // Gives the killed process up to five seconds to be gone before its object is
            // destroyed and the caller goes on, perhaps to remove the folder it was writing to.
            process.waitForFinished(5000);
            return {false, labsCancel_ ? QStringLiteral("cancelled by the user")
                                       : QStringLiteral("no answer within %1 s").arg(timeout / 1000.0)};
        }
    }
    const QByteArray output = process.readAll();
    // Asked before the exit code, which means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return {false, process.errorString()};
    if (process.exitCode() != 0)
        return {false, QStringLiteral("exit code %1\n%2").arg(process.exitCode()).arg(tailOf(output))};
    return {true, QString()};
}

// Returns nothing: callers learn the outcome by looking for the environment's interpreter
// afterwards. An environment that has one is left untouched.
void OlWindow::createVenv(const QFileInfo& labsFolder, const QString& baseInterpreter)
{
    const QString venv = venvOf(labsFolder);
    // A folder without its interpreter is what a failed creation leaves: made again.
    if (QFileInfo(venvPython(venv)).isFile())
        return;
    showLabsStep(QStringLiteral("Creating the labs' Python environment..."));
    // Debian's numpy and PyQt5 serve the labs: nothing of them is downloaded.
    const LabsStep step = runLabsStep(baseInterpreter, {QStringLiteral("-m"), QStringLiteral("venv"),
                                                        QStringLiteral("--system-site-packages"), venv},
                                      labsFolder.absoluteFilePath());
    if (step.ok) {
        qDebug() << "Virtual environment created at" << venv;
        return;
    }
    qDebug() << "Error creating virtual environment:" << step.error;
    addLabsFailure(QStringLiteral("Creating the virtual environment: ") + step.error);
    // A stopped creation leaves an interpreter without its installer: gone, so that the
    // next preparation makes the environment again.
    QDir(venv).removeRecursively();
}

// The whole preparation, run on the pool thread: environment, then packages, then interface files.
// Each stage needs the one before it, so a failed stage is recorded and ends the sequence.
void OlWindow::installRequirements(const QFileInfo& labsFolder, const QString& baseInterpreter)
{
    const QString venv = venvOf(labsFolder);
    if (!QFileInfo(venvPython(venv)).isFile())
        createVenv(labsFolder, baseInterpreter);
    // Without its environment nothing further can work; the failure is recorded already.
    if (!QFileInfo(venvPython(venv)).isFile() || labsCancel_)
        return;
    const QDir folder(labsFolder.absoluteFilePath());
    const QString requirements = folder.absoluteFilePath(QStringLiteral("requirements.txt"));
    // A missing list is logged but not recorded as a failure, so olLabs does not count the
    // preparation as failed. The return also passes over the interface files.
    if (!QFileInfo(requirements).isFile()) {
        qDebug() << "No requirements.txt file found. Skipping dependency installation.";
        return;
    }
    showLabsStep(QStringLiteral("Installing the labs' packages..."));
    // Only the wheels shipped with the labs, each checked against its hash: nothing from
    // the network, nothing from the user's pip configuration.
    const LabsStep step = runLabsStep(
        venvPip(venv),
        {QStringLiteral("--isolated"), QStringLiteral("install"), QStringLiteral("--no-index"),
         QStringLiteral("--find-links"), folder.absoluteFilePath(QStringLiteral("wheels")),
         QStringLiteral("--require-hashes"), QStringLiteral("-r"), requirements},
        folder.absolutePath());
    if (!step.ok) {
        qDebug() << "Error installing dependencies:" << step.error;
        addLabsFailure(QStringLiteral("Installing the packages: ") + step.error);
        return;
    }
    qDebug() << "Dependencies installed from" << requirements;
    compileUiFiles(labsFolder);
}

void OlWindow::compileUiFiles(const QFileInfo& labsFolder)
{
    const QString venv = venvOf(labsFolder);
    if (!QFileInfo(venv).isDir()) {
        qDebug() << "Não foi encontrado um ambiente virtual neste diretório.";
        return;
    }
    // PyQt5's compiler runs as a module of the environment's interpreter.
    const QString python = venvPython(venv);
    if (!QFileInfo(python).isFile()) {
        qDebug() << "uic não foi encontrado em" << python;
        addLabsFailure(QStringLiteral("Compiling the interface files: no interpreter at ") + python);
        return;
    }
    const QDir folder(labsFolder.absoluteFilePath());
    // Looks only at the labs folder itself, not at its subfolders, and in no particular order.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.ui")}, QDir::Files, QDir::Unsorted);
    if (files.isEmpty())
        qDebug() << "Não foram encontrados arquivos .ui neste diretório.";
    for (const QFileInfo& file : files) {
        if (labsCancel_)
            break;
        // Only the last suffix is cut: plot.ui becomes ui_plot.py, and plot.v2.ui becomes
        // ui_plot.v2.py.
        const QString output = folder.absoluteFilePath(QStringLiteral("ui_") + file.completeBaseName() + QStringLiteral(".py"));
        showLabsStep(QStringLiteral("Compiling %1...").arg(file.fileName()));
        const LabsStep step = runLabsStep(python,
                                          {QStringLiteral("-m"), QStringLiteral("PyQt5.uic.pyuic"),
                                           file.absoluteFilePath(), QStringLiteral("-o"), output},
                                          folder.absolutePath());
        if (step.ok) {
            qDebug() << "Arquivo" << file.fileName() << "compilado com sucesso para" << output;
        } else {
            qDebug() << "Erro ao compilar o arquivo" << file.fileName() << ":" << step.error;
            // One file's failure does not stop the loop, so a single message box can name every
            // file that failed.
            addLabsFailure(QStringLiteral("Compiling %1: %2").arg(file.fileName(), step.error));
        }
    }
}

// Finds or makes the user's copy, prepares a new one on a pool thread while a local event loop
// keeps the window alive, then starts the script detached. The stored folder marks a copy as
// usable: removing that setting sends the next call through copying and preparing again.
void OlWindow::olLabs()
{
    try {
        const QString programLabs = QDir(labsProgramFolder()).absoluteFilePath(kLabsFolder);
        const QVariant stored = StaticValues::settings->value(StaticValues::LABS_DIR);
        const QFileInfo programInfo(programLabs);
        // The user's copy must be there and writable; the program's own folder, which an
        // installation never lets users write, is only the source of a copy.
        const QFileInfo copy(stored.toString());
        // A folder since deleted, or no longer writable, counts like one never chosen. A usable
        // copy skips the whole preparation.
        const bool copyNeeded = !stored.isValid() || !copy.isDir() || !copy.isWritable();

        // Asked only when a copy is needed: an existing copy starts even if the program's own labs
        // folder is gone.
        if (copyNeeded && !programInfo.isDir()) {
            QMessageBox::warning(this, QStringLiteral("Error copy file(s)"),
                                 QStringLiteral("The labs are not installed beside the program:\n\n") + programLabs);
            return;
        }
        if (copyNeeded) {
            const QString chosen = QFileDialog::getExistingDirectory(
                this, QStringLiteral("Select writable folder to copy OLS LABS"), documentsLocationPath(),
                QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
            if (chosen.isEmpty())
                return;
            const QString root = QDir(chosen).absoluteFilePath(kLabsFolder);
            // Stored before the copy is complete. A preparation that fails or is interrupted
            // removes the setting again below.
            StaticValues::settings->setValue(StaticValues::LABS_DIR, root);
            const QStringList failed = FormProjects::copyFolderFiles(programLabs, root);
            if (!failed.isEmpty()) {
                QString text = QStringLiteral("Fail to copy the following file(s):\n\n");
                for (const QString& file : failed)
                    text += file + QStringLiteral(";\n");
                QMessageBox::warning(this, QStringLiteral("Error copy file(s)"), text);
            }

            // Failures and a cancel left from an earlier call would otherwise be reported again or
            // stop the first step at once.
            takeLabsFailures();
            labsCancel_ = false;
            const QFileInfo labsFolder(QDir(root).absoluteFilePath(QStringLiteral("labs")));
            const QString base = labsBaseInterpreter(labsProgramFolder());
            {
                // Lives only for this block, so it is gone before the box that lists the failures
                // opens.
                MainWindowDisabler disabler;
                QApplication::setOverrideCursor(Qt::WaitCursor);
                auto* progress = new QProgressDialog(QStringLiteral("Preparing the labs..."), QStringLiteral("Cancel"),
                                                     0, 0, this);
                progress->setObjectName(QStringLiteral("labsProgress"));
                progress->setWindowTitle(QStringLiteral("OLS LABS"));
                progress->setMinimumDuration(0);
                progress->setMinimumWidth(420);
                progress->setAutoClose(false);
                progress->setAutoReset(false);
                // Only raises a flag. The running step sees it within about a tenth of a second
                // and kills its process; the job then ends by its usual way and the loop below
                // with it.
                connect(progress, &QProgressDialog::canceled, this, [this] { labsCancel_ = true; });
                {
                    std::lock_guard<std::mutex> lock(labsMutex_);
                    labsProgress_ = progress;
                }
                progress->show();
                // The window keeps drawing while the pool works; its widgets take no input.
                QFutureWatcher<void> watcher;
                QEventLoop loop;
                // Connected before the future is set, so that even a job that ends at once is
                // noticed and the loop quits.
                connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
                watcher.setFuture(QtConcurrent::run([this, labsFolder, base] {
                    try {
                        installRequirements(labsFolder, base);
                    } catch (const std::exception& e) {
                        // An exception becomes a failure text like those of the steps, so the GUI
                        // thread handles both in one place.
                        addLabsFailure(QString::fromLocal8Bit(e.what()));
                    }
                }));
                loop.exec();
                // The program's end (the tray's "&Close", the window's close) also ends
                // this wait: the job uses this window, so it is stopped and waited for
                // before the way out goes on.
                const bool ending = !watcher.isFinished();
                if (ending) {
                    // Raised before the wait, which could otherwise last until the current step
                    // ends by itself.
                    labsCancel_ = true;
                    watcher.waitForFinished();
                }
                {
                    std::lock_guard<std::mutex> lock(labsMutex_);
                    labsProgress_ = nullptr;
                }
                // Label changes may still be queued at this point; their guarded pointers turn
                // null here, so they do nothing.
                delete progress;
                QApplication::restoreOverrideCursor();
                if (ending) {
                    // A copy left half-prepared is prepared again next time.
                    StaticValues::settings->remove(StaticValues::LABS_DIR);
                    // The program is ending, so these failures are dropped rather than shown.
                    takeLabsFailures();
                    return;
                }
            }
            const QStringList failures = takeLabsFailures();
            if (!failures.isEmpty()) {
                // A half-prepared copy is never started: the next call prepares it again.
                StaticValues::settings->remove(StaticValues::LABS_DIR);
                QMessageBox::warning(this, QStringLiteral("Error preparing OLS LABS"),
                                     QStringLiteral("The labs could not be prepared:\n\n") +
                                         failures.join(QStringLiteral("\n\n")));
                return;
            }
        }

        const QString root = StaticValues::settings->value(StaticValues::LABS_DIR).toString();
        const QFileInfo script(QDir(root).absoluteFilePath(kStartScript));
        const QString python = venvPython(QDir(script.absolutePath()).absoluteFilePath(QStringLiteral("venv")));
        if (!QFileInfo(python).isFile()) {
            QMessageBox::warning(this, QStringLiteral("Error start python"), QStringLiteral("Virtual environment not found!"));
            StaticValues::settings->remove(StaticValues::LABS_DIR);
            return;
        }
        if (!script.isFile()) {
            QMessageBox::warning(this, QStringLiteral("Error start python"),
                                 QStringLiteral("Start script not found!\n\n") + script.absoluteFilePath());
            StaticValues::settings->remove(StaticValues::LABS_DIR);
            return;
        }
        QStringList arguments{script.absoluteFilePath()};
        // Only the first start after a copy also passes the copy's root and the environment's
        // interpreter; later starts pass the script alone.
        if (copyNeeded)
            arguments << QDir(root).absolutePath() << python;
        QProcess process;
        process.setProgram(python);
        process.setArguments(arguments);
        process.setWorkingDirectory(script.absolutePath());
        // The labs open projects through the project module beside the program.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const std::string modules = oldb::PythonEngine::findPackageFolder(labsProgramFolder().toStdString());
        // With no package folder found, the variable stays as the program itself inherited it.
        if (!modules.empty())
            environment.insert(QStringLiteral("ORELANE_PYTHON"), QString::fromStdString(modules));
        process.setProcessEnvironment(environment);
        // Detached, the labs outlive both this local object and the program. If the start fails,
        // the setting is kept, so the next call tries the same prepared copy.
        if (!process.startDetached()) {
            qDebug() << "The labs could not be started:" << process.errorString();
            QMessageBox::warning(this, QStringLiteral("Error start python"),
                                 QStringLiteral("The labs could not be started:\n\n") + process.errorString());
        }
    } catch (const std::exception& e) {
        // Logged only: the user sees no message box for an exception.
        qWarning() << "Labs:" << e.what();
    }
}
