"""The tkinter wizard window; needs a display (run under xvfb-run)."""

import os
import unittest

from ol_interface import wizards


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
