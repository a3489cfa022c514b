#pragma once
// The batch and super-best-case wizards of the Python side: the request that hands them
// the open project, the reading of their answer, and the release of the project that
// the Python side keeps between requests.

#include "oldb/Types.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace oldb {
class IProject;
}
namespace pybind11 {
class object;
}
class oldbWrapper;

/// What a wizard launch leaves for its callbacks, which run on a Python thread: they may
/// only copy these pointers, never dereference the widgets. The project is only named:
/// a callback that kept it would keep it open after the program let go of it.
struct WizardLaunch {
    QPointer<QWidget> launcher;
    QPointer<QWidget> anchor;
    std::weak_ptr<oldb::IProject> project;
};

/// A wizard's answer as read from Python.
struct WizardOutcome {
    bool success = false;
    QByteArray message = "Unexpected error";
    bool windowClosed = false;
    oldb::Id tree = 0;
    QList<oldb::Id> scenarioIds;
};

namespace pythonwizards {

/// The two project wizards.
enum class Kind { Batch, SuperBestCase };

/// "run_batch" or "sbc".
QString typeName(Kind kind);

/// Reads an answer of run_wizard; the caller holds the interpreter lock. Something other
/// than a dict reads as a failure with no window left open. Throws when a present value
/// cannot be converted (a float tree id, a negative or oversized id).
WizardOutcome readOutcome(const pybind11::object& result);

/// Whether the Python side keeps the project after this answer: only while its window
/// is open and it answered "Reused" or "Already Open".
bool keepsProject(const WizardOutcome& outcome);

/// Reads a result on the Python thread, releases the project unless the wizard keeps
/// it, and hands the outcome to `finish` on the GUI thread, dropped once the launching
/// widget is gone. A result that cannot be read throws, so the bridge reports it to the
/// error callback.
void deliverResult(const WizardLaunch& launch, const pybind11::object& result,
                   const std::function<void(QWidget* launcher, const WizardOutcome&)>& finish);

/// The project a wizard is handed: the one the database holds; null without a database.
std::shared_ptr<oldb::IProject> projectOf(const QSharedPointer<oldbWrapper>& database);

/// The result callback for `launch` that ends in `finish` of the launching widget, a
/// `Launcher`, on the GUI thread; nothing once that widget is gone.
template <class Launcher>
std::function<void(const WizardLaunch&, const pybind11::object&)> finishingOn(
    void (Launcher::*finish)(const WizardOutcome&))
{
    return [finish](const WizardLaunch& launch, const pybind11::object& result) {
        deliverResult(launch, result, [finish](QWidget* launcher, const WizardOutcome& outcome) {
            if (auto* widget = qobject_cast<Launcher*>(launcher))
                (widget->*finish)(outcome);
        });
    };
}

/// Opens a wizard over the largest top-level window with the application's input
/// blocked. `project` is asked for the project to hand over (with the interpreter lock
/// held); `onResult` is called on the Python thread with the launch and the result.
/// Failures before the request is out are shown in a box and unblock the input.
void launch(Kind kind, QWidget* launcher, oldb::Id treeId, oldb::Id scenarioId,
            const std::function<std::shared_ptr<oldb::IProject>()>& project,
            const std::function<void(const WizardLaunch&, const pybind11::object&)>& onResult);

/// The GUI end shared by both wizards, after the success branch: reports a failure
/// (nothing for a cancellation or "Already open") and lifts the input block once no
/// wizard window is open.
void reportEnd(QWidget* launcher, const WizardOutcome& outcome);

}  // namespace pythonwizards

/// Makes the Python side let go of the project when it holds this very project (the
/// attribute "project" of ol_interface.app_wrapper.backend_context). Any thread; never
/// throws.
void releasePythonProject(const std::shared_ptr<oldb::IProject>& project) noexcept;
