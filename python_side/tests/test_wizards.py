import unittest

from ol_interface import wizards

ONBOARDING = ["onboarding_welcome", "onboarding_destinations", "onboarding_economics",
              "onboarding_geometrics", "onboarding_material_flow", "onboarding_average",
              "onboarding_sum", "onboarding_surface_limit"]


class WizardContentTest(unittest.TestCase):
    def test_every_onboarding_section_has_a_wizard_with_pages(self):
        self.assertEqual(sorted(wizards.wizard_names()), sorted(ONBOARDING))
        for name in ONBOARDING:
            with self.subTest(name=name):
                wizard = wizards.WIZARDS[name]
                self.assertGreaterEqual(len(wizard.pages), 2)
                for page in wizard.pages:
                    self.assertTrue(page.heading and len(page.text) > 40)

    def test_size_answer_of_known_and_unknown_types(self):
        size = wizards.wizard_size("onboarding_sum")
        self.assertEqual(size, {"success": True, "message": "", "width": 640, "height": 460})
        unknown = wizards.wizard_size("nope")
        self.assertFalse(unknown["success"])
        self.assertIn("nope", unknown["message"])
        self.assertNotIn("width", unknown)


class WizardSessionTest(unittest.TestCase):
    def session(self, **kw):
        return wizards.WizardSession(wizards.WIZARDS["onboarding_economics"], **kw)

    def test_paging_stays_within_the_pages(self):
        s = self.session()
        self.assertFalse(s.can_go_back())
        self.assertEqual(s.back(), 0)
        for _ in range(10):
            s.next()
        self.assertEqual(s.page, s.page_count - 1)
        self.assertFalse(s.can_go_next())
        self.assertTrue(s.can_go_back())

    def test_result_reports_the_choice_and_the_closing_truthfully(self):
        cases = [(False, False, False), (False, True, True), (True, False, True),
                 (True, True, False)]
        for initial, change, expected in cases:
            with self.subTest(initial=initial, change=change):
                s = self.session(do_not_show_again=initial)
                self.assertFalse(s.result()["window_closed"])
                if change:
                    s.set_do_not_show_again(not initial)
                result = s.close()
                self.assertEqual(result, {"success": True, "message": "",
                                          "window_closed": True,
                                          "do_not_show_again": expected})

    def test_failed_result_keeps_the_stored_choice_and_counts_as_closed(self):
        result = wizards.failed_result("no display", {"do_not_show_again": True})
        self.assertEqual(result, {"success": False, "message": "no display",
                                  "window_closed": True, "do_not_show_again": True})


if __name__ == "__main__":
    unittest.main()
