"""tkinter drawing of a wizard session; used only on the wizard host's thread."""

import gc
import tkinter
import traceback
from tkinter import ttk


class TkBackend:
    """Owns the one Tk interpreter of the wizard host thread and its windows."""

    def __init__(self):
        self.root = None
        self.windows = []

    def start(self):
        self.root = tkinter.Tk()
        self.root.withdraw()

    def open_window(self, session, options, on_closed):
        window = WizardWindow(self.root, session, options, on_closed)
        self.windows.append(window)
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

    def shutdown(self):
        """Destroys every Tk object on this thread: Tcl aborts the process when one is
        freed on another thread, so reference cycles are collected here too."""
        self.close_all()
        self.windows.clear()
        if self.root is not None:
            self.root.destroy()
            self.root = None
        gc.collect()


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
        x = int(options.get("x_position") or 0)
        y = int(options.get("y_position") or 0)
        self.top.geometry("%dx%d+%d+%d" % (max(width, 200), max(height, 150), x, y))
        resizable = bool(options.get("resizable", False))
        self.top.resizable(resizable, resizable)
        if options.get("frameless"):
            self.top.overrideredirect(True)
        elif options.get("remove_min_max"):
            try:
                self.top.attributes("-type", "dialog")  # X11: no minimise/maximise
            except tkinter.TclError:
                pass
        self.top.protocol("WM_DELETE_WINDOW", self.close)

        frame = ttk.Frame(self.top, padding=16)
        frame.pack(fill="both", expand=True)
        self.heading = ttk.Label(frame, font=("TkDefaultFont", 14, "bold"))
        self.heading.pack(anchor="w")
        self.body = ttk.Label(frame, justify="left", wraplength=max(width - 48, 150))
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
        self._show()
        self.top.lift()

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
