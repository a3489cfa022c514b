"""The project as nested lists and dicts for the batch-run and super-best-case wizards."""

import math
import unittest

import pyoldb
from fixtures import ScratchTest, filled_field, vector3d, vector3s

E = pyoldb
R = E.RouteType
INF = math.inf

GEOMETRIC = ["Mining Width", "Mining Length", "Bottom Width", "Vertical Rate"]


class WizardProject:
    """Two models, a plant and a dump; tree "Base" with S1 (both models, a group, two
    periods, values set for some routes and periods) and S2 (no model, no period); tree
    "Empty" without scenarios; tree "Other" with S3 (a model, no period)."""

    def __init__(self, folder):
        p = self.project = E.createProject(folder + "/Wizard.h5", "Wizard")
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(2, 1, 1)))
        self.a = p.createModel("A", grid)
        self.b = p.createModel("B", grid)
        a, b = p.getModel(self.a), p.getModel(self.b)
        self.cu = a.createVariable(filled_field("Cu", E.AVERAGE, E.DOUBLE, [1, 2]))
        self.density = a.createVariable(filled_field("Density", E.DENSITY, E.DOUBLE, [2, 2]))
        self.tonnes = a.createVariable(filled_field("Tonnes", E.SUM, E.DOUBLE, [5, 6]))
        self.value = a.createVariable(filled_field("Value", E.ECONOMIC, E.DOUBLE, [9, 9]))
        self.au = a.createVariable(filled_field("Au", E.AVERAGE, E.DOUBLE, [0, 1]))
        self.ag = b.createVariable(filled_field("Ag", E.AVERAGE, E.DOUBLE, [3, 3]))
        self.plant = p.createDestination("Plant", E.PROCESS)
        self.dump = p.createDestination("Dump", E.DUMP)
        self.base = p.createTree("Base")
        self.empty = p.createTree("Empty")
        self.other = p.createTree("Other")
        base, other = p.getTree(self.base), p.getTree(self.other)
        self.s1, self.s2 = base.createScenario("S1"), base.createScenario("S2")
        self.s3 = other.createScenario("S3")

        s1 = base.getScenario(self.s1)
        s1.attachModel(self.a)
        s1.attachModel(self.b)
        s1.attachDestination(self.plant)
        s1.attachDestination(self.dump)
        self.total = s1.createGroup(E.GroupSettings("Total"))
        s1.attachGroupDestination(E.GroupDestinationKey(self.total, self.plant))
        s1.attachGroupDestination(E.GroupDestinationKey(self.total, self.dump))
        self.p1 = s1.createPeriod(E.PeriodSettings(2))
        self.p2 = s1.createPeriod()
        # Plant: unset (minus infinity) in the first period, 500 in the second; dump and
        # group never set (plus infinity).
        s1.setProduction(E.PeriodRouteKey(self.p2, R.DESTINATION, self.plant), 500)

        def bounds(cls, low=None, high=None):
            c = cls()
            if low is not None:
                c.averageMin = low
            if high is not None:
                c.averageMax = high
            return c

        key = lambda period, route_type, route, field: E.PeriodVariableConstraintKey(period, route_type, route,
                                                                                     self.a, field)
        s1.setAverageConstraintSettings(key(self.p1, R.DESTINATION, self.plant, self.cu),
                                        bounds(E.AverageConstraintSettings, low=0.5))
        s1.setAverageConstraintSettings(key(self.p1, R.GROUP, self.total, self.cu),
                                        bounds(E.AverageConstraintSettings, high=3.0))
        s1.setAverageConstraintSettings(key(self.p2, R.DESTINATION, self.dump, self.cu),
                                        bounds(E.AverageConstraintSettings, low=1.0, high=2.0))
        s1.setSumConstraintSettings(key(self.p2, R.DESTINATION, self.plant, self.tonnes),
                                    bounds(E.SumConstraintSettings, low=100.0, high=E.UNLIMITED_VALUE))
        width = E.OperationalConstraintSettings()
        width.miningWidth = 25.0
        s1.setOperationalConstraintSettings(E.PeriodOperationalKey(self.p1, self.a), width)
        advance = E.OperationalConstraintSettings()
        advance.verticalAdvance = 60.0
        s1.setOperationalConstraintSettings(E.PeriodOperationalKey(self.p2, self.a), advance)
        s1.push()

        s2 = base.getScenario(self.s2)
        s2.attachDestination(self.dump)
        s2.push()
        s3 = other.getScenario(self.s3)
        s3.attachModel(self.a)
        s3.attachDestination(self.plant)
        s3.push()


def pair(kind, label, route, value):
    return {"type": kind, "label": label, "dest_id": route, "value": value}


class WizardDataTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.w = WizardProject(self.folder)
        self.p = self.w.project

    def scenario(self, data, tree_id, scenario_id):
        tree = next(t for t in data if t["id"] == tree_id)
        return next(s for s in tree["scenarios"] if s["id"] == scenario_id)

    def test_batch_data_of_a_scenario_with_values(self):
        w = self.w
        s1 = self.scenario(self.p.extractRunBatchData(w.s1, w.base), w.base, w.s1)
        expected = {
            "id": w.s1, "name": "S1", "default": True,
            "material_flow": [
                {"id": w.plant, "name": "Plant", "type": "destination", "process": True, "value": 500.0},
                {"id": w.dump, "name": "Dump", "type": "destination", "process": False, "value": INF},
                {"id": w.total, "name": "Total", "type": "group", "value": INF},
            ],
            "average": [
                {"id": w.cu, "name": "Cu", "value": [
                    pair("min", "destination", w.plant, 0.5), pair("max", "destination", w.plant, INF),
                    pair("min", "group", w.total, -INF), pair("max", "group", w.total, 3.0),
                    pair("min", "destination", w.dump, 1.0), pair("max", "destination", w.dump, 2.0)]},
                {"id": w.au, "name": "Au", "value": []},
            ],
            "geometric": [{"name": "Mining Width", "value": 25.0}, {"name": "Mining Length", "value": 0.0},
                          {"name": "Bottom Width", "value": 0.0}, {"name": "Vertical Rate", "value": 60.0}],
            "sum": [
                {"id": w.tonnes, "name": "Tonnes", "value": [
                    pair("min", "destination", w.plant, 100.0), pair("max", "destination", w.plant, INF)]},
            ],
        }
        self.assertEqual(s1, expected)
        self.assertEqual(list(s1), ["id", "name", "default", "material_flow", "average", "geometric", "sum"])
        self.assertEqual(list(s1["material_flow"][0]), ["id", "name", "type", "process", "value"])
        self.assertEqual(list(s1["material_flow"][2]), ["id", "name", "type", "value"])
        self.assertEqual(list(s1["average"][0]["value"][0]), ["type", "label", "dest_id", "value"])

    def test_best_case_data_has_the_structure_only(self):
        w = self.w
        s1 = self.scenario(self.p.extractSbcData(w.s1, w.base), w.base, w.s1)
        self.assertEqual(s1["material_flow"], [
            {"id": w.plant, "name": "Plant", "type": "destination", "process": True},
            {"id": w.dump, "name": "Dump", "type": "destination", "process": False},
            {"id": w.total, "name": "Total", "type": "group"}])
        self.assertEqual(s1["average"], [{"id": w.cu, "name": "Cu"}, {"id": w.au, "name": "Au"}])
        self.assertEqual(s1["sum"], [{"id": w.tonnes, "name": "Tonnes"}])
        self.assertEqual(s1["geometric"], [{"name": n} for n in GEOMETRIC])

    def test_trees_scenarios_and_default_flags(self):
        w = self.w
        cases = [
            ("no arguments", (), None, None),
            ("scenario and its tree", (w.s1, w.base), w.base, (w.base, w.s1)),
            ("scenario id with another tree", (w.s1, w.other), w.other, None),
            ("keywords", {"current_tree_id": w.other, "current_scenario_id": w.s3}, w.other, (w.other, w.s3)),
        ]
        for name, args, default_tree, default_scenario in cases:
            for method in ("extractSbcData", "extractRunBatchData"):
                with self.subTest(name, method=method):
                    call = getattr(self.p, method)
                    data = call(**args) if isinstance(args, dict) else call(*args)
                    self.assertEqual([(t["id"], t["name"]) for t in data],
                                     [(w.base, "Base"), (w.empty, "Empty"), (w.other, "Other")])
                    self.assertEqual(list(data[0]), ["id", "name", "default", "scenarios"])
                    self.assertEqual([t["id"] for t in data if t["default"]],
                                     [default_tree] if default_tree else [])
                    flagged = [(t["id"], s["id"]) for t in data for s in t["scenarios"] if s["default"]]
                    self.assertEqual(flagged, [default_scenario] if default_scenario else [])
                    self.assertEqual(data[1]["scenarios"], [])

    def test_scenarios_without_model_or_periods(self):
        w = self.w
        for method, geometric in (("extractSbcData", [{"name": n} for n in GEOMETRIC]),
                                  ("extractRunBatchData", [])):
            with self.subTest(method):
                s2 = self.scenario(getattr(self.p, method)(), w.base, w.s2)
                self.assertEqual((s2["average"], s2["sum"], s2["geometric"]), ([], [], geometric))
        s3 = self.scenario(self.p.extractRunBatchData(), w.other, w.s3)
        self.assertEqual(s3["material_flow"][0]["value"], None)
        self.assertEqual([f["value"] for f in s3["average"]], [[], []])
        self.assertEqual(s3["geometric"], [{"name": n, "value": None} for n in GEOMETRIC])
        s2 = self.scenario(self.p.extractRunBatchData(), w.base, w.s2)
        self.assertEqual(s2["material_flow"], [
            {"id": w.dump, "name": "Dump", "type": "destination", "process": False, "value": None}])

    def test_a_project_without_trees(self):
        empty = E.createProject(self.path("Bare.h5"), "Bare")
        self.assertEqual(empty.extractSbcData(), [])
        self.assertEqual(empty.extractRunBatchData(), [])

    def test_a_name_that_is_not_utf8_fails_to_decode(self):
        tree = self.p.getTree(self.w.empty)
        tree.setSettings(E.TreeSettings(b"Tr\xffe", E.SortOrder.Ascending, 0))
        for method in ("extractSbcData", "extractRunBatchData"):
            with self.subTest(method), self.assertRaises(UnicodeDecodeError):
                getattr(self.p, method)()

    def test_the_walk_changes_nothing(self):
        before = self.p.extractRunBatchData()
        self.assertEqual(self.p.extractRunBatchData(), before)
        self.assertEqual(self.p.getTree(self.w.base).getScenario(self.w.s1).getPeriodFroms(), [self.w.p1, self.w.p2])


if __name__ == "__main__":
    unittest.main()
