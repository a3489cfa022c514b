"""The wizard host: one thread that owns the wizard windows.

A window toolkit must be used from one thread, while the program calls
``run_wizard`` on any dispatcher thread. The host thread takes requests from a
queue, opens each wizard in a window of its own, and completes the request's future
with the wizard's result when the user closes it. ``stop`` closes every open window
(their requests complete with "window_closed" True) and ends the thread.
"""

import collections
import concurrent.futures
import gc
import queue
import threading

from . import wizards

_STOP = object()


class _Raise:
    """A request to bring the open windows of one wizard type (every type for None) to
    the front."""

    def __init__(self, wizard_type):
        self.wizard_type = wizard_type


class _Owner:
    """The program's window that the windows opened from now on belong to."""

    def __init__(self, window_id):
        self.window_id = window_id


def _type_of(session):
    wizard = getattr(session, "wizard", None)
    return wizard.wizard_type if wizard is not None else getattr(session, "wizard_type", None)


def _default_backend():
    from .window import TkBackend
    return TkBackend()


class WizardHost:
    def __init__(self, backend_factory=_default_backend):
        self._backend_factory = backend_factory
        self._requests = queue.Queue()
        self._lock = threading.Lock()
        self._thread = None
        self._ready = threading.Event()
        self._open = collections.OrderedDict()  # id -> (session, future)
        self._next_id = 0
        self.ui_error = None

    # Program side (any thread).
    def start(self):
        with self._lock:
            if self._thread is not None and self._thread.is_alive():
                return
            self._ready.clear()
            self._thread = threading.Thread(target=self._run, name="ol-wizard-host",
                                            daemon=True)
            self._thread.start()

    def is_ready(self):
        with self._lock:
            alive = self._thread is not None and self._thread.is_alive()
        return alive and self._ready.is_set()

    def wait_ready(self, timeout=None):
        return self._ready.wait(timeout)

    def stop(self, timeout=5.0):
        with self._lock:
            thread = self._thread
            self._thread = None
        if thread is None:
            return
        self._requests.put(_STOP)
        thread.join(timeout)

    def submit(self, session, options):
        """Queues a wizard session; the returned future completes with its result."""
        self.start()
        future = concurrent.futures.Future()
        self._requests.put((session, dict(options), future))
        return future

    def is_open(self, wizard_type):
        """True while a window of that wizard type is open or waiting to open."""
        with self._lock:
            return any(_type_of(s) == wizard_type for s, _f in self._open.values())

    def close_all(self):
        """Closes every open wizard window (as if the user had closed it)."""
        self._requests.put("close_all")

    def raise_open(self, wizard_type=None):
        """Brings the open windows of that wizard type (of every type for None) above
        the program's window."""
        self._requests.put(_Raise(wizard_type))

    def set_owner(self, window_id):
        """Names the program's window (an X window id, 0 for none) that the windows
        opened after this call stay above; taken in turn with the wizard requests."""
        self._requests.put(_Owner(int(window_id or 0)))

    def open_count(self):
        with self._lock:
            return len(self._open)

    # Host thread.
    def _run(self):
        backend = None
        try:
            backend = self._backend_factory()
            backend.start()
        except Exception as error:  # no display, no toolkit
            self.ui_error = "%s: %s" % (type(error).__name__, error)
            backend = None
        self._ready.set()
        if backend is None:
            self._serve_without_windows()
            return
        try:
            backend.run(lambda: self._poll(backend))
        finally:
            self._finish_all()
            try:
                backend.shutdown()
            except Exception:
                pass
            backend = None
            gc.collect()  # toolkit objects must be freed on this thread

    def _serve_without_windows(self):
        message = "The wizard cannot open a window (%s)." % self.ui_error
        while True:
            item = self._requests.get()
            if item is _STOP:
                return
            if item == "close_all" or isinstance(item, (_Raise, _Owner)):
                continue
            session, options, future = item
            result = wizards.failed_result(message, options)
            if not isinstance(session, wizards.WizardSession):
                result.pop("do_not_show_again", None)
            future.set_result(result)

    def _poll(self, backend):
        while True:
            try:
                item = self._requests.get_nowait()
            except queue.Empty:
                return True
            if item is _STOP:
                backend.close_all()
                return False
            if item == "close_all":
                backend.close_all()
                continue
            if isinstance(item, _Raise):
                raise_windows = getattr(backend, "raise_windows", None)
                if raise_windows is not None:
                    raise_windows(item.wizard_type)
                continue
            if isinstance(item, _Owner):
                set_owner = getattr(backend, "set_owner", None)
                if set_owner is not None:
                    set_owner(item.window_id)
                continue
            self._open_one(backend, *item)

    def _open_one(self, backend, session, options, future):
        with self._lock:
            key = self._next_id
            self._next_id += 1
            self._open[key] = (session, future)

        def closed(result, key=key):
            with self._lock:
                entry = self._open.pop(key, None)
            if entry is not None and not entry[1].done():
                entry[1].set_result(result)

        try:
            backend.open_window(session, options, closed)
        except Exception as error:
            with self._lock:
                self._open.pop(key, None)
            result = wizards.failed_result(
                "The wizard cannot open a window (%s: %s)." % (type(error).__name__, error),
                options)
            if not isinstance(session, wizards.WizardSession):
                result.pop("do_not_show_again", None)
            future.set_result(result)

    def _finish_all(self):
        with self._lock:
            entries = list(self._open.values())
            self._open.clear()
        for session, future in entries:
            if not future.done():
                future.set_result(session.close())
