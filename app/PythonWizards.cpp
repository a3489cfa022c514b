/*
 * Runs the two wizards that live on the Python side, from the request to the answer. launch blocks
 * the application's input, asks Python for the window size, and sends the request with the open
 * project. The answer comes back on a Python thread, where deliverResult reads it and releases the
 * project before it queues the outcome to the GUI thread. The input block is shared state: once
 * set, it is lifted by the failure path of launch, by the error callback, or by reportEnd when the
 * window has closed.
 */
#include "app/PythonWizards.h"

#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "oldb/IProject.h"
#include "oldb/python/PythonEngine.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QMetaObject>

#include <limits>
#include <stdexcept>

namespace py = pybind11;

namespace pythonwizards {

namespace {

constexpr int kDefaultSize = 650;

// Python's own truth, as `bool(value)` gives it.
bool truthOf(const py::handle& value)
{
    // The converting constructor asks the object itself, so 1 or a non-empty list counts as true,
    // and None, 0 or an empty string as false.
    return py::bool_(py::reinterpret_borrow<py::object>(value));
}

// An int, or an object that converts to one through __index__; floats are refused.
oldb::Id idOf(const py::handle& value)
{
    if (py::isinstance<py::float_>(value))
        throw std::runtime_error("a wizard id is a float, not an integer");
    const py::int_ number(py::reinterpret_borrow<py::object>(value));
    const long long id = number.cast<long long>();
    // Tested while the number is still a long long: after the narrowing, an oversized value could
    // pass for a different id. Zero is accepted, -1 is not.
    if (id < 0 || id > static_cast<long long>(std::numeric_limits<oldb::Id>::max()))
        throw std::runtime_error("a wizard id is outside the range of ids");
    return static_cast<oldb::Id>(id);
}

// A plain function, so that its address can be queued to the GUI thread from a Python callback as
// well as called directly.
void liftInputBlock()
{
    MessageBar::instance()->setInputBlocked(false, nullptr);
}

}  // namespace

QString typeName(Kind kind)
{
    return kind == Kind::Batch ? QStringLiteral("run_batch") : QStringLiteral("sbc");
}

// Absent keys keep the defaults of WizardOutcome: an empty dict reads as a failure with
// "Unexpected error" and a window that still counts as open.
WizardOutcome readOutcome(const py::object& result)
{
    WizardOutcome outcome;
    if (!py::isinstance<py::dict>(result)) {
        outcome.message = "Unexpected return type from Python";
        // No window waits behind an answer of the wrong shape: the block must go.
        outcome.windowClosed = true;
        return outcome;
    }
    const auto answer = py::reinterpret_borrow<py::dict>(result);
    if (answer.contains("success"))
        outcome.success = truthOf(answer["success"]);
    if (answer.contains("message")) {
        // Python may send bytes or text. Any other type leaves the default message in place
        // instead of throwing.
        py::object message = answer["message"];
        if (py::isinstance<py::bytes>(message))
            outcome.message = QByteArray::fromStdString(message.cast<std::string>());
        else if (py::isinstance<py::str>(message))
            outcome.message = QByteArray::fromStdString(message.cast<std::string>());  // UTF-8
    }
    if (answer.contains("window_closed"))
        outcome.windowClosed = truthOf(answer["window_closed"]);
    // Ids are read on success only, so a failed answer with unusable ids still delivers its
    // message instead of throwing here.
    if (outcome.success) {
        if (answer.contains("tree_id"))
            outcome.tree = idOf(answer["tree_id"]);
        if (answer.contains("scenario_ids")) {
            py::object ids = answer["scenario_ids"];
            // A tuple such as (4, 7) or another iterable is turned into a list first; a value that
            // cannot be iterated throws.
            if (!py::isinstance<py::list>(ids))
                ids = py::list(ids);
            for (py::handle id : ids)
                outcome.scenarioIds << idOf(id);
        }
    }
    return outcome;
}

bool keepsProject(const WizardOutcome& outcome)
{
    // Both parts must hold: "Reused" together with a closed window still releases the project.
    return !outcome.windowClosed && (outcome.message == "Reused" || outcome.message == "Already Open");
}

void deliverResult(const WizardLaunch& launch, const py::object& result,
                   const std::function<void(QWidget*, const WizardOutcome&)>& finish)
{
    WizardOutcome outcome;
    {
        // The lock covers just the reading. The outcome holds no Python objects, so it can be
        // copied to the other thread without the lock.
        py::gil_scoped_acquire gil;
        outcome = readOutcome(result);
    }
    // Not reached when readOutcome throws; the error callback made in launch then does the
    // release. A project that is already gone locks to null, which the release ignores.
    if (!keepsProject(outcome))
        releasePythonProject(launch.project.lock());
    QPointer<QWidget> launcher = launch.launcher;
    QMetaObject::invokeMethod(
        qApp,
        [launcher, outcome, finish]() {
            if (launcher)
                finish(launcher, outcome);
        },
        Qt::QueuedConnection);
}

void launch(Kind kind, QWidget* launcher, oldb::Id treeId, oldb::Id scenarioId,
            const std::function<std::shared_ptr<oldb::IProject>()>& project,
            const std::function<void(const WizardLaunch&, const py::object&)>& onResult)
{
    const bool batch = kind == Kind::Batch;
    // Looked up before the input is blocked, so that this early return has nothing to undo.
    QWidget* anchor = largestTopLevelWindow();
    if (!anchor) {
        QMessageBox::warning(launcher, QStringLiteral("Warning"), QStringLiteral("No active window found"));
        return;
    }
    MessageBar::instance()->setInputBlocked(true, anchor);

    WizardLaunch context{launcher, anchor, {}};
    // Declared outside the try block so that fail can release it. It stays null until the project
    // has been asked for, and releasing null does nothing.
    std::shared_ptr<oldb::IProject> handedOver;
    const auto fail = [&](const QString& text) {
        // The block is lifted last, after the user has closed the box.
        releasePythonProject(handedOver);
        QMessageBox::critical(launcher, QStringLiteral("Error"), text, QMessageBox::Ok);
        liftInputBlock();
    };
    try {
        // The interpreter has to run before the lock further down can be taken.
        oldb::PythonEngine::ensure_started();
        const std::string type = typeName(kind).toStdString();
        int width = kDefaultSize;
        int height = kDefaultSize;
        run_sync(
            "ol_interface", "get_wizard_size", [&](py::object answer) { readWizardSize(answer, width, height); },
            nullptr, type);
        MessageBar::instance()->keepWizardsAboveBlockedWindow();
        // The corner depends on the size, so it is computed after Python's answer; a size that
        // answer leaves alone stays 650.
        const QPoint corner = placeDialogOnMonitor(anchor, width, height);

        // Held to the end of the try block, because the dict and the casts work on Python objects.
        // Unwinding gives it back before a handler shows its box.
        py::gil_scoped_acquire gil;
        handedOver = project ? project() : nullptr;
        // Must come before the copy for the result callback, or that copy would name no project to
        // release.
        context.project = handedOver;
        py::dict request;
        request["wizard_type"] = type;
        // A null project arrives in Python as None.
        request["project"] = py::cast(handedOver);
        request["current_scenario_id"] = scenarioId;
        request["current_tree_id"] = treeId;
        if (!batch)
            request["browser_console"] = false;
        request["x_position"] = corner.x();
        request["y_position"] = corner.y();
        request["width"] = width;
        request["height"] = height;
        request["frameless"] = false;
        if (batch)
            request["disableOLAI"] = false;
        request["remove_min_max"] = true;

        const WizardLaunch forResult = context;
        PythonSuccess success = [forResult, onResult](py::object result) { onResult(forResult, result); };
        const std::weak_ptr<oldb::IProject> named = handedOver;
        PythonFailure failure = [named](const std::string& text) {
            qDebug().noquote() << "Wizard failed:" << QString::fromStdString(text);
            releasePythonProject(named.lock());
            // This callback runs on a Python thread, so the lifting is queued to the GUI thread.
            // The error text goes to the debug log, not to a box.
            QMetaObject::invokeMethod(qApp, &liftInputBlock, Qt::QueuedConnection);
        };
        run_async("ol_interface", "run_wizard", success, failure, request);
    } catch (py::error_already_set& e) {
        const QString text = QStringLiteral("Python Error:\n%1").arg(QString::fromUtf8(e.what()));
        if (batch)
            qDebug().noquote() << "Wizard Error" << text;
        fail(text);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Application Error:\n%1").arg(QString::fromUtf8(e.what()));
        if (batch)
            qDebug().noquote() << "Wizard Error" << text;
        fail(text);
    } catch (...) {
        qDebug().noquote() << "Wizard Error: Unknow";
        fail(QStringLiteral("Unknow"));
    }
}

std::shared_ptr<oldb::IProject> projectOf(const QSharedPointer<oldbWrapper>& database)
{
    return database ? database->project : nullptr;
}

void reportEnd(QWidget* launcher, const WizardOutcome& outcome)
{
    if (!outcome.success) {
        if (outcome.message.contains("cancelled") || outcome.message.contains("Cancelado"))
            qDebug() << "User cancelled the wizard";
        else if (outcome.message != "Already open")
            QMessageBox::critical(launcher, QStringLiteral("Wizard Error"), QString::fromUtf8(outcome.message),
                                  QMessageBox::Ok);
    }
    // Applies to success and failure alike. While a wizard window is still open the block stays.
    if (outcome.windowClosed)
        liftInputBlock();
}

}  // namespace pythonwizards

void releasePythonProject(const std::shared_ptr<oldb::IProject>& project) noexcept
{
    // Without a running interpreter the lock cannot be taken, and there is no Python side holding
    // anything.
    if (!project || !oldb::PythonEngine::isRunning())
        return;
    try {
        py::gil_scoped_acquire gil;
        try {
            py::object context = py::module_::import("ol_interface.app_wrapper").attr("backend_context");
            py::object held = context.attr("project");
            if (held.is_none())
                return;
            bool same = false;
            {
                // The converted pointer is an owner too, so it lives in its own scope and is gone
                // before the collection. Comparing addresses leaves another project that Python
                // holds by now untouched.
                auto converted = held.cast<std::shared_ptr<oldb::IProject>>();
                same = converted.get() == project.get();
            }
            if (same) {
                context.attr("project") = py::none();
                // The local reference has to go as well, or it would keep the object alive through
                // the collection, which frees what reference cycles still hold.
                held = py::object();
                py::module_::import("gc").attr("collect")();
            }
        } catch (py::error_already_set& e) {
            // Formatted while the lock is held.
            throw std::runtime_error(e.what());
        }
    } catch (const std::exception& e) {
        qWarning() << "Unable to release the Python oldb project:" << e.what();
    } catch (...) {
        qWarning() << "Unable to release the Python oldb project.";
    }
}
