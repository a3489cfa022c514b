/*
 * Runs a modal dialog that has a Python interpreter write a list of reports, one child process at
 * a time. start() leads to processNextReport, which launches a child; its output passes through
 * onProcessOutput and handleLines to the bar and the status line, and a clean end in
 * onProcessFinished advances index_ and launches the next. Past the end of the list finishReports
 * enables the open button. A failure goes to showError, whose failed_ flag stops the chain. The
 * slots compare the sender with process_, so that signals of an earlier child are ignored.
 */
#include "results/ReportGenerator.h"

#include "common/DesktopFiles.h"
#include "oldb/oldb.h"
#include "oldb/python/PythonEngine.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Upper bounds in milliseconds on how long the GUI thread blocks while it waits for a child to
// start or to die.
constexpr int kStartTimeoutMs = 5000;
constexpr int kKillTimeoutMs = 3000;

QString closeText()
{
    return QStringLiteral("Fechar");
}

}  // namespace

// Builds the widgets and settles the output paths; no process runs before start(). The close
// button reads "Cancelar" until the list ends or fails, then closeText().
ReportGenerator::ReportGenerator(QWidget* parent, const QStringList& reports, const QString& projectPath,
                                 const QString& pythonFolder, int first, int second)
    : QDialog(parent),
      reports_(reports),
      projectPath_(projectPath),
      interpreter_(defaultInterpreter()),
      pythonFolder_(pythonFolder),
      moduleFolder_(defaultModuleFolder()),
      first_(first),
      second_(second)
{
    setObjectName(QStringLiteral("ReportGenerator"));
    setWindowTitle(QStringLiteral("Gerador de Relatórios"));
    setModal(true);
    setMinimumWidth(480);

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("errorLabel"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
    errorLabel_->hide();
    openButton_ = new QPushButton(QStringLiteral("Abrir Relatório"), this);
    openButton_->setObjectName(QStringLiteral("openButton"));
    openButton_->setEnabled(false);
    closeButton_ = new QPushButton(QStringLiteral("Cancelar"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(openButton_);
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel_);
    layout->addWidget(progressBar_);
    layout->addWidget(errorLabel_);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(openButton_, &QPushButton::clicked, this, &ReportGenerator::onOpenReport);
    connect(closeButton_, &QPushButton::clicked, this, &ReportGenerator::onCancel);

    // One file per report, so that no report overwrites another of the list.
    const QDir folder = QFileInfo(projectPath_).absoluteDir();
    QSet<QString> taken;
    for (const QString& name : reports_) {
        const QString plain = name.trimmed().isEmpty()
                                  ? QStringLiteral("report")
                                  : QString::fromStdString(oldb::safePathComponent(name.toStdString()));
        QString stem = plain;
        // Three equal stems "A" become "A", "A (2)" and "A (3)". The candidate itself is tested as
        // well, so a report whose own stem is "A (2)" is not hit by a numbered one.
        for (int n = 2; taken.contains(stem); ++n)
            stem = QStringLiteral("%1 (%2)").arg(plain).arg(n);
        taken.insert(stem);
        outputPaths_ << folder.filePath(stem + QStringLiteral(".xlsx"));
    }
}

// Ends the child while the members its slots use still exist. The QProcess object itself belongs
// to the dialog and is deleted later, by the QObject base.
ReportGenerator::~ReportGenerator()
{
    stopChild();
}

QString ReportGenerator::defaultInterpreter()
{
    const oldb::PythonHome home = oldb::PythonEngine::findHome(oldb::PythonEngine::executableFolder());
    // Any other kind of Python home falls through to the system interpreter.
    if (home.kind == oldb::PythonHome::Kind::Bundled)
        return QDir(QString::fromStdString(home.path)).filePath(QStringLiteral("bin/python3"));
    return QStringLiteral("/usr/bin/python3");
}

QString ReportGenerator::defaultModuleFolder()
{
    return QString::fromStdString(oldb::PythonEngine::findPackageFolder(oldb::PythonEngine::executableFolder()));
}

QString ReportGenerator::defaultPythonFolder()
{
    const QString modules = defaultModuleFolder();
    // An unknown module folder stays an empty string; joining it would give a relative path that
    // depends on the current folder.
    return modules.isEmpty() ? QString() : QDir(modules).filePath(QStringLiteral("ol_interface"));
}

// The five values unpacked from sys.argv must match the order in buildArguments. The unpacking and
// the imports sit inside the try, so their failures also print an ERROR line and exit with 1,
// which onProcessFinished treats as a failed report. The SUCCESS and ERROR lines have no prefix
// that handleLines knows: they reach the debug output and, on failure, the error text.
QString ReportGenerator::inlineProgram()
{
    return QStringLiteral(R"(import sys
try:
    folder, project_path, first, second, output = sys.argv[1:6]
    sys.path.append(folder)
    try:
        from reports import generate_full_excel_report
    except ImportError:
        from ol_interface.reports import generate_full_excel_report
    import pyoldb
    callbacks = pyoldb.ProgressCallbacks()
    progress = pyoldb.createProgress(callbacks)
    project = pyoldb.readProject(project_path, callbacks)
    generate_full_excel_report(project, int(first), int(second), progress, output)
    print("SUCCESS: Relatório gerado com sucesso!", flush=True)
except Exception as e:
    print("ERROR: " + str(e), flush=True)
    sys.exit(1)
)");
}

// ---------------------------------------------------------------- running

int ReportGenerator::exec()
{
    // The zero timer fires from the event loop that QDialog::exec runs, so the first child starts
    // with the dialog already up.
    QTimer::singleShot(0, this, &ReportGenerator::start);
    return QDialog::exec();
}

void ReportGenerator::start()
{
    // Keeps a direct call and the timer of exec() from running the list twice.
    if (started_)
        return;
    started_ = true;
    processNextReport();
}

QStringList ReportGenerator::buildArguments() const
{
    // Shared tail of both command lines. The script form is script, project, first, second,
    // output; the inline form puts "-c", the program and the Python folder in front, and Python
    // then counts the folder as argument 1.
    const QStringList values{projectPath_, QString::number(first_), QString::number(second_), outputPath_};
    const QString script = QDir(pythonFolder_).filePath(QStringLiteral("reports.py"));
    if (!pythonFolder_.isEmpty() && QFileInfo(script).isFile())
        return QStringList{script} + values;
    return QStringList{QStringLiteral("-c"), inlineProgram(), pythonFolder_} + values;
}

void ReportGenerator::processNextReport()
{
    if (failed_)
        return;
    const int count = reports_.size();
    // An empty list also ends here, which keeps the division by count below away from zero.
    if (index_ >= count) {
        finishReports();
        return;
    }
    setStatus(QStringLiteral("Gerando: %1 (%2/%3)").arg(reports_.at(index_), QString::number(index_ + 1), QString::number(count)));
    // The bar starts at the share already done: the second of four reports starts at 25.
    progressBar_->setValue(int(std::lround(100.0 * index_ / count)));
    outputPath_ = outputPaths_.at(index_);

    if (process_)
        process_->deleteLater();
    // Each report gets a new QProcess, which lets the slots tell the current child from an earlier
    // one by its address.
    process_ = new QProcess(this);
    // Emptied per child, so that an error text quotes this run alone and an unfinished line of the
    // last child is not joined to the first line of this one.
    standardOutput_.clear();
    standardError_.clear();
    pendingOutput_.clear();
    pendingError_.clear();
    // Connected before start(), since a failure to launch can be signalled while start() or the
    // wait below is still running.
    connect(process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ReportGenerator::onProcessFinished);
    connect(process_, &QProcess::errorOccurred, this, &ReportGenerator::onProcessError);
    connect(process_, &QProcess::readyReadStandardOutput, this, &ReportGenerator::onProcessOutput);
    connect(process_, &QProcess::readyReadStandardError, this, &ReportGenerator::onProcessOutput);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Search order: the Python folder, the module folder if it differs, then whatever PYTHONPATH
    // the program inherited, so the program's own folders win over the user's.
    QStringList searchPath{pythonFolder_};
    if (!moduleFolder_.isEmpty() && moduleFolder_ != pythonFolder_)
        searchPath << moduleFolder_;
    if (environment.contains(QStringLiteral("PYTHONPATH")))
        searchPath << environment.value(QStringLiteral("PYTHONPATH"));
    // An unset folder must not leave an empty entry between the colons.
    searchPath.removeAll(QString());
    environment.insert(QStringLiteral("PYTHONPATH"), searchPath.join(QLatin1Char(':')));
    // The output is decoded as UTF-8 here, so the child must write UTF-8 whatever its locale; the
    // messages hold accented letters.
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    process_->setProcessEnvironment(environment);
    const QString workingFolder = QFileInfo(projectPath_).absolutePath();
    process_->setWorkingDirectory(workingFolder);

    const QStringList arguments = buildArguments();
    qDebug() << "Executando:" << interpreter_ << arguments;
    qDebug() << "Diretório de trabalho:" << workingFolder;
    process_->start(interpreter_, arguments, QIODevice::ReadWrite);
    // A failed launch can also reach onProcessError during this wait. showError replaces the text,
    // so the message set here, with Qt's own error string, is the one that stays.
    if (!process_->waitForStarted(kStartTimeoutMs))
        showError(QStringLiteral("Falha ao iniciar processo Python: %1\nCaminho: %2")
                      .arg(process_->errorString(), interpreter_));
}

// Reached when all children have exited with 0, or at once for an empty list. An exit code does
// not prove that a file was written, so the last output path is checked; without that file the
// open button turns into a second close button, as onOpenReport then just accepts.
void ReportGenerator::finishReports()
{
    finished_ = true;
    progressBar_->setValue(100);
    setStatus(QStringLiteral("Relatórios gerados com sucesso!"));
    openButton_->setEnabled(true);
    closeButton_->setText(closeText());
    if (!outputPath_.isEmpty() && QFileInfo(outputPath_).isFile()) {
        openButton_->setText(QStringLiteral("Abrir Relatório"));
    } else {
        openButton_->setText(closeText());
        setStatus(QStringLiteral("Relatórios processados (arquivo não encontrado)"));
    }
}

void ReportGenerator::onProcessOutput()
{
    // There is no sender when the slot is called as a plain method; the current child is meant
    // then.
    auto* child = qobject_cast<QProcess*>(sender());
    if (!child)
        child = process_;
    if (!child || child != process_)
        return;
    const QByteArray out = child->readAllStandardOutput();
    const QByteArray err = child->readAllStandardError();
    standardOutput_ += out;
    standardError_ += err;
    const QString text = QString::fromUtf8(out + err).trimmed();
    if (!text.isEmpty())
        qDebug().noquote() << "Python output:" << text;
    // Each channel has its own buffer, since half a line from standard output must not be
    // completed by bytes from standard error.
    pendingOutput_ += out;
    pendingError_ += err;
    handleLines(pendingOutput_, false);
    handleLines(pendingError_, false);
}

void ReportGenerator::handleLines(QByteArray& pending, bool all)
{
    // Without a line feed, lastIndexOf gives -1 and end becomes 0, so the bytes wait for more.
    // "INFO: a" plus a line feed plus "PROG" gives end 8 and leaves "PROG" pending. Cutting at
    // line feeds also never splits a multi-byte UTF-8 character.
    const int end = all ? pending.size() : pending.lastIndexOf('\n') + 1;
    if (end <= 0)
        return;
    // A buffer that ends in a line feed yields an empty last piece, which matches neither prefix
    // below.
    const QList<QByteArray> lines = pending.left(end).split('\n');
    pending.remove(0, end);
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("PROGRESS:"))) {
            bool ok = false;
            // 9 is the length of "PROGRESS:". Text that is no number is ignored and the bar stays
            // where it is.
            const double percent = line.mid(9).trimmed().toDouble(&ok);
            if (ok)
                onProgressUpdate(percent);
        } else if (line.startsWith(QLatin1String("INFO:"))) {
            onInfoUpdate(line.mid(5).trimmed());
        }
    }
}

void ReportGenerator::setStatus(const QString& text)
{
    statusLabel_->setText(text);
    emit statusChanged(text);
}

void ReportGenerator::onProgressUpdate(double percent)
{
    if (failed_ || reports_.isEmpty() || !std::isfinite(percent))
        return;
    // The second of four reports at 50 percent gives (1 + 0.5) / 4 = 0.375, shown as 38. The clamp
    // keeps a child that prints 150 from reaching into the next report's share.
    const double share = (index_ + std::clamp(percent, 0.0, 100.0) / 100.0) / reports_.size();
    progressBar_->setValue(int(std::lround(share * 100.0)));
}

void ReportGenerator::onInfoUpdate(const QString& text)
{
    // A line read after a failure must not replace the error status.
    if (!failed_)
        setStatus(text);
}

void ReportGenerator::onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (sender() && sender() != process_)
        return;
    // Collects what is still unread before the result is judged, because the error texts below
    // quote it. The two calls after it pass true, since the last line may lack its line feed.
    onProcessOutput();
    handleLines(pendingOutput_, true);
    handleLines(pendingError_, true);
    qDebug() << "Process finished with exit code:" << exitCode << "status:" << exitStatus;
    // Tested before the exit code, which has no meaning after a crash. The text here adds the
    // child's standard error to the shorter one that onProcessError sets for the same crash.
    if (exitStatus == QProcess::CrashExit) {
        showError(QStringLiteral("Processo Python falhou inesperadamente.\nDetalhes: %1")
                      .arg(QString::fromUtf8(standardError_)));
        return;
    }
    if (exitCode != 0) {
        // The two outputs are filled in by one arg() call, so a "%1" or "%3" inside the child's
        // own text is not taken for a placeholder.
        showError(QStringLiteral("Erro na geração do relatório:\n%1")
                      .arg(QStringLiteral("Código de saída: %1\n\nSaída de erro:\n%2\n\nSaída padrão:\n%3")
                               .arg(exitCode)
                               .arg(QString::fromUtf8(standardError_), QString::fromUtf8(standardOutput_))));
        return;
    }
    // Deleted later rather than now, because this slot runs inside a signal of that very object.
    process_->deleteLater();
    process_ = nullptr;
    ++index_;
    processNextReport();
}

void ReportGenerator::onProcessError(QProcess::ProcessError error)
{
    if (sender() && sender() != process_)
        return;
    // Every error kind, read and write errors included, ends in showError and so stops the list.
    switch (error) {
    case QProcess::FailedToStart:
        showError(QStringLiteral("Falha ao iniciar processo Python.\nVerifique se o Python está instalado e o "
                                 "caminho está correto: %1")
                      .arg(interpreter_));
        break;
    case QProcess::Crashed: showError(QStringLiteral("Processo Python falhou durante execução.")); break;
    case QProcess::Timedout: showError(QStringLiteral("Processo Python excedeu tempo limite.")); break;
    case QProcess::ReadError: showError(QStringLiteral("Erro de leitura no processo Python.")); break;
    case QProcess::WriteError: showError(QStringLiteral("Erro de escrita no processo Python.")); break;
    default: showError(QStringLiteral("Erro desconhecido no processo Python.")); break;
    }
}

void ReportGenerator::showError(const QString& text)
{
    // Set first: from here on progress and info lines are dropped and processNextReport returns at
    // once. index_ stays at the report that failed.
    failed_ = true;
    errorLabel_->setText(text);
    errorLabel_->show();
    setStatus(QStringLiteral("Erro na geração de relatórios"));
    progressBar_->setValue(0);
    openButton_->setEnabled(false);
    closeButton_->setText(closeText());
    qDebug().noquote() << "ReportGenerator Error:" << text;
}

// ---------------------------------------------------------------- buttons

void ReportGenerator::onOpenReport()
{
    // The file is looked up again at the click, as it may have gone since the list finished. The
    // parent widget is passed on rather than the dialog, which accept() closes next.
    if (!outputPath_.isEmpty() && QFileInfo(outputPath_).isFile())
        openOnDesktop(QFileInfo(outputPath_).absoluteFilePath(), parentWidget());
    accept();
}

// The same button closes the dialog after success, so its result is then Rejected although the
// reports were written.
void ReportGenerator::onCancel()
{
    reject();
}

void ReportGenerator::reject()
{
    stopChild();
    QDialog::reject();
}

void ReportGenerator::stopChild()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    // Killed on purpose: its end is no error to show.
    disconnect(process_, nullptr, this, nullptr);
    process_->kill();
    // The wait lets the killed process end before its QProcess can be destroyed; the time limit
    // keeps the dialog from hanging on it.
    process_->waitForFinished(kKillTimeoutMs);
}
