/*
 * Writes one model to a CSV file on a pool thread and holds the wizard's last button back until
 * that has succeeded. setCsvFullFileName must have run before the page is entered, since
 * initializePage checks the path, takes the wizard's cancel token and hands runExport to the pool
 * through the watcher. runExport turns each outcome into a string, which exportComplete reads when
 * the watcher reports the end. Progress and texts come from the library through the callbacks,
 * which emit signals that update the bar and the label.
 */
#include "wizards/WizardExportRun.h"

#include "common/DesktopFiles.h"
#include "oldb/oldb.h"
#include "wizards/WaitingWizard.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVariant>
#include <QtConcurrent>

// Must differ from the empty string, which means success, and from any error text, since
// exportComplete tells the outcomes apart by comparing strings.
const QString WizardExportRun::kAborted = QStringLiteral("__ABORTED__");

// The callbacks capture nothing and get the page back as a void pointer, so they must cast to the
// very class whose "this" was passed in.
WizardExportRun::WizardExportRun(std::shared_ptr<oldb::IProject> project, unsigned modelId, QWidget* parent)
    : QWizardPage(parent),
      ProgressHelper<QString>(
          this, [](void* owner, double value) { emit static_cast<WizardExportRun*>(owner)->setProgress(value); },
          [](void* owner, const std::string& text) {
              emit static_cast<WizardExportRun*>(owner)->setInfo(QString::fromUtf8(text.c_str()));
          },
          [](void* owner) { return static_cast<WizardExportRun*>(owner)->wizardCancelled(); }, {}, {}),
      project_(std::move(project)),
      modelId_(modelId)
{
    setObjectName(QStringLiteral("WizardExportRun"));
    setWindowTitle(QStringLiteral("Form"));
    resize(643, 300);
    auto* grid = new QGridLayout(this);
    label_ = new QLabel(QStringLiteral("Message"), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setWordWrap(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    grid->addWidget(label_, 1, 0);
    grid->addWidget(progressBar_, 2, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);

    setFinalPage(true);
    // Emitted on the pool thread, these signals are queued to the page's own thread, so the
    // widgets are touched there alone.
    connect(this, &WizardExportRun::setProgress, this, &WizardExportRun::setProgressBar);
    connect(this, &WizardExportRun::setInfo, label_, &QLabel::setText);
}

WizardExportRun::~WizardExportRun()
{
    watcher.waitForFinished();
}

std::string WizardExportRun::libraryPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool WizardExportRun::wizardCancelled() const
{
    // Called on the pool thread: the token is set before the job starts.
    return cancelToken_ && cancelToken_->load();
}

QString WizardExportRun::message() const
{
    return label_->text();
}

int WizardExportRun::progressValue() const
{
    return progressBar_->value();
}

void WizardExportRun::setCsvFullFileName(const QString& path)
{
    csvPath_ = path;
}

void WizardExportRun::setProgressBar(double value)
{
    // The value is a fraction of the whole: 0.5 shows 50, and 0.999 is cut to 99.
    progressBar_->setValue(int(progressBar_->maximum() * value));
}

bool WizardExportRun::isComplete() const
{
    return done_;
}

bool WizardExportRun::validatePage()
{
    return done_;
}

QString WizardExportRun::runExport(std::shared_ptr<oldb::IProject> project, unsigned modelId, const std::string& path,
                                   bool includeTypePrefixes, bool mayWriteInPlace, oldb::ProgressCallbacks* callbacks)
{
    // No exception leaves the job, so exportComplete can call result() without one being thrown
    // again there.
    try {
        oldb::ModelCsvExportSettings settings(includeTypePrefixes);
        settings.mayWriteInPlace = mayWriteInPlace;
        oldb::exportModelToCsv(project, modelId, path, settings, callbacks);
        return QString();
    } catch (const oldb::IException& e) {
        // Stopped while writing in place, the library's message says what became of the file.
        if (e.code() == 9 && !e.writtenInPlace())
            return kAborted;
        return QString::fromUtf8(e.message().c_str());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

void WizardExportRun::initializePage()
{
    // A page entered again after a success must hold Finish back until the new export succeeds.
    done_ = false;
    progressBar_->setValue(0);
    emit completeChanged();

    bool valid = project_ && !csvPath_.isEmpty() && modelId_ != 0;
    if (valid) {
        try {
            valid = project_->hasModel(modelId_);
        } catch (...) {
            valid = false;
        }
    }
    if (!valid) {
        label_->setText(tr("Unable to export: project, model, or destination is invalid."));
        return;
    }

    // Fields are read here because the job must not touch widgets from its thread.
    const bool includeTypePrefixes = field(QStringLiteral("saveHint")).toBool();
    const bool mayWriteInPlace = field(QStringLiteral("mayWriteInPlace")).toBool();

    // A page entered again waits for its earlier job before it starts another.
    watcher.waitForFinished();
    // The old token may go only now: the earlier job read it without a lock.
    cancelToken_.reset();
    if (auto* waiting = qobject_cast<WaitingWizard*>(wizard())) {
        cancelToken_ = waiting->cancelToken();
        waiting->setCancelCallback([this] { WaitingWizard::waitForJob(watcher); });
    }
    // Without this, a second entry would run exportComplete twice for one job. The connection is
    // made before setFuture, so a quick end is not missed.
    disconnect(&watcher, nullptr, this, nullptr);
    connect(&watcher, &QFutureWatcherBase::finished, this, &WizardExportRun::exportComplete);

    label_->setText(tr("Preparing model CSV"));
    // The job gets copies, and its share of the project keeps that alive. Only the callbacks still
    // point into this page.
    std::shared_ptr<oldb::IProject> project = project_;
    const unsigned modelId = modelId_;
    const std::string path = libraryPath(csvPath_);
    oldb::ProgressCallbacks* record = &callbacks;
    watcher.setFuture(QtConcurrent::run([project, modelId, path, includeTypePrefixes, mayWriteInPlace, record] {
        return runExport(project, modelId, path, includeTypePrefixes, mayWriteInPlace, record);
    }));
}

void WizardExportRun::exportComplete()
{
    // A future cancelled before it ran has no result to read and counts as aborted.
    const QString result = watcher.future().resultCount() > 0 ? watcher.result() : kAborted;
    // A cancel is said only where it cost the file: written in place, it is now empty.
    if (result == kAborted || (wizardCancelled() && result.isEmpty()))
        return;
    // After a failure done_ stays false, so Finish remains disabled.
    if (!result.isEmpty()) {
        label_->setText(tr("Export failed."));
        QMessageBox box(QMessageBox::Critical, tr("Error exporting CSV"), result, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("exportError"));
        box.exec();
    } else {
        done_ = true;
        label_->setText(tr("Done."));
        progressBar_->setValue(progressBar_->maximum());
        openOnDesktop(QFileInfo(csvPath_).absolutePath(), this);
    }
    emit completeChanged();
}
