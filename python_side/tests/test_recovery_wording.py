"""Recoveries are stored as fractions from 0 to 1 (the validator, the status-bar help,
the tutorial's 0.88); a text that asks for percent makes a planner type 88."""
import os
import re
import unittest

from ol_interface import wizards

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
PERCENT = re.compile(r"recover[^.]*\b(percent|0 to 100|0-100)\b", re.IGNORECASE)


def guide_texts():
    for name, wizard in wizards.WIZARDS.items():
        for page in wizard.pages:
            yield "%s: %s" % (name, page.heading), page.text


def catalog_texts():
    with open(os.path.join(SOURCE, "resources", "strings.xml"), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            yield "strings.xml:%d" % number, line


class RecoveryWordingRegressionTest(unittest.TestCase):
    def test_no_text_asks_for_a_recovery_in_percent(self):
        for source in (guide_texts, catalog_texts):
            for where, text in source():
                with self.subTest(where=where):
                    self.assertIsNone(PERCENT.search(text), text)

    def test_the_destinations_guide_gives_the_fraction(self):
        text = " ".join(page.text for page in wizards.WIZARDS["onboarding_destinations"].pages)
        self.assertRegex(text, r"\b0 to 1\b")


if __name__ == "__main__":
    unittest.main()
