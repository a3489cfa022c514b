"""What the desktop program reads of the Python side besides the calls of the package:
the host's readiness, the wizard names, and the project handed over to wizards."""

import threading

import ol_interface
from . import wizards as _wizards

__all__ = ["is_server_ready", "get_wizard_names", "backend_context", "BackendContext"]


class BackendContext:
    """Holds the project the program handed over with the last wizard request
    ("project"), or None; the program sets it to None when the project closes."""

    def __init__(self):
        self._lock = threading.Lock()
        self._project = None

    @property
    def project(self):
        with self._lock:
            return self._project

    @project.setter
    def project(self, value):
        with self._lock:
            self._project = value


backend_context = BackendContext()


def is_server_ready():
    return bool(ol_interface.wizard_host().is_ready())


def get_wizard_names():
    return _wizards.wizard_names()
