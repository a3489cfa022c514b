#pragma once
// The real Python side, with some of its calls replaced by stand-ins that record what
// the shell asks and answer what a test sets.

#include "oldb/python/PythonEngine.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/embed.h>
#pragma pop_macro("slots")

#include <string>

namespace apptest {

inline void pythonExec(const std::string& code)
{
    oldb::PythonEngine::ensure_started();
    pybind11::gil_scoped_acquire gil;
    pybind11::exec(code, pybind11::module_::import("__main__").attr("__dict__"));
}

template <class T>
T pythonEval(const std::string& expression)
{
    oldb::PythonEngine::ensure_started();
    pybind11::gil_scoped_acquire gil;
    return pybind11::eval(expression, pybind11::module_::import("__main__").attr("__dict__")).cast<T>();
}

/// Readiness answers in turn (the last one repeats), the stop call, and the wizard
/// requests, in __main__: polls, ready_answers, stops, stop_raises, wizards.
inline void installShellStandIns()
{
    pythonExec(R"(
import ol_interface, ol_interface.app_wrapper as app_wrapper
polls = 0
ready_answers = [False]
stops = 0
stop_raises = False
wizards = []
def stand_in_is_server_ready():
    global polls
    polls += 1
    answer = ready_answers[min(polls, len(ready_answers)) - 1]
    if isinstance(answer, Exception):
        raise answer
    return answer
def stand_in_stop_server():
    global stops
    stops += 1
    if stop_raises:
        raise RuntimeError("the server would not stop")
def stand_in_get_wizard_size(wizard_type):
    return {"success": True, "message": "", "width": 640, "height": 460}
def stand_in_run_wizard(options):
    wizards.append(options.get("wizard_type"))
    return {"success": True, "message": "", "window_closed": True}
app_wrapper.is_server_ready = stand_in_is_server_ready
ol_interface.stop_server = stand_in_stop_server
ol_interface.get_wizard_size = stand_in_get_wizard_size
ol_interface.run_wizard = stand_in_run_wizard
)");
}

/// Back to a fresh script: no polls, never ready, stopping works.
inline void resetShellStandIns()
{
    pythonExec("polls = 0; ready_answers[:] = [False]; stops = 0; stop_raises = False; wizards.clear()");
}

}  // namespace apptest
