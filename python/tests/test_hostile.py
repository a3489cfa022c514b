"""Hostile values in a scenario made through the module, as a block model may carry them
(sentinels such as -1e30 or -99 for a missing value, values beyond what the engine
computes with) or a script may write them. For each, the scenario's validation and the
console runner give the same verdict and the same text: a refused scenario exits 1 with
that text and stores nothing, and a run that goes ends with exit 0 and the NPV of the
schedule it stored (never an abort, never an NPV of 0 over one period)."""

import gc
import math
import os
import re
import shutil
import subprocess
import unittest

import pyoldb
from fixtures import ScratchTest, filled_field, vector3d, vector3s

E = pyoldb
NX, NY, NZ = 10, 10, 3
CELLS = NX * NY * NZ
BLOCK_TONNES = 10.0 * 10.0 * 10.0 * 2.5


def cell(i, j, k):
    return i + NX * (j + NY * k)


def base_values():
    """Grade, plant and dump values of every cell: ore near the top centre."""
    grade, plant, dump = [], [], []
    for k in range(NZ):
        for j in range(NY):
            for i in range(NX):
                d = math.hypot(i - 4.5, j - 4.5, (k - 2) * 1.5)
                g = max(0.0, 2.0 - 0.35 * d)
                grade.append(g)
                plant.append(BLOCK_TONNES * (g * 12.0 - 9.0))
                dump.append(-BLOCK_TONNES * 1.5)
    return grade, plant, dump


class HostileProject:
    """A 10 x 10 x 3 model of 10 m blocks (2,500 t), every cell a block; fields
    PlantValue, DumpValue, Cu (average) and Density; a plant of 40 blocks and an unlimited
    dump a period, three periods, discount 8 %, recoveries set, a time limit of 1 s."""

    def __init__(self, path):
        grade, plant, dump = base_values()
        p = E.createProject(path, "Hostile")
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(NX, NY, NZ)))
        model = p.createModel("Blocks", grid)
        m = p.getModel(model)
        valid = E.createColumn(E.INT, CELLS)
        for i in range(CELLS):
            valid.setData(i, 1)
        m.getVariable(E.IModel.IS_VALID_ID).pushColumn(0, valid)
        self.ids = {
            "PlantValue": m.createVariable(filled_field("PlantValue", E.ECONOMIC, E.DOUBLE, plant)),
            "DumpValue": m.createVariable(filled_field("DumpValue", E.ECONOMIC, E.DOUBLE, dump)),
            "Cu": m.createVariable(filled_field("Cu", E.AVERAGE, E.DOUBLE, grade)),
            "Density": m.createVariable(filled_field("Density", E.DENSITY, E.DOUBLE, [2.5] * CELLS)),
        }
        m.push()
        self.model = model
        self.plant = p.createDestination("Plant", E.PROCESS)
        self.dump = p.createDestination("Dump", E.DUMP)
        self.tree = p.createTree("Base")
        self.scenario = p.getTree(self.tree).createScenario("S")
        s = p.getTree(self.tree).getScenario(self.scenario)
        s.attachModel(model)
        s.attachDestination(self.plant)
        s.attachDestination(self.dump)
        s.createPeriod(E.PeriodSettings(3, 1.0, ""))
        s.setEconomicId(E.PeriodEconomicKey(1, self.plant, model), self.ids["PlantValue"])
        s.setEconomicId(E.PeriodEconomicKey(1, self.dump, model), self.ids["DumpValue"])
        s.setProduction(E.PeriodRouteKey(1, E.RouteType.DESTINATION, self.plant), 40 * BLOCK_TONNES)
        s.setEconomicSettings(E.EconomicSettings(0.08, 0.0, 0.0, 0.0))
        s.setConfigurationSettings(model, E.ConfigurationSettings(2.5, self.ids["Density"], 45.0, 0))
        s.setRecoverySettings(E.RecoveryKey(self.plant, model, self.ids["Cu"]), E.RecoverySettings(0.9))
        s.setSettings(E.ScenarioSettings("S", "", 1))
        s.push()
        del s, m, p
        gc.collect()


class Edit:
    """What a case does to the scenario `s` of the open project `p`."""

    def __init__(self, base, p):
        self.base = base
        self.p = p
        self.s = p.getTree(base.tree).getScenario(base.scenario)
        self.m = p.getModel(base.model)

    def values(self, field, change):
        """Rewrites one field's column through `change(values)`."""
        v = self.m.getVariable(self.base.ids[field])
        column = v.readColumn(0)
        values = [column.getData(i) for i in range(CELLS)]
        change(values)
        new = E.createColumn(E.DOUBLE, CELLS)
        for i, x in enumerate(values):
            new.setData(i, x)
        v.pushColumn(0, new)

    def production(self, destination, value):
        self.s.setProduction(E.PeriodRouteKey(1, E.RouteType.DESTINATION, destination), value)

    def economics(self, discount=0.08, mining=0.0):
        self.s.setEconomicSettings(E.EconomicSettings(discount, 0.0, 0.0, mining))

    def recovery(self, value):
        self.s.setRecoverySettings(E.RecoveryKey(self.base.plant, self.base.model, self.base.ids["Cu"]),
                                   E.RecoverySettings(value))

    def bound_grade(self):
        bound = E.AverageConstraintSettings()
        bound.averageMax = 5.0
        key = E.PeriodVariableConstraintKey(1, E.RouteType.DESTINATION, self.base.plant, self.base.model,
                                            self.base.ids["Cu"])
        self.s.setAverageConstraintSettings(key, bound)

    def density_default(self, value):
        self.s.setConfigurationSettings(self.base.model, E.ConfigurationSettings(value, self.base.ids["Density"], 45.0, 0))


def every(step, first, value):
    def change(values):
        for i in range(first, len(values), step):
            values[i] = value
    return change


def one(index, value):
    def change(values):
        values[index] = value
    return change


# name, edit, the text of the refusal (None: the run goes; a text: a part of a warning it stores)
REFUSED = "refused"
CASES = [
    ("a block worth 1e24", lambda e: e.values("PlantValue", one(7, 1e24)),
     (REFUSED, "The economic field 'PlantValue' has 1 block beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 7 (1e+24); a missing value is an empty cell.")),
    ("a block worth 1e30", lambda e: e.values("PlantValue", one(123, 1e30)),
     (REFUSED, "The economic field 'PlantValue' has 1 block beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 123 (1e+30); a missing value is an empty cell.")),
    ("a block worth 1e100", lambda e: e.values("DumpValue", one(0, 1e100)),
     (REFUSED, "The economic field 'DumpValue' has 1 block beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 0 (1e+100); a missing value is an empty cell.")),
    ("-1e30 on every 50th block of the plant value", lambda e: e.values("PlantValue", every(50, 49, -1e30)),
     (REFUSED, "The economic field 'PlantValue' has 6 blocks beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 49 (-1e+30); a missing value is an empty cell.")),
    ("-1e30 on every 50th block of the dump value", lambda e: e.values("DumpValue", every(50, 10, -1e30)),
     (REFUSED, "The economic field 'DumpValue' has 6 blocks beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 10 (-1e+30); a missing value is an empty cell.")),
    ("-99 on every 50th block of the plant value", lambda e: e.values("PlantValue", every(50, 49, -99.0)), None),
    ("a production limit that is not a number", lambda e: e.production(e.base.plant, float("nan")),
     (REFUSED, "The production capacity of destination 'Plant' in period range 1 is not a number.")),
    ("a negative production limit", lambda e: e.production(e.base.dump, -1.0),
     (REFUSED, "The production capacity -1 of destination 'Dump' in period range 1 is negative.")),
    ("an infinite mining cost", lambda e: e.economics(mining=float("inf")),
     (REFUSED, "The mining cost inf is not a cost of 0 or more per tonne.")),
    ("a mining cost that is not a number", lambda e: e.economics(mining=float("nan")),
     (REFUSED, "The mining cost nan is not a cost of 0 or more per tonne.")),
    ("a discount that is not a number", lambda e: e.economics(discount=float("nan")),
     (REFUSED, "The discount rate nan is not a number of 0 or more.")),
    ("more periods than the engine schedules", lambda e: e.s.setPeriodSettings(1, E.PeriodSettings(150, 1.0, "")),
     (REFUSED, "The period ranges hold 150 periods, more than the engine's limit of 100.")),
    ("a recovery that is not a number", lambda e: e.recovery(float("nan")),
     (REFUSED, "Invalid recovery for average: Blocks in destination: {plant}")),
    ("a recovery of 1e300", lambda e: e.recovery(1e300),
     (REFUSED, "Invalid recovery for average: Blocks in destination: {plant}")),
    ("-1e30 on every 50th block of a free grade", lambda e: e.values("Cu", every(50, 20, -1e30)), None),
    ("-99 on every 50th block of a free grade", lambda e: e.values("Cu", every(50, 20, -99.0)), None),
    ("-1e30 on every 50th block of a bounded grade",
     lambda e: (e.values("Cu", every(50, 20, -1e30)), e.bound_grade()),
     (REFUSED, "The constrained field 'Cu' has 6 blocks beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 20 (-1e+30); a missing value is an empty cell.")),
    ("-99 on every 50th block of a bounded grade",
     lambda e: (e.values("Cu", every(50, 20, -99.0)), e.bound_grade()), None),
    ("-1e30 on every 50th density", lambda e: e.values("Density", every(50, 5, -1e30)),
     "Correction applied: 6 blocks without a positive density in field 'Density' use the default density 2.5"),
    ("-99 on every 50th density", lambda e: e.values("Density", every(50, 5, -99.0)),
     "Correction applied: 6 blocks without a positive density in field 'Density' use the default density 2.5"),
    ("-99 on every 50th density without a default",
     lambda e: (e.values("Density", every(50, 5, -99.0)), e.density_default(0.0)),
     (REFUSED, "Block 5 has the density -99 in field 'Density' and the model has no valid default density.")),
    ("a density of 1e30", lambda e: e.values("Density", one(3, 1e30)),
     (REFUSED, "The density field 'Density' has 1 block beyond the engine's limit of 1e+15 in magnitude, "
               "the first block 3 (1e+30); a missing value is an empty cell.")),
]


class HostileValuesTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.kavrik = os.environ.get("KAVRIK_PATH")
        if not self.kavrik or not os.path.exists(self.kavrik):
            self.skipTest("the console runner is not built")
        self.base_path = self.path("Base.h5")
        self.base = HostileProject(self.base_path)

    def run_kavrik(self, path):
        r = subprocess.run([self.kavrik, "-h", path, "-t", str(self.base.tree), "-s", str(self.base.scenario)],
                           capture_output=True, text=True, timeout=240)
        return r.returncode, r.stdout, r.stderr

    def test_validation_and_the_runner_agree_on_every_hostile_value(self):
        for name, edit, expected in CASES:
            with self.subTest(case=name):
                path = self.path(re.sub(r"[^A-Za-z0-9]+", "_", name) + ".h5")
                shutil.copy(self.base_path, path)
                p = E.readProject(path)
                s = p.getTree(self.base.tree).getScenario(self.base.scenario)
                edit(Edit(self.base, p))
                s.push()
                p.push()
                verdict = s.validate()
                text = " ".join(verdict.errors)
                del s, p
                gc.collect()

                code, out, err = self.run_kavrik(path)
                self.assertNotEqual(code, 134, err)
                if isinstance(expected, tuple):
                    want = expected[1].format(plant=self.base.plant)
                    self.assertNotEqual(verdict.status, E.ScenarioStatus.CAN_RUN)
                    self.assertEqual(text, want)
                    self.assertEqual(code, 1, out + err)
                    self.assertIn("Error initializing Kavrik: " + want + "\n", err)
                    p = E.readProject(path)
                    self.assertFalse(E.hasResult(p, E.ScenarioKey(self.base.tree, self.base.scenario)))
                    del p
                    gc.collect()
                    continue
                self.assertEqual(verdict.status, E.ScenarioStatus.CAN_RUN, text)
                self.assertEqual(code, 0, out + err)
                finished = re.search(r"Optimization finished: NPV (-?[0-9.]+) M over (\d+) periods", out)
                self.assertIsNotNone(finished, out)
                self.assertEqual(int(finished.group(2)), 3)
                # The NPV the runner reports is the stored schedule's value.
                p = E.readProject(path)
                result = p.getTree(self.base.tree).getScenario(self.base.scenario).getResult()
                column = result.readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV))
                npv = sum(column.getData(i) for i in range(column.getInfo().size))
                self.assertNotEqual(npv, 0.0)
                self.assertAlmostEqual(float(finished.group(1)), npv / 1e6, places=2)
                warnings = result.getInfo().warnings
                value = [float(m.group(1)) for w in warnings
                         for m in [re.match(r"The schedule's value (-?\d+) is within", w)] if m]
                self.assertEqual(len(value), 1, warnings)
                self.assertLessEqual(abs(value[0] - npv), 1.0 + 1e-9 * abs(npv))
                if isinstance(expected, str):
                    self.assertTrue(any(expected in w for w in warnings), warnings)
                del result, p
                gc.collect()

    def test_period_ends_out_of_range_are_refused_when_written(self):
        p = E.readProject(self.base_path)
        s = p.getTree(self.base.tree).getScenario(self.base.scenario)
        for end in (2147483647, 2147483648, 4000000000):
            with self.subTest(end=end):
                with self.assertRaisesRegex(RuntimeError, "^The period end %d is out of range: a range ends at a "
                                                          r"period from 1 to 2147483646, or is open-ended \(0 or "
                                                          r"4294967295\)$" % end):
                    s.setPeriodSettings(1, E.PeriodSettings(end, 1.0, ""))
        self.assertEqual(s.getPeriodSettings(1).to, 3)
        with self.assertRaisesRegex(RuntimeError, "A result holds at most 100 periods, not 1000000"):
            s.createResult(10 ** 6)


if __name__ == "__main__":
    unittest.main()
