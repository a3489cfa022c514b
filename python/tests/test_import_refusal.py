"""Scenarios imported from another project come in only where their block model, fields
and surfaces are in the target: a scenario of the tutorial, with a result, exported and
imported into projects of another grid, without a field, with a field of another type,
of more columns or in another unit is refused with a text naming what differs, and the
target keeps what it had."""

import os
import shutil
import unittest

import pyoldb
from fixtures import ScratchTest, vector3d, vector3s

E = pyoldb
TUTORIAL = os.environ.get("TUTORIAL_PROJECT", "")
SCENARIO = "Plant 10 Mtpa"


def contents(project):
    """Trees with their scenarios, destinations and the fields of every model, by name."""
    trees = {}
    for tree in project.getTreeIds():
        trees[project.getTree(tree).getInfo().name] = [n for _, n in E.listScenarios(project, tree)]
    destinations = [n for _, n in E.listDestinations(project)]
    fields = {}
    for model in project.getModelIds():
        fields[project.getModel(model).getInfo().name] = [n for _, n in E.listVariables(project, model)]
    return trees, destinations, fields


def npv_of(project, tree, scenario):
    result = project.getTree(tree).getScenario(scenario).getResult()
    return list(result.readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV)).getAllData())


class ImportRefusalRegressionTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(TUTORIAL), "the tutorial project is built: " + TUTORIAL)
        # The tutorial's scenario with a result, exported on its own.
        tutorial = self.path("Tutorial.h5")
        shutil.copyfile(TUTORIAL, tutorial)
        p = E.readProject(tutorial)
        self.tree = p.getTreeIds()[0]
        self.scenario = dict((n, i) for i, n in E.listScenarios(p, self.tree))[SCENARIO]
        s = p.getTree(self.tree).getScenario(self.scenario)
        s.createResult(nPeriods=2)
        npv = E.createColumn(E.DOUBLE, 2)
        npv.getAllData()[:] = [3.0e9, 2.168e9]
        s.getResult().pushIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV), npv)
        s.getResult().push()
        model = p.getModel(p.getModelIds()[0])
        self.model_name = model.getInfo().name
        self.grid = model.getGrid().getInfo()
        self.cells = self.grid.sizes.x * self.grid.sizes.y * self.grid.sizes.z
        part = self.path("Part.h5")
        p.exportTo(part, {self.tree: {self.scenario}})
        del s, model, p
        self.source = E.readProject(part)
        self.selection = {self.tree: {self.scenario}}

    def target(self, name, model, grid, fields):
        """A project with one model, its fields (name, type, and optionally the number of
        columns and the unit) and a tree with a scenario."""
        p = E.createProject(self.path(name + ".h5"), name)
        m = p.getModel(p.createModel(model, E.createGrid(grid)))
        for field, var_type, *shape in fields:
            variable = E.createTemporaryVariable(field, var_type, shape[0] if shape else 1, E.DOUBLE, self.cells)
            if len(shape) > 1:
                variable.setSettings(E.VariableSettings(field, shape[1]))
            m.createVariable(variable)
        m.push()
        p.createDestination("Plant", E.PROCESS)
        tree = p.createTree("Decision Tree")
        p.getTree(tree).createScenario("Existing")
        p.push()
        return p

    def test_scenarios_that_do_not_resolve_are_refused_and_leave_the_target_alone(self):
        other_grid = E.GridInfo(0.0, vector3d(30, 30, 30), vector3d(4500, 7200, 2565), vector3s(61, 60, 17))
        cases = [
            ("a project of another grid", "Deposit", other_grid, [],
             "The block model of 'Plant 10 Mtpa' is 64 x 56 x 31 blocks of 20 x 20 x 15 m; "
             "this project's is 61 x 60 x 17 blocks of 30 m"),
            ("the grid moved by one block", self.model_name,
             E.GridInfo(0.0, self.grid.spacings, vector3d(4520, 7200, 2565), self.grid.sizes), [],
             "The block model of 'Plant 10 Mtpa' is 64 x 56 x 31 blocks of 20 x 20 x 15 m with its corner at "
             "(4500, 7200, 2565); this project's is 64 x 56 x 31 blocks of 20 x 20 x 15 m with its corner at "
             "(4520, 7200, 2565)"),
            ("a field the target lacks", self.model_name, self.grid, [("PLANT_VALUE", E.ECONOMIC)],
             "The field 'DUMP_VALUE' of 'Plant 10 Mtpa' is not in this project's block model 'Rivazu'"),
            ("a field of another type", self.model_name, self.grid,
             [("PLANT_VALUE", E.ECONOMIC), ("DUMP_VALUE", E.AVERAGE)],
             "The field 'DUMP_VALUE' of 'Plant 10 Mtpa' is Economic value (double); "
             "this project's is Average (double)"),
            ("a field of more columns", self.model_name, self.grid,
             [("PLANT_VALUE", E.ECONOMIC), ("DUMP_VALUE", E.ECONOMIC, 50)],
             "The field 'DUMP_VALUE' of 'Plant 10 Mtpa' has 1 column; this project's has 50"),
            ("a grade in another unit", self.model_name, self.grid,
             [("PLANT_VALUE", E.ECONOMIC), ("DUMP_VALUE", E.ECONOMIC), ("DENSITY", E.DENSITY), ("SLOPE", E.SLOPE),
              ("CU", E.AVERAGE, 1, E.PPM), ("AU", E.AVERAGE, 1, E.PPM)],
             "The field 'CU' of 'Plant 10 Mtpa' is in %; this project's is in ppm"),
        ]
        for name, model, grid, fields, text in cases:
            with self.subTest(name):
                target = self.target(name.replace(" ", "_"), model, grid, fields)
                before = contents(target)
                with self.assertRaises(RuntimeError) as refused:
                    target.importFrom(self.source, self.selection)
                self.assertEqual(str(refused.exception), text)
                self.assertEqual(contents(target), before)
                # Nothing reached the file either.
                path = target.getInfo().filePath
                del target
                self.assertEqual(contents(E.readProject(path)), before)

    def test_the_same_scenario_imports_into_a_copy_of_the_tutorial(self):
        copy = self.path("Copy.h5")
        shutil.copyfile(TUTORIAL, copy)
        target = E.readProject(copy)
        trees, destinations, fields = contents(target)
        target.importFrom(self.source, self.selection)
        after = contents(target)
        self.assertEqual(after[0], {"Decision Tree": trees["Decision Tree"] + [SCENARIO + " - copy"]})
        self.assertEqual(after[1], destinations)
        tree = target.getTreeIds()[0]
        imported = target.getTree(tree).getScenarioIds()[-1]
        self.assertEqual(npv_of(target, tree, imported), [3.0e9, 2.168e9])
        # The scenario's economic values are the copy's own fields.
        model = target.getModelIds()[0]
        ids = dict((n, i) for i, n in E.listVariables(target, model))
        s = target.getTree(tree).getScenario(imported)
        plant = dict((n, i) for i, n in E.listDestinations(target))["Plant"]
        self.assertEqual(s.getEconomicId(E.PeriodEconomicKey(1, plant, model)), ids["PLANT_VALUE"])
        # The user fields are the copy's; only the result's fields came along.
        self.assertEqual(after[2][self.model_name][:len(fields[self.model_name])], fields[self.model_name])


if __name__ == "__main__":
    unittest.main()
