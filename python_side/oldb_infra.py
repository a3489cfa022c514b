"""The dispatcher of asynchronous calls from the desktop program into Python.

Importing this module installs one ``Dispatcher`` as ``sys._oldb_infra`` (once per
interpreter).  The program calls ``sys._oldb_infra.dispatch(module, function, args)``
and gets a ``concurrent.futures.Future``: ``result()`` returns the function's result
or raises its error, and ``add_done_callback(fn)`` calls ``fn(future)`` on a worker
thread of the dispatcher, also when the future was already done: the caller (the
program's GUI thread) never runs a done callback itself.
"""

import concurrent.futures
import importlib
import logging
import sys
import threading

__all__ = ["Dispatcher", "DispatchFuture", "install"]

_LOGGER = logging.getLogger("oldb_infra")


class DispatchFuture(concurrent.futures.Future):
    """A future whose done callbacks always run on the dispatcher's threads."""

    def __init__(self, executor):
        super().__init__()
        self._executor = executor

    def add_done_callback(self, fn):
        with self._condition:
            if not self.done():
                self._done_callbacks.append(fn)
                return
        try:
            self._executor.submit(_invoke_callback, fn, self)
        except RuntimeError:  # the dispatcher is shut down: run it here
            _invoke_callback(fn, self)


def _invoke_callback(fn, future):
    try:
        fn(future)
    except Exception:
        _LOGGER.exception("done callback of %r raised", future)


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
            future = DispatchFuture(self._executor)
            self._executor.submit(_run, future, module, function, args)
            return future

    def shutdown(self, wait=False):
        """Refuses new calls; running calls finish on their own."""
        with self._lock:
            self._closed = True
        self._executor.shutdown(wait=wait)


def _run(future, module, function, args):
    if not future.set_running_or_notify_cancel():
        return
    try:
        result = _call(module, function, args)
    except BaseException as error:
        future.set_exception(error)
    else:
        future.set_result(result)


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
