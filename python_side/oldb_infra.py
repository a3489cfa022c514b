"""The dispatcher of asynchronous calls from the desktop program into Python.

Importing this module installs one ``Dispatcher`` as ``sys._oldb_infra`` (once per
interpreter).  The program calls ``sys._oldb_infra.dispatch(module, function, args)``
and gets a ``concurrent.futures.Future``: ``result()`` returns the function's result
or raises its error, and ``add_done_callback(fn)`` calls ``fn(future)`` on the thread
that completes the future (a worker thread of the dispatcher).
"""

import concurrent.futures
import importlib
import sys
import threading

__all__ = ["Dispatcher", "install"]


class Dispatcher:
    """Runs ``module.function(*args)`` on a small pool of worker threads.

    The module is imported and the function looked up on the worker, so a missing
    module or function fails the future instead of the dispatch: the caller on the
    GUI thread never waits for an import.
    """

    def __init__(self, max_workers=8):
        self._executor = concurrent.futures.ThreadPoolExecutor(
            max_workers=max_workers, thread_name_prefix="oldb-dispatch")
        self._lock = threading.Lock()
        self._closed = False

    def dispatch(self, module, function, args=()):
        if not isinstance(module, str) or not module:
            raise TypeError("dispatch: module must be a non-empty str")
        if not isinstance(function, str) or not function:
            raise TypeError("dispatch: function must be a non-empty str")
        args = tuple(args)
        with self._lock:
            if self._closed:
                raise RuntimeError("dispatch: the dispatcher is shut down")
            return self._executor.submit(_call, module, function, args)

    def shutdown(self, wait=False):
        """Refuses new calls; running calls finish on their own."""
        with self._lock:
            self._closed = True
        self._executor.shutdown(wait=wait)


def _call(module, function, args):
    target = getattr(importlib.import_module(module), function)
    return target(*args)


def install():
    """Installs the dispatcher as ``sys._oldb_infra`` unless one is there."""
    dispatcher = getattr(sys, "_oldb_infra", None)
    if dispatcher is None:
        dispatcher = Dispatcher()
        sys._oldb_infra = dispatcher
    return dispatcher


install()
