#pragma once
// Reaches the Python side's scenario-pick window (the batch and super-best-case wizards)
// from a test. Tk lives on the wizard host's thread: every touch of a widget is handed
// to that thread with after(). Run `kPickWindowDriver` once with pythonExec, then call
// pick_window_shown() and on_wizard_thread(action).

namespace apptest {

inline const char* const kPickWindowDriver = R"(
import gc, threading
import ol_interface.window as _olw
driven = []
def pick_window():
    # A window still being built on the wizard host's thread has no ticks yet.
    found = [o for o in gc.get_objects()
             if isinstance(o, _olw.ScenarioPickWindow) and not o.done and getattr(o, "vars", None)]
    return found[0] if found else None
def pick_window_shown():
    w = pick_window()
    return w is not None and bool(w.top.winfo_viewable())
def on_wizard_thread(action):
    w = pick_window()
    done = threading.Event()
    def work():
        try:
            driven.append(action(w))
        finally:
            done.set()
    w.top.after(0, work)
    done.wait(10)
def tick_all(w):
    for box in w.list_frame.winfo_children():
        if not box.instate(["selected"]):
            box.invoke()
    return sorted(w.session.selected)
def tick_only(name):
    def tick(w):
        for box in w.list_frame.winfo_children():
            if box.instate(["selected"]) != (box.cget("text") == name):
                box.invoke()
        return sorted(w.session.selected)
    return tick
def press_run(w):
    w.run_button.invoke()
    return "run"
def press_cancel(w):
    w.close()
    return "cancel"
)";

}  // namespace apptest
