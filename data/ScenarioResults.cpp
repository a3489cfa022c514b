// Results and reports of a scenario: whether a result exists, the confirmation before
// a run replaces it, its deletion, and the report file with the NPV and run time.

#include "data/ScenarioData.h"

#include "common/DesktopFiles.h"
#include "data/DialogConfirmOverwrite.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Answers whether a result is stored, lets the user decline before a save replaces it, deletes it,
// and supplies the figures of its report. hasResult asks the database anew, while the NPV, run
// time and report path are kept in members. reportFile fills these members and clearResultState
// resets them, so reportNpv and reportTime mean something only after reportFile has run. Minus
// infinity marks a figure that could not be read.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// The variant may hold other types than these two numbers; they count as 0 and so leave the NPV
// sum unchanged.
double asDouble(const oldb::Data& value)
{
    if (const auto* i = std::get_if<int32_t>(&value))
        return double(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    return 0.0;
}

}  // namespace

// A database failure counts as no result and is only logged, so callers need no try block of their
// own.
bool ScenarioData::hasResult() const
{
    if (!database_)
        return false;
    try {
        return database_->hasResult(treeId_, scenarioId_);
    } catch (const std::exception& e) {
        qDebug() << "Error to load result path" << e.what();
    } catch (...) {
        qDebug() << "Error to load result path";
    }
    return false;
}

// No stored result gives null silently, while a failed read gives null after a warning to the
// user. Callers therefore stop on null without a message of their own.
std::shared_ptr<oldb::IResult> ScenarioData::getResult()
{
    try {
        if (!hasResult())
            return nullptr;
        return scenarioWrapper_->getResult();
    } catch (const std::exception& e) {
        emit callWarning(QStringLiteral("Failed to Load Results"),
                         QStringLiteral("Unable to load scenario results from database.\n\nError: %1\n\nPlease "
                                        "verify the scenario was executed successfully.")
                             .arg(QString::fromUtf8(e.what())));
    } catch (...) {
        emit callWarning(QStringLiteral("Failed to Load Results"),
                         QStringLiteral("Unable to load scenario results from database.\n\nThe scenario may not "
                                        "have been executed yet or the results may be corrupted.\n\nPlease try "
                                        "running the scenario again."));
    }
    return nullptr;
}

QString ScenarioData::getResultPath() const
{
    return database_ ? database_->makeResultPath(treeId_, scenarioId_) : QString();
}

bool ScenarioData::exportResult()
{
    return database_ && database_->exportResult(getTreeId(), getScenarioId());
}

// Drops what was derived from the result, in memory only; the stored result itself is not touched.
void ScenarioData::clearResultState()
{
    clearResultCache();
    reportNpv_ = kNone;
    reportTime_ = kNone;
    reportFile_.clear();
}

bool ScenarioData::saveScenario()
{
    std::unique_ptr<DialogConfirmOverwrite> dialog(
        new DialogConfirmOverwrite(nullptr, 0, database_, treeId_, scenarioId_, getProjectPath()));
    // The dialog is built first to find out whether anything would be deleted, and is shown only
    // if so.
    if (dialog->hasItemsToDelete()) {
        // Declined: nothing is written, and the edits stay unsaved, kept for a later save.
        if (dialog->exec() != QDialog::Accepted)
            return false;
    } else {
        qDebug() << "Scenario without previous results to delete";
    }
    // Cleared only after the user has accepted, and before the commit, so that no volume or figure
    // of the former result is left beside the new settings.
    clearResultState();
    const bool pushed = commit();
    updatedGeneral(true);
    overwriteChoice_ = false;
    dialog.reset();
    // Not written: the edits stay unsaved, for a later save.
    if (!pushed) {
        // A store the database refused was said already, with its reason.
        if (!scenarioWrapper_ || scenarioWrapper_->lastPushFailure().isEmpty())
            emit callWarning(QStringLiteral("Save Scenario"), QStringLiteral("Unable to save the scenario."));
        return false;
    }
    // What the revalidation stamped in the same millisecond is covered by the save.
    savedTime_ = std::max(QDateTime::currentDateTime(), lastEdit_);
    return true;
}

// Nothing to delete counts as success, so prepareOverwriteRun can call this unconditionally. Each
// path that answers false has sent a warning first, so the caller need not add one.
bool ScenarioData::deleteResults()
{
    if (!hasResult())
        return true;
    const QString title = QStringLiteral("Delete Results");
    try {
        // This test belongs inside the try block, since the queue lookup behind it does not catch
        // its own exceptions.
        if (isQueuedOrRunning()) {
            emit callWarning(title, QStringLiteral("A queued or running scenario cannot be edited."));
            return false;
        }
        if (!database_->eraseResult(treeId_, scenarioId_)) {
            emit callWarning(title, QStringLiteral("Unable to delete scenario results."));
            return false;
        }
    } catch (const std::exception& e) {
        emit callWarning(title, QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        emit callWarning(title, QStringLiteral("unknown error."));
        return false;
    }
    clearResultState();
    overwriteChoice_ = false;
    decreaseStatus(Ready);
    updatedGeneral(true);
    emit updatedStatus(status_);
    return true;
}

// A removed scenario counts as locked. The project queue is asked last, so its lookup is skipped
// when the status already answers.
bool ScenarioData::isQueuedOrRunning() const
{
    return isRemoved() || status_ == Queued || status_ == Running || isQueuedInProject();
}

bool ScenarioData::isQueuedInProject() const
{
    // Finished, failed and cancelled entries stay in the queue but lock nothing.
    if (!database_ || !database_->project)
        return false;
    std::shared_ptr<oldb::IQueue> queue = database_->project->getQueue();
    const int32_t index = queue->find(treeId_, scenarioId_);
    // find gives a negative index when there is no entry. This must be ruled out before the cast
    // below, which would turn -1 into a huge index.
    if (index < 0)
        return false;
    const oldb::QueueOutcome outcome = queue->outcome(size_t(index));
    return outcome == oldb::QueueOutcome::WAITING || outcome == oldb::QueueOutcome::RUNNING;
}

QString ScenarioData::reportPathIn(const QString& folder, const QString& suffix) const
{
    // The report is named after the scenario the way the database names it on disk.
    const QString stem = QString::fromStdString(oldb::safePathComponent(getName().toStdString()));
    return folder + QDir::separator() + stem + suffix;
}

// Does more than return a path: it refreshes the NPV and run time and passes Optimized to
// increaseStatus. The figures are read again on each call that finds a result, while the path is
// searched for only as long as none is known.
QString ScenarioData::reportFile()
{
    if (!hasResult())
        return QString();
    // Reset first, so that a failed read leaves no NPV instead of the one from an earlier result.
    reportNpv_ = kNone;
    std::shared_ptr<oldb::IResult> result = getResult();
    if (!result)
        return QString();
    try {
        oldb::ResultIndicatorKey key;
        key.indicatorType = oldb::ResultIndicatorType::NPV;
        key.resultType = oldb::ResultType::EXPECTED;
        std::shared_ptr<oldb::IColumn> npv = result->readIndicator(key);
        double sum = 0.0;
        const size_t size = npv->getInfo().size;
        for (size_t i = 0; i < size; ++i)
            sum += asDouble(npv->getData(i));
        // Scaled to millions: yearly values of 1,500,000 and 2,500,000 add up to 4,000,000 and
        // give 4.0. The member is assigned after the loop, so an exception halfway leaves no
        // partial sum.
        reportNpv_ = sum / 1000000.0;
    } catch (...) {
        // A result without an NPV indicator shows no NPV.
    }
    try {
        // Has its own try block so that a result without an NPV still shows its run time.
        reportTime_ = result->getInfo().processingTime;
    } catch (...) {
        reportTime_ = kNone;
    }
    increaseStatus(Optimized);
    if (reportFile_.isEmpty()) {
        const QString folder = getResultPath();
        // The order is a preference: the workbook is taken when both files exist.
        for (const QString& suffix : {QStringLiteral(".xlsx"), QStringLiteral("_Report.csv")}) {
            const QFileInfo candidate(reportPathIn(folder, suffix));
            // With an empty folder the candidate would begin with the separator and point at the
            // root of the file system.
            if (!folder.isEmpty() && candidate.isFile()) {
                reportFile_ = candidate.absoluteFilePath();
                break;
            }
        }
    }
    return reportFile_;
}

void ScenarioData::setReportFile(const QString& path)
{
    reportFile_ = path;
}

double ScenarioData::reportNpv() const
{
    return reportNpv_;
}

double ScenarioData::reportTime() const
{
    return reportTime_;
}

QString ScenarioData::reportXlsxPath() const
{
    // Builds the name without checking that the file exists; openReportXlsx does that before it
    // opens anything.
    const QString folder = getResultPath();
    return folder.isEmpty() ? QString() : reportPathIn(folder, QStringLiteral(".xlsx"));
}

void ScenarioData::openReportXlsx()
{
    const QString path = reportXlsxPath();
    if (path.isEmpty())
        return;
    const QFileInfo report(path);
    if (report.exists() && report.isFile())
        openOnDesktop(report.absoluteFilePath(), QApplication::activeWindow());
}
