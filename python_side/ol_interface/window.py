"""tkinter drawing of a wizard session; used only on the wizard host's thread."""

import gc
import tkinter
import traceback
from tkinter import ttk

from . import x11


class TkBackend:
    """Owns the one Tk interpreter of the wizard host thread and its windows."""

    def __init__(self):
        self.root = None
        self.windows = []
        self.owner = 0  # the program's X window that the wizard windows belong to

    def set_owner(self, window_id):
        self.owner = int(window_id or 0)

    def start(self):
        self.root = tkinter.Tk()
        self.root.withdraw()

    def open_window(self, session, options, on_closed):
        from .wizards import ScenarioPickSession
        kind = ScenarioPickWindow if isinstance(session, ScenarioPickSession) else WizardWindow
        window = kind(self.root, session, options, on_closed)
        self.windows.append(window)
        if self.owner and not options.get("frameless"):
            _belong_to(window.top, self.owner)
        return window

    def run(self, poll, interval_ms=50):
        """Runs the Tk event loop; poll() is called every interval and ends the loop
        by returning False."""
        def tick():
            try:
                again = poll()
            except Exception:  # a failing poll must not stop the windows' loop
                traceback.print_exc()
                again = True
            if again:
                self.root.after(interval_ms, tick)
            else:
                self.root.quit()
        self.root.after(0, tick)
        self.root.mainloop()

    def close_all(self):
        for window in list(self.windows):
            window.close()

    def raise_windows(self, wizard_type=None):
        """Brings the open windows of that wizard type (of every type for None) back
        above the program's."""
        for window in self.windows:
            if not window.done and wizard_type in (None, window.wizard_type):
                bring_to_front(window.top)

    def shutdown(self):
        """Destroys every Tk object on this thread: Tcl aborts the process when one is
        freed on another thread, so reference cycles are collected here too."""
        self.close_all()
        self.windows.clear()
        if self.root is not None:
            self.root.destroy()
            self.root = None
        gc.collect()


def bring_to_front(top):
    """Raises the window above every other and gives it the focus. A window manager
    keeps a new window of another client below the focused one (the program's window)
    unless it is raised: a moment of "stay on top" makes it raise the window, which then
    stays an ordinary window above the program's."""
    try:
        top.deiconify()
        top.lift()
        top.attributes("-topmost", True)
        top.update_idletasks()
        top.attributes("-topmost", False)
        top.focus_force()
    except tkinter.TclError:  # destroyed meanwhile
        pass


def _belong_to(top, owner):
    """Makes the window, not yet mapped, a transient of the program's window `owner`,
    whose input it blocks. Every window manager keeps a transient above its owner, also
    when the owner is raised or clicked, and only above it: a window that stays on top
    would also cover other programs. The hint goes on Tk's wrapper before the first map,
    so the manager places and focuses the window as its owner's from the start."""
    try:
        top.withdraw()
        top.update_idletasks()  # makes the wrapper; a withdrawn window stays unmapped
        top.winfo_pointerxy()  # a request with a reply flushes Tk's connection
        x11.set_transient_for(top.winfo_screen(), top.winfo_id(), owner)
    except tkinter.TclError:  # destroyed meanwhile
        pass
    finally:
        try:
            top.deiconify()
        except tkinter.TclError:
            pass


def _front_when_shown(top):
    """Raises the window once the window system shows it: raising it earlier, before it
    is mapped, is lost."""
    def mapped(event):
        if event.widget is top and not getattr(top, "_ol_raised", False):
            top._ol_raised = True
            top.after_idle(bring_to_front, top)
    top.bind("<Map>", mapped, add="+")


def _place(top, options, width, height, resizable):
    x = int(options.get("x_position") or 0)
    y = int(options.get("y_position") or 0)
    top.geometry("%dx%d+%d+%d" % (max(width, 200), max(height, 150), x, y))
    top.resizable(resizable, resizable)
    if options.get("frameless"):
        top.overrideredirect(True)
    elif options.get("remove_min_max"):
        try:
            top.attributes("-type", "dialog")  # X11: no minimise/maximise
        except tkinter.TclError:
            pass


class WizardWindow:
    """A small window with the wizard's pages, Back/Next/Close buttons and the
    "Do not show this again" check box."""

    def __init__(self, root, session, options, on_closed):
        self.session = session
        self.on_closed = on_closed
        self.top = tkinter.Toplevel(root)
        self.top.title(session.wizard.title)
        width = int(options.get("width") or session.wizard.width)
        height = int(options.get("height") or session.wizard.height)
        _place(self.top, options, width, height, bool(options.get("resizable", False)))
        self.top.protocol("WM_DELETE_WINDOW", self.close)

        frame = ttk.Frame(self.top, padding=16)
        frame.pack(fill="both", expand=True)
        self.heading = ttk.Label(frame, font=("TkDefaultFont", 14, "bold"))
        self.heading.pack(anchor="w")
        self.body = ttk.Label(frame, justify="left", anchor="nw",
                              wraplength=max(width - 48, 150))
        self.body.pack(anchor="nw", fill="both", expand=True, pady=(12, 12))
        self.counter = ttk.Label(frame)
        self.counter.pack(anchor="e")

        bottom = ttk.Frame(frame)
        bottom.pack(fill="x", side="bottom")
        self.hide_var = tkinter.BooleanVar(value=session.do_not_show_again)
        self.hide_box = ttk.Checkbutton(bottom, text="Do not show this again",
                                        variable=self.hide_var, command=self._hide_changed)
        self.hide_box.pack(side="left")
        self.close_button = ttk.Button(bottom, text="Close", command=self.close)
        self.close_button.pack(side="right")
        self.next_button = ttk.Button(bottom, text="Next", command=self.next)
        self.next_button.pack(side="right", padx=4)
        self.back_button = ttk.Button(bottom, text="Back", command=self.back)
        self.back_button.pack(side="right")
        self.done = False
        self.wizard_type = session.wizard.wizard_type
        self._show()
        _front_when_shown(self.top)

    def _show(self):
        page = self.session.current
        self.heading.configure(text=page.heading)
        self.body.configure(text=page.text)
        self.counter.configure(text="%d / %d" % (self.session.page + 1, self.session.page_count))
        self.back_button.state(["!disabled"] if self.session.can_go_back() else ["disabled"])
        self.next_button.state(["!disabled"] if self.session.can_go_next() else ["disabled"])

    def _hide_changed(self):
        self.session.set_do_not_show_again(self.hide_var.get())

    def next(self):
        self.session.next()
        self._show()

    def back(self):
        self.session.back()
        self._show()

    def close(self):
        if self.done:
            return
        self.done = True
        self.session.set_do_not_show_again(self.hide_var.get())
        result = self.session.close()
        try:
            self.top.destroy()
            self.hide_var = None  # a Tcl variable must die on the Tk thread
        finally:
            self.on_closed(result)


class ScenarioPickWindow:
    """The batch and super-best-case wizards: a tree, its scenarios to tick, and
    Run / Cancel. Closing the window cancels."""

    def __init__(self, root, session, options, on_closed):
        self.session = session
        self.on_closed = on_closed
        self.done = False
        self.top = tkinter.Toplevel(root)
        self.top.title(session.title)
        _place(self.top, options, int(options.get("width") or 650),
               int(options.get("height") or 520), True)
        self.top.protocol("WM_DELETE_WINDOW", self.close)

        frame = ttk.Frame(self.top, padding=16)
        frame.pack(fill="both", expand=True)
        ttk.Label(frame, text=session.intro, wraplength=560, justify="left").pack(anchor="w")
        row = ttk.Frame(frame)
        row.pack(fill="x", pady=(12, 6))
        ttk.Label(row, text="Decision tree:").pack(side="left")
        self.tree_box = ttk.Combobox(row, state="readonly", values=session.tree_names())
        self.tree_box.pack(side="left", fill="x", expand=True, padx=(8, 0))
        self.tree_box.current(session.tree_index)
        self.tree_box.bind("<<ComboboxSelected>>", self._tree_changed)
        self.list_frame = ttk.Frame(frame)
        self.list_frame.pack(fill="both", expand=True)
        bottom = ttk.Frame(frame)
        bottom.pack(fill="x", side="bottom")
        self.run_button = ttk.Button(bottom, text="Run", command=self.run)
        self.run_button.pack(side="right")
        ttk.Button(bottom, text="Cancel", command=self.close).pack(side="right", padx=4)
        self.vars = {}
        self.wizard_type = session.wizard_type
        self._fill()
        _front_when_shown(self.top)

    def _fill(self):
        for child in self.list_frame.winfo_children():
            child.destroy()
        self.vars = {}
        for scenario in self.session.scenarios():
            var = tkinter.BooleanVar(value=scenario["id"] in self.session.selected)
            self.vars[scenario["id"]] = var
            ttk.Checkbutton(self.list_frame, text=str(scenario.get("name", scenario["id"])),
                            variable=var,
                            command=lambda i=scenario["id"]: self._toggled(i)).pack(anchor="w")
        self._update_run()

    def _tree_changed(self, _event=None):
        self.session.select_tree(self.tree_box.current())
        self._fill()

    def _toggled(self, scenario_id):
        self.session.set_selected(scenario_id, self.vars[scenario_id].get())
        self._update_run()

    def _update_run(self):
        self.run_button.state(["!disabled"] if self.session.can_run() else ["disabled"])

    def _finish(self, result):
        if self.done:
            return
        self.done = True
        try:
            self.top.destroy()
            self.vars = {}  # Tcl variables must die on the Tk thread
        finally:
            self.on_closed(result)

    def run(self):
        if self.session.can_run():
            self._finish(self.session.run())

    def close(self):
        if not self.done:
            self._finish(self.session.close())
