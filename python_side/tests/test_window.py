"""The tkinter wizard window; needs a display (run under xvfb-run)."""

import os
import unittest

from ol_interface import wizards
from projects import WizardProject


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display")
class WizardWindowTest(unittest.TestCase):
    def test_user_pages_ticks_the_box_and_closes(self):
        from ol_interface.window import TkBackend
        backend = TkBackend()
        backend.start()
        self.addCleanup(backend.shutdown)
        results = []
        session = wizards.WizardSession(wizards.WIZARDS["onboarding_geometrics"])
        options = {"width": 500, "height": 300, "x_position": 5, "y_position": 5,
                   "remove_min_max": True, "resizable": False}
        window = backend.open_window(session, options, results.append)
        steps = iter([
            lambda: self.assertIn("Mining width", window.body.cget("text")),
            window.next_button.invoke,
            lambda: self.assertEqual(window.counter.cget("text"), "2 / 2"),
            window.hide_box.invoke,
            lambda: window.top.tk.eval(window.top.protocol("WM_DELETE_WINDOW")),  # title bar close
        ])

        ticks = []

        def poll():
            ticks.append(1)
            step = next(steps, None)
            if step is not None:
                step()
            return not results and len(ticks) < 500

        backend.run(poll, interval_ms=10)
        self.assertEqual(results, [{"success": True, "message": "", "window_closed": True,
                                    "do_not_show_again": True}])

    def test_close_all_answers_every_open_window(self):
        from ol_interface.window import TkBackend
        backend = TkBackend()
        backend.start()
        self.addCleanup(backend.shutdown)
        results = []
        for name in ("onboarding_sum", "onboarding_average"):
            backend.open_window(wizards.WizardSession(wizards.WIZARDS[name]), {}, results.append)
        backend.close_all()
        self.assertEqual([r["window_closed"] for r in results], [True, True])


if __name__ == "__main__":
    unittest.main()


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display")
class WizardHostWindowTest(unittest.TestCase):
    def test_run_wizard_through_the_dispatcher_shows_a_window_until_closed(self):
        import sys
        import threading
        import ol_interface
        from ol_interface import app_wrapper, server

        host = server.WizardHost()
        old = ol_interface.set_wizard_host(host)
        self.addCleanup(ol_interface.set_wizard_host, old)
        self.addCleanup(host.stop)
        ol_interface.start_server()
        self.assertTrue(app_wrapper.is_server_ready())
        self.assertIsNone(host.ui_error)
        future = sys._oldb_infra.dispatch("ol_interface", "run_wizard", (
            {"wizard_type": "onboarding_material_flow", "x_position": 0, "y_position": 0,
             "width": 640, "height": 460, "do_not_show_again": True,
             "remove_min_max": True, "resizable": False},))
        opened = threading.Event()
        for _ in range(500):
            if host.open_count() == 1:
                opened.set()
                break
            opened.wait(0.01)
        self.assertTrue(opened.is_set())
        self.assertFalse(future.done())
        ol_interface.close_wizards()
        self.assertEqual(future.result(timeout=10),
                         {"success": True, "message": "", "window_closed": True,
                          "do_not_show_again": True})


@unittest.skipUnless(os.environ.get("DISPLAY"), "needs a display")
class ScenarioPickWindowTest(unittest.TestCase):
    def test_user_picks_a_tree_and_scenarios_and_runs(self):
        from ol_interface.window import TkBackend
        real = WizardProject()
        self.addCleanup(real.close)
        backend = TkBackend()
        backend.start()
        self.addCleanup(backend.shutdown)
        session = wizards.ScenarioPickSession.from_project("run_batch", real.project, real.s1, real.base)
        results = []
        window = backend.open_window(session, {"width": 500, "height": 300}, results.append)
        self.assertEqual(str(window.run_button.state()), "()")
        window.vars[real.s2].set(True)
        window._toggled(real.s2)
        window.tree_box.current(1)
        window._tree_changed()
        self.assertEqual(window.run_button.state(), ("disabled",))
        window.tree_box.current(0)
        window._tree_changed()
        window.vars[real.s2].set(True)
        window._toggled(real.s2)
        window.run_button.invoke()
        self.assertEqual(results, [{"success": True, "message": "", "window_closed": True,
                                    "tree_id": real.base, "scenario_ids": [real.s1, real.s2]}])