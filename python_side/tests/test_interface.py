"""The package's calls with a stand-in window backend (no display needed)."""

import queue
import sys
import threading
import unittest

import ol_interface
from ol_interface import app_wrapper, server
from projects import WizardProject


class StandInBackend:
    """Stand-in for the tkinter backend: windows are recorded, and the test closes
    them through ``actions`` (a queue of callables run on the host thread)."""

    def __init__(self, fail_start=False):
        self.fail_start = fail_start
        self.windows = []
        self.actions = queue.Queue()
        self.opened = threading.Event()
        self.raised = queue.Queue()
        self.owner = 0
        self.owners = []  # the owner each window opened with

    def set_owner(self, window_id):
        self.owner = window_id

    def start(self):
        if self.fail_start:
            raise RuntimeError("no display name and no $DISPLAY environment variable")

    def open_window(self, session, options, on_closed):
        self.windows.append((session, options, on_closed))
        self.owners.append(self.owner)
        self.opened.set()

    def run(self, poll):
        while poll():
            try:
                self.actions.get(timeout=0.01)()
            except queue.Empty:
                pass

    def raise_windows(self, wizard_type):
        self.raised.put(wizard_type)

    def close_all(self):
        for session, _options, on_closed in list(self.windows):
            if not session.closed:
                on_closed(session.close())

    def shutdown(self):
        pass


class InterfaceTest(unittest.TestCase):
    def use_backend(self, backend):
        host = server.WizardHost(lambda: backend)
        old = ol_interface.set_wizard_host(host)
        self.addCleanup(ol_interface.set_wizard_host, old)
        self.addCleanup(host.stop)
        return host

    def options(self, wizard_type="onboarding_destinations", hide=False):
        return {"wizard_type": wizard_type, "browser_console": False, "x_position": 10,
                "y_position": 20, "width": 640, "height": 460, "frameless": False,
                "remove_min_max": True, "do_not_show_again": hide, "resizable": False}

    def run_async(self, options):
        return sys._oldb_infra.dispatch("ol_interface", "run_wizard", (options,))

    def test_server_start_stop_and_readiness(self):
        self.use_backend(StandInBackend())
        self.assertFalse(app_wrapper.is_server_ready())
        self.assertIsNone(ol_interface.start_server())
        self.assertIs(app_wrapper.is_server_ready(), True)
        ol_interface.start_server()  # a second start keeps the one host
        self.assertIsNone(ol_interface.stop_server())
        self.assertFalse(app_wrapper.is_server_ready())

    def test_wizard_names_are_a_list_of_str(self):
        names = app_wrapper.get_wizard_names()
        self.assertIsInstance(names, list)
        self.assertIn("onboarding_economics", names)

    def test_wizard_result_reports_the_users_choice_when_closed(self):
        backend = StandInBackend()
        self.use_backend(backend)
        future = self.run_async(self.options(hide=False))
        self.assertTrue(backend.opened.wait(5))
        session, options, on_closed = backend.windows[0]
        self.assertEqual(options["x_position"], 10)
        self.assertFalse(future.done())

        def user_ticks_box_and_closes():
            session.set_do_not_show_again(True)
            on_closed(session.close())
        backend.actions.put(user_ticks_box_and_closes)
        self.assertEqual(future.result(timeout=5),
                         {"success": True, "message": "", "window_closed": True,
                          "do_not_show_again": True})

    def test_stopping_the_server_closes_open_wizards(self):
        backend = StandInBackend()
        self.use_backend(backend)
        future = self.run_async(self.options(hide=True))
        self.assertTrue(backend.opened.wait(5))
        ol_interface.stop_server()
        result = future.result(timeout=5)
        self.assertTrue(result["window_closed"])
        self.assertTrue(result["do_not_show_again"])

    def test_close_wizards_closes_every_window(self):
        backend = StandInBackend()
        self.use_backend(backend)
        futures = [self.run_async(self.options(t)) for t in ("onboarding_sum", "onboarding_average")]
        for future in futures:
            pass
        deadline = threading.Event()
        while len(backend.windows) < 2 and not deadline.wait(0.01):
            pass
        ol_interface.close_wizards()
        for future in futures:
            self.assertTrue(future.result(timeout=5)["window_closed"])

    def test_without_a_display_the_wizard_answers_closed_with_a_message(self):
        self.use_backend(StandInBackend(fail_start=True))
        result = self.run_async(self.options(hide=True)).result(timeout=5)
        self.assertFalse(result["success"])
        self.assertTrue(result["window_closed"])
        self.assertTrue(result["do_not_show_again"])
        self.assertIn("DISPLAY", result["message"])

    def test_unknown_and_projectless_wizards_answer_at_once(self):
        self.use_backend(StandInBackend())
        for wizard_type, text in [("nope", "Unknown wizard type"),
                                  ("run_batch", "needs an open project")]:
            with self.subTest(wizard_type=wizard_type):
                result = ol_interface.run_wizard(self.options(wizard_type))
                self.assertFalse(result["success"])
                self.assertTrue(result["window_closed"])
                self.assertIn(text, result["message"])
        self.assertFalse(ol_interface.run_wizard([1, 2])["success"])

    def test_a_handed_over_project_is_kept_in_the_backend_context(self):
        self.use_backend(StandInBackend())
        self.addCleanup(setattr, app_wrapper.backend_context, "project", None)
        project = object()  # an object that is no project: it has no wizard-data readers
        options = dict(self.options("sbc"), project=project)
        result = ol_interface.run_wizard(options)
        self.assertIs(app_wrapper.backend_context.project, project)
        self.assertFalse(result["success"])
        self.assertIn("cannot be read", result["message"])
        app_wrapper.backend_context.project = None
        self.assertIsNone(app_wrapper.backend_context.project)

    def test_size_of_a_wizard(self):
        self.assertEqual(ol_interface.get_wizard_size("onboarding_welcome")["width"], 1200)
        self.assertFalse(ol_interface.get_wizard_size("x")["success"])


if __name__ == "__main__":
    unittest.main()


class ProjectWizardTest(unittest.TestCase):
    def setUp(self):
        self.backend = StandInBackend()
        host = server.WizardHost(lambda: self.backend)
        old = ol_interface.set_wizard_host(host)
        self.addCleanup(ol_interface.set_wizard_host, old)
        self.addCleanup(host.stop)
        self.real = WizardProject()
        self.addCleanup(self.real.close)
        self.addCleanup(setattr, app_wrapper.backend_context, "project", None)
        self.project = self.real.project

    def request(self, wizard_type, scenario, tree):
        return {"wizard_type": wizard_type, "project": self.project,
                "current_scenario_id": scenario, "current_tree_id": tree,
                "x_position": 0, "y_position": 0, "width": 650, "height": 650,
                "frameless": False, "remove_min_max": True}

    def start(self, wizard_type, scenario=None, tree=None):
        scenario = self.real.s2 if scenario is None else scenario
        tree = self.real.base if tree is None else tree
        future = sys._oldb_infra.dispatch("ol_interface", "run_wizard",
                                          (self.request(wizard_type, scenario, tree),))
        self.assertTrue(self.backend.opened.wait(5))
        self.backend.opened.clear()
        return future, self.backend.windows[-1]

    def test_running_returns_the_tree_and_the_ticked_scenarios_in_tree_order(self):
        r = self.real
        future, (session, _options, on_closed) = self.start("run_batch")
        self.assertEqual(session.selected, {r.s2}, "the current scenario starts ticked")

        def user():
            session.set_selected(r.s3, True)
            session.set_selected(r.s1, True)
            session.set_selected(r.high, True)  # not in this tree: ignored
            on_closed(session.run())
        self.backend.actions.put(user)
        self.assertEqual(future.result(timeout=5),
                         {"success": True, "message": "", "window_closed": True,
                          "tree_id": r.base, "scenario_ids": [r.s1, r.s2, r.s3]})

    def test_switching_the_tree_starts_with_nothing_ticked(self):
        from ol_interface import wizards
        session = wizards.ScenarioPickSession.from_project("sbc", self.project, 0, 0)
        self.assertEqual(session.tree_names(), ["Base", "Prices"])
        self.assertFalse(session.can_run())
        self.assertIsNone(session.run())
        session.select_tree(1)
        session.set_selected(self.real.high, True)
        self.assertEqual(session.run()["scenario_ids"], [self.real.high])
        self.assertEqual(session.run()["tree_id"], self.real.prices)

    def test_closing_the_window_is_a_cancellation(self):
        future, (session, _options, on_closed) = self.start("sbc")
        self.backend.actions.put(lambda: on_closed(session.close()))
        result = future.result(timeout=5)
        self.assertFalse(result["success"])
        self.assertTrue(result["window_closed"])
        self.assertIn("cancelled", result["message"])

    def test_a_second_request_while_open_answers_already_open(self):
        future, (session, _options, on_closed) = self.start("run_batch")
        second = ol_interface.run_wizard(self.request("run_batch", 0, 0))
        self.assertEqual(second, {"success": False, "message": "Already open",
                                  "window_closed": False})
        self.backend.actions.put(lambda: on_closed(session.close()))
        future.result(timeout=5)

    def test_size_of_the_project_wizards(self):
        for name in ("run_batch", "sbc"):
            size = ol_interface.get_wizard_size(name)
            self.assertTrue(size["success"])
            self.assertEqual((size["width"], size["height"]), (650, 520))


class WindowRaisingRegressionTest(unittest.TestCase):
    """Asking again for a wizard whose window is open brings that window back to the
    front: it may lie hidden behind the program's window, which then ignores clicks."""

    setUp = ProjectWizardTest.setUp
    request = ProjectWizardTest.request
    start = ProjectWizardTest.start

    def test_a_second_request_raises_the_open_window(self):
        future, (session, _options, on_closed) = self.start("sbc")
        second = ol_interface.run_wizard(self.request("sbc", 0, 0))
        self.assertEqual(second["message"], "Already open")
        self.assertEqual(self.backend.raised.get(timeout=5), "sbc")
        self.backend.actions.put(lambda: on_closed(session.close()))
        future.result(timeout=5)


class WindowOwnerRegressionTest(unittest.TestCase):
    """A wizard window belongs to the program's window it blocks, so that it stays above
    it; a click on that window brings every wizard window to the front."""

    setUp = ProjectWizardTest.setUp
    request = ProjectWizardTest.request
    start = ProjectWizardTest.start

    def test_windows_open_for_the_owner_named_before_them(self):
        for owner in (0x2a00007, 0x2a00015, 0):
            with self.subTest(owner=owner):
                ol_interface.set_owner_window(owner)
                future, (session, _options, on_closed) = self.start("sbc")
                self.assertEqual(self.backend.owners[-1], owner)
                self.backend.actions.put(lambda: on_closed(session.close()))
                future.result(timeout=5)

    def test_raise_wizards_brings_every_type_to_the_front(self):
        future, (session, _options, on_closed) = self.start("run_batch")
        self.assertIsNone(ol_interface.raise_wizards())
        self.assertIsNone(self.backend.raised.get(timeout=5))
        self.backend.actions.put(lambda: on_closed(session.close()))
        future.result(timeout=5)
