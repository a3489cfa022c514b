/*
 * Creates the new project on a pool thread while the page shows progress. initializePage() checks
 * the inputs and the target path, then starts runImport() on its own copies; the job reports back
 * through callbacks that emit signals of this page. The outcome is taken once, either by
 * importingComplete() from the event loop or by awaitImport() when no loop runs, and importing_
 * decides which of them gets it. The cancel object is shared with the wizard and is replaced only
 * after the previous job has ended.
 */
#include "wizards/WizardImportingData.h"

#include "oldb/oldb.h"
#include "wizards/WaitingWizard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

/// A name beside the target that no user file has: hidden, unique per run.
QString temporaryPathFor(const QFileInfo& target)
{
    // The same folder keeps the later rename within one file system. For "pit.h5", process 4242
    // and random value 0xbeef the name is ".pit.import-4242-0000beef.h5".
    return target.absoluteDir().filePath(QStringLiteral(".%1.import-%2-%3.h5")
                                             .arg(target.completeBaseName())
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
}

/// The temporary project and whatever the library keeps beside it.
void removeTemporary(const std::string& path)
{
    for (const char* suffix : {"", ".journal", ".lock"}) {
        const std::string file = path + suffix;
        // A file that is not there is no failure, since the side files need not exist. errno is
        // saved first because the logging calls may change it.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            const int error = errno;
            qWarning() << "Could not remove" << QString::fromUtf8(file.c_str()) << std::strerror(error);
        }
    }
}

// Compares the absolute paths as text and does not resolve links. An empty path matches nothing,
// so an unset replaceable_ or importedPath_ gives no permission to overwrite.
bool sameFile(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

// The callbacks are plain functions without captures, so the page travels as the void* owner and
// is cast back in each. They run on the job's thread and therefore only emit signals or read the
// cancel state; they touch no widget.
WizardImportingData::WizardImportingData(QWidget* parent)
    : QWizardPage(parent),
      ProgressHelper<ImportOutcome>(
          this, [](void* owner, double value) { emit static_cast<WizardImportingData*>(owner)->setProgress(value); },
          [](void* owner, const std::string& text) {
              emit static_cast<WizardImportingData*>(owner)->setInfo(QString::fromUtf8(text.c_str()));
          },
          [](void* owner) { return static_cast<WizardImportingData*>(owner)->wizardCancelled(); }, {}, {})
{
    setObjectName(QStringLiteral("WizardImportingData"));
    auto* layout = new QVBoxLayout(this);
    statusLabel_ = new QLabel(tr("Please wait"), this);
    statusLabel_->setObjectName(QStringLiteral("statusLabel"));
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    layout->addWidget(progressBar_);
    layout->addStretch(1);

    // Emitted from the pool thread, these signals are queued to the page's thread, where the
    // widgets may be changed.
    connect(this, &WizardImportingData::setProgress, this, &WizardImportingData::setProgressBar);
    connect(this, &WizardImportingData::setInfo, this, &WizardImportingData::setInfoLabel);
    // Connected once: the page may be entered several times.
    connect(&watcher, &QFutureWatcherBase::finished, progressBar_, &QProgressBar::reset);
    connect(&watcher, &QFutureWatcherBase::finished, this, &WizardImportingData::importingComplete);
}

WizardImportingData::~WizardImportingData()
{
    // Waiting in the body matters: members such as cancel_, which the job reads through its
    // callback, are destroyed only after it.
    watcher.waitForFinished();
}

// Also called from the pool thread, so cancel_ must not be reassigned while a job runs. Without a
// cancel object the answer is false.
bool WizardImportingData::wizardCancelled() const
{
    return cancel_ && cancel_->isSet();
}

void WizardImportingData::setReplaceableProject(const QString& path)
{
    replaceable_ = path;
}

void WizardImportingData::setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> variables)
{
    variables_ = std::move(variables);
}

void WizardImportingData::setModelInfo(std::shared_ptr<oldb::IGrid> grid)
{
    grid_ = std::move(grid);
}

void WizardImportingData::setProgressBar(double value)
{
    // The value is a fraction of the whole: 0.256 of 100 is 25.6 and shows as 25.
    progressBar_->setValue(int(progressBar_->maximum() * value));
}

void WizardImportingData::setInfoLabel(const QString& text)
{
    statusLabel_->setText(text + QStringLiteral(".."));
}

bool WizardImportingData::isComplete() const
{
    return complete_;
}

// Runs on each entry by Next. The page starts incomplete, and the early returns below leave it so
// without starting a job.
void WizardImportingData::initializePage()
{
    complete_ = false;
    emit completeChanged();

    if (variables_.empty() || !grid_) {
        statusLabel_->setText(tr("Error: unable to parse the CSV file."));
        return;
    }
    QWizard* w = wizard();
    const QString modelName = w ? w->field(QStringLiteral("modelName")).toString() : QString();
    const QString folder = w ? w->field(QStringLiteral("projectFolder")).toString() : QString();
    const QString name = w ? w->field(QStringLiteral("projectName")).toString() : QString();
    projectPath_ = QFileInfo(folder + QDir::separator() + name + QStringLiteral(".h5")).absoluteFilePath();

    // The project this wizard made before (the planner went back to change the grid,
    // say) is its own to make again.
    const bool mayReplace = sameFile(projectPath_, replaceable_) || sameFile(projectPath_, importedPath_);
    // Checked before the work starts, to spare the user a long import that could not be placed;
    // runImport() looks again at the end.
    if (QFileInfo::exists(projectPath_) && !mayReplace) {
        statusLabel_->setText(tr("Error: can't overwrite project file"));
        return;
    }

    statusLabel_->setText(tr("Please wait"));
    progressBar_->setValue(0);
    // A previous job may still be reading cancel_, so it has to end before the pointer is
    // replaced.
    watcher.waitForFinished();
    cancel_.reset();
    // In any other wizard cancel_ stays null, and the job then runs without a way to be cancelled
    // from here.
    if (auto* waiting = qobject_cast<WaitingWizard*>(w)) {
        cancel_ = waiting->jobCancel();
        waiting->setCancelCallback([this] { WaitingWizard::waitForJob(watcher); });
    }

    // The job gets its own path, list and pointers, so the setters can change the members
    // meanwhile. The fields and the grid behind the pointers are still shared. The callback record
    // is a bare pointer into this page, valid because the destructor waits.
    const QString path = projectPath_;
    const auto variables = variables_;
    const auto grid = grid_;
    const auto cancel = cancel_;
    oldb::ProgressCallbacks* record = &callbacks;
    // Set before the future is handed over, so that the flag is true whenever the job's end is
    // delivered.
    importing_ = true;
    watcher.setFuture(QtConcurrent::run([path, modelName, variables, grid, mayReplace, record, cancel] {
        return runImport(path, modelName, variables, grid, mayReplace, record, cancel);
    }));
}

ImportOutcome WizardImportingData::runImport(const QString& projectPath, const QString& modelName,
                                             const std::vector<std::shared_ptr<oldb::IVariable>>& variables,
                                             const std::shared_ptr<oldb::IGrid>& grid, bool mayReplace,
                                             oldb::ProgressCallbacks* callbacks,
                                             const std::shared_ptr<JobCancel>& cancel)
{
    // Starts as a failure; ok is set only after the last library step. A null project, a missing
    // model, an empty field list or a missing axis falls through with ok false and no error text.
    ImportOutcome out;
    const QFileInfo target(projectPath);
    // The library and the final rename name the files by the same bytes.
    const std::string temporary = temporaryPathFor(target).toUtf8().toStdString();
    const std::string targetPath = target.absoluteFilePath().toUtf8().toStdString();
    const auto aborted = [callbacks] { return callbacks && callbacks->aborted && callbacks->aborted(callbacks->context); };
    try {
        std::shared_ptr<oldb::IProject> project =
            oldb::createProject(temporary, modelName.toUtf8().toStdString(), callbacks);
        if (project) {
            const oldb::Id modelId = oldb::createModel(project, modelName.toUtf8().toStdString(), grid, callbacks);
            // A project without the model it was just given holds nothing to set up.
            if (project->hasModel(modelId) && !variables.empty()) {
                oldb::Vector3v coordinates;
                // Picks the axes out by type; they also stay in the full list passed to
                // createVariables(). If two fields had the same axis type, the later one would
                // win.
                for (const auto& variable : variables) {
                    const oldb::VariableType type = variable->getInfo().type;
                    if (type == oldb::VariableType::X)
                        coordinates.x = variable;
                    else if (type == oldb::VariableType::Y)
                        coordinates.y = variable;
                    else if (type == oldb::VariableType::Z)
                        coordinates.z = variable;
                }
                if (coordinates.x && coordinates.y && coordinates.z) {
                    oldb::createVariables(project, modelId, coordinates, variables, callbacks);
                    oldb::updateProject(project);
                    // Folded now rather than at close, so that a full disk is reported;
                    // the whole file is written here, and a cancel stops it too.
                    oldb::compactProject(project, callbacks);
                    out.ok = true;
                }
            }
        }
        // Lets go of the project before its file is moved. When an exception is thrown, leaving
        // the try block does the same before the file is removed.
        project.reset();
    } catch (const oldb::IException& e) {
        out.ok = false;
        // Code 9 is taken as a cancel and carries no text, so no message box follows; other codes
        // become an error with the library's message.
        if (e.code() == 9)
            out.cancelled = true;
        else
            out.error = QString::fromUtf8(e.message().c_str());
    } catch (const std::exception& e) {
        out.ok = false;
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.ok = false;
        out.error = QStringLiteral("unknown error.");
    }
    // A file may have appeared at the target during the import, and rename() would replace it
    // without asking.
    if (out.ok && target.exists() && !mayReplace) {
        out.ok = false;
        out.error = QStringLiteral("Error: can't overwrite project file");
    }
    if (out.ok) {
        if (callbacks && callbacks->info)
            callbacks->info(callbacks->context, "Putting the new project in place");
        int error = 0;
        const auto place = [&] {
            if (::rename(temporary.c_str(), targetPath.c_str()) != 0)
                error = errno;
        };
        // Until the new project has taken the path, a cancel keeps whatever was there.
        bool placed = false;
        // With a cancel object, the check and the rename happen under one lock, so a cancel cannot
        // slip in between. Without one, the abort callback is asked just before the move.
        if (cancel)
            placed = cancel->unlessCancelled(place);
        else if (!aborted()) {
            place();
            placed = true;
        }
        // Two separate results: placed tells whether the move was tried, error whether it failed.
        // A cancel gives false and 0; a refused rename gives true and its errno.
        if (!placed) {
            out.ok = false;
            out.cancelled = true;
        } else if (error != 0) {
            out.ok = false;
            out.error = QStringLiteral("Could not move the new project to %1: %2")
                            .arg(QDir::toNativeSeparators(target.absoluteFilePath()),
                                 QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    // No branch above returns early, so failures of the build and of the move both end here. After
    // a successful move the temporary name no longer exists.
    if (!out.ok)
        removeTemporary(temporary);
    return out;
}

void WizardImportingData::awaitImport()
{
    watcher.waitForFinished();
    if (!importing_)
        return;
    // Cleared so that importingComplete(), should its signal still arrive, returns at once and
    // does not take the outcome twice.
    importing_ = false;
    // A future without a result has nothing to read; the default outcome counts as a failure.
    const ImportOutcome outcome = watcher.future().resultCount() > 0 ? watcher.result() : ImportOutcome{};
    if (!outcome.ok)
        return;
    // The user's agreement is used up; from now on importedPath_ is what lets a later entry
    // replace this file.
    replaceable_.clear();
    importedPath_ = projectPath_;
    complete_ = true;
}

void WizardImportingData::importingComplete()
{
    // Taken already by awaitImport().
    if (!importing_)
        return;
    // Progress and status texts queued before the end are shown before the outcome.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    importing_ = false;
    const ImportOutcome outcome = watcher.future().resultCount() > 0 ? watcher.result() : ImportOutcome{};
    // The message box below runs its own event loop, in which the wizard may be deleted; the
    // pointer is then null.
    QPointer<QWizard> w(wizard());
    if (outcome.ok) {
        statusLabel_->setText(tr("Done."));
        // The file is this wizard's now: entering again must not replace it.
        replaceable_.clear();
        importedPath_ = projectPath_;
        complete_ = true;
        emit completeChanged();
        // Moves on only from this page, so that an import ending while another page is shown does
        // not turn that one.
        if (w && w->currentPage() == this)
            w->next();
        return;
    }
    complete_ = false;
    emit completeChanged();
    if (wizardCancelled() || outcome.cancelled)
        return;  // the wizard is closing already
    if (!outcome.error.isEmpty()) {
        qWarning() << "Error importing the block model:" << outcome.error;
        statusLabel_->setText(outcome.error);
        QMessageBox box(QMessageBox::Warning, tr("Import Failed"), outcome.error, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("importFailedBox"));
        box.exec();
    }
    // Closing ends the wizard as a rejection, so that WizardImportCsv::done() can take away the
    // folders made for this run.
    if (w)
        w->close();
}
