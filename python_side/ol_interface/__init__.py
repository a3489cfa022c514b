"""The Python side of the Orelane desktop program.

The program calls, through its Python bridge:

* ``start_server()`` (asynchronously at start-up) and ``stop_server()`` (when the main
  window closes): start and stop the wizard host, the thread that owns the windows of
  the Python side;
* ``get_wizard_size(wizard_type)``: a dict with "success", "message", "width" and
  "height";
* ``run_wizard(options)`` (through ``sys._oldb_infra.dispatch``): shows the wizard and
  returns, when the user closes it, a dict with "success", "message",
  "window_closed" and "do_not_show_again";
* ``ol_interface.app_wrapper``: ``is_server_ready``, ``get_wizard_names`` and
  ``backend_context``.

Importing the package also installs the dispatcher ``sys._oldb_infra``.
"""

import oldb_infra  # noqa: F401  (installs sys._oldb_infra)

from . import server as _server
from . import wizards as _wizards

__all__ = ["start_server", "stop_server", "get_wizard_size", "run_wizard", "close_wizards"]

_host = _server.WizardHost()

# Wizards that work on a project; they need the project module, pyoldb.
_PROJECT_WIZARDS = ("run_batch", "sbc")


def wizard_host():
    return _host


def set_wizard_host(host):
    """Replaces the wizard host (tests use a host without windows); returns the old one."""
    global _host
    old, _host = _host, host
    return old


def start_server():
    """Starts the wizard host and returns once it takes requests."""
    _host.start()
    _host.wait_ready(10.0)
    return None


def stop_server():
    """Closes every open wizard and stops the host; returns at once when stopped."""
    _host.stop()
    return None


def close_wizards():
    """Closes every open wizard window as if the user had closed it."""
    _host.close_all()
    return None


def get_wizard_size(wizard_type):
    return _wizards.wizard_size(str(wizard_type))


def run_wizard(options):
    if not isinstance(options, dict):
        return {"success": False, "message": "run_wizard expects a dict of options",
                "window_closed": True}
    wizard_type = str(options.get("wizard_type", ""))
    if "project" in options:
        from . import app_wrapper
        app_wrapper.backend_context.project = options["project"]
    wizard = _wizards.WIZARDS.get(wizard_type)
    if wizard is None:
        if wizard_type in _PROJECT_WIZARDS:
            message = ("The wizard '%s' needs the project module pyoldb, "
                       "which is not available." % wizard_type)
        else:
            message = "Unknown wizard type: %s" % wizard_type
        return _wizards.failed_result(message, options)
    return _host.submit(wizard, options).result()
