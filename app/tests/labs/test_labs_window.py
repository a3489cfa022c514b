"""The labs' window over the tutorial project, through the project module and PyQt5."""

import os
import shutil
import sys
import tempfile
import unittest

LABS = os.environ["LABS_FOLDER"]
sys.path.insert(0, LABS)
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

import labs  # noqa: E402
from PyQt5 import QtWidgets  # noqa: E402

APP = QtWidgets.QApplication.instance() or QtWidgets.QApplication([])


class LabsWindowTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.project = os.path.join(self.folder, "tutorial.h5")
        shutil.copy(os.environ["TUTORIAL_PROJECT"], self.project)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_lists_the_trees_and_scenarios_of_a_project(self):
        window = labs.LabsWindow("Labs prepared in /somewhere.")
        self.assertEqual(window.ui.statusLabel.text(), "Labs prepared in /somewhere.")
        self.assertTrue(window.show_project(self.project))
        tree = window.ui.scenarioTree
        self.assertEqual(tree.topLevelItemCount(), 1)
        top = tree.topLevelItem(0)
        self.assertEqual(top.text(0), "Decision Tree")
        rows = [(top.child(i).text(0), top.child(i).text(1)) for i in range(top.childCount())]
        self.assertEqual(rows, [("Plant 10 Mtpa", ""), ("Plant 15 Mtpa", "")], "no results yet, no NPV")
        self.assertEqual(window.ui.statusLabel.text(), "1 decision tree(s).")
        window.window.resize(720, 480)
        window.window.show()
        APP.processEvents()
        shots = os.environ.get("SCREENSHOT_DIR")
        if shots:
            os.makedirs(shots, exist_ok=True)
            self.assertTrue(window.window.grab().save(os.path.join(shots, "LabsWindow-tutorial.png")))
        window.window.close()

    def test_a_file_that_is_no_project_is_said_and_the_window_stays(self):
        broken = os.path.join(self.folder, "broken.h5")
        with open(broken, "w") as f:
            f.write("not a project")
        window = labs.LabsWindow()
        self.assertFalse(window.show_project(broken))
        self.assertTrue(window.ui.statusLabel.text().startswith("The project cannot be read: "))
        self.assertEqual(window.ui.scenarioTree.topLevelItemCount(), 0)


if __name__ == "__main__":
    unittest.main()
