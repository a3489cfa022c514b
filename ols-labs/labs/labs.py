"""OLS LABS: a small window over a project file.

Started by the desktop program as: python labs.py [LABS_ROOT INTERPRETER] (the two
further arguments on the first start after the labs were copied). Opens a project
through the project module and lists its decision trees, their scenarios and the NPV
of those that have a result.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def _find_project_module():
    folder = os.environ.get("ORELANE_PYTHON")
    if folder and folder not in sys.path:
        sys.path.insert(0, folder)
    import pyoldb
    return pyoldb


def read_trees(path):
    """[(tree name, [(scenario name, NPV in millions or None)])] of a project file."""
    pyoldb = _find_project_module()
    project = pyoldb.readProject(path)
    trees = []
    for tree_id in project.getTreeIds():
        tree = project.getTree(tree_id)
        rows = []
        for scenario_id in tree.getScenarioIds():
            scenario = tree.getScenario(scenario_id)
            npv = None
            if scenario.getInfo().hasResult:
                key = pyoldb.ResultIndicatorKey(pyoldb.ResultIndicatorType.NPV)
                npv = float(scenario.getResult().readIndicator(key).getAllData().sum()) / 1e6
            rows.append((scenario.getSettings().name, npv))
        trees.append((tree.getSettings().name, rows))
    return trees


def _window_class():
    try:
        from ui_labs_window import Ui_LabsWindow  # compiled by the program
    except ImportError:
        from PyQt5 import uic
        return uic.loadUiType(os.path.join(HERE, "labs_window.ui"))[0]
    return Ui_LabsWindow


class LabsWindow:
    """The labs' window: a project file's trees, scenarios and NPVs."""

    def __init__(self, note=""):
        from PyQt5 import QtWidgets
        self.window = QtWidgets.QMainWindow()
        self.ui = _window_class()()
        self.ui.setupUi(self.window)
        self.ui.statusLabel.setText(note)
        self.ui.openButton.clicked.connect(self.choose_project)

    def choose_project(self):
        from PyQt5 import QtWidgets
        path, _ = QtWidgets.QFileDialog.getOpenFileName(
            self.window, "Open Project", os.path.expanduser("~"), "Projects (*.h5)")
        if path:
            self.show_project(path)

    def show_project(self, path):
        from PyQt5 import QtWidgets
        ui = self.ui
        ui.scenarioTree.clear()
        try:
            trees = read_trees(path)
        except Exception as error:  # shown, never fatal: the labs stay open
            ui.statusLabel.setText("The project cannot be read: %s" % error)
            return False
        ui.projectLabel.setText(path)
        for name, rows in trees:
            item = QtWidgets.QTreeWidgetItem([name, ""])
            for scenario, npv in rows:
                item.addChild(QtWidgets.QTreeWidgetItem(
                    [scenario, "" if npv is None else "%.2f" % npv]))
            ui.scenarioTree.addTopLevelItem(item)
            item.setExpanded(True)
        ui.scenarioTree.resizeColumnToContents(0)
        ui.statusLabel.setText("%d decision tree(s)." % len(trees))
        return True


def main(argv):
    from PyQt5 import QtWidgets

    app = QtWidgets.QApplication(argv)
    note = "Labs prepared in %s." % argv[1] if len(argv) >= 3 else ""
    labs = LabsWindow(note)
    labs.window.show()
    return app.exec_()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
