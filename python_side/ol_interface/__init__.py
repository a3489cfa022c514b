"""The Python side of the Orelane desktop program.

The program calls, through its Python bridge:

* ``start_server()`` (asynchronously at start-up) and ``stop_server()`` (when the main
  window closes): start and stop the wizard host, the thread that owns the windows of
  the Python side;
* ``get_wizard_size(wizard_type)``: a dict with "success", "message", "width" and
  "height";
* ``run_wizard(options)`` (through ``sys._oldb_infra.dispatch``): shows the wizard and
  returns, when the user closes it, a dict with "success", "message",
  "window_closed" and "do_not_show_again" (onboarding wizards) or "tree_id" and
  "scenario_ids" (the project wizards "run_batch" and "sbc");
* ``set_owner_window(window_id)`` before ``run_wizard`` and ``raise_wizards()`` while a
  wizard blocks the program's window: its window stays above the program's, and comes to
  the front when the planner clicks the blocked window;
* ``ol_interface.app_wrapper``: ``is_server_ready``, ``get_wizard_names`` and
  ``backend_context``.

Importing the package also installs the dispatcher ``sys._oldb_infra``.
"""

import oldb_infra  # noqa: F401  (installs sys._oldb_infra)

try:
    # The program hands its open project to the project wizards as the project module's
    # IProject; the type must be registered before the first request arrives.
    import pyoldb  # noqa: F401
except ImportError:  # scripts without the module still get the onboarding wizards
    pass

from . import server as _server
from . import wizards as _wizards

__all__ = ["start_server", "stop_server", "get_wizard_size", "run_wizard", "close_wizards",
           "raise_wizards", "set_owner_window"]

_host = _server.WizardHost()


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


def raise_wizards():
    """Brings every open wizard window to the front and gives it the focus."""
    _host.raise_open(None)
    return None


def set_owner_window(window_id):
    """Names the program's window whose input the wizards opened after this call block
    (an X window id; 0 for none): their windows stay above it."""
    _host.set_owner(window_id)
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
    if wizard_type in _wizards.PROJECT_WIZARDS:
        return _run_project_wizard(wizard_type, options)
    wizard = _wizards.WIZARDS.get(wizard_type)
    if wizard is None:
        return _wizards.failed_result("Unknown wizard type: %s" % wizard_type, options)
    session = _wizards.WizardSession(
        wizard, do_not_show_again=bool(options.get("do_not_show_again", False)))
    return _host.submit(session, options).result()


def _run_project_wizard(wizard_type, options):
    project = options.get("project")
    if project is None:
        return {"success": False, "message": "The wizard needs an open project.",
                "window_closed": True}
    if _host.is_open(wizard_type):
        # The planner asked for it again: it may be hidden behind the program's window.
        _host.raise_open(wizard_type)
        return {"success": False, "message": "Already open", "window_closed": False}
    try:
        session = _wizards.ScenarioPickSession.from_project(
            wizard_type, project, options.get("current_scenario_id", 0),
            options.get("current_tree_id", 0))
    except Exception as error:
        return {"success": False, "window_closed": True,
                "message": "The project cannot be read: %s: %s" % (type(error).__name__, error)}
    if not session.trees:
        return {"success": False, "message": "The project has no decision tree.",
                "window_closed": True}
    return _host.submit(session, options).result()
