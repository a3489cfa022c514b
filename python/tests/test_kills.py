"""A script writing a result through the module (published by the result's push, the
module's functions or the project's push), killed at points spread over the writing (the project database's test hook ends the process at a chosen write, that
write half done): every reopen finds the scenario's earlier result or the new one,
whole (its NPV indicator is the NPV of its block fields), never a mix."""

import gc
import math
import os
import shutil
import signal
import subprocess
import sys
import unittest

import pyoldb
from fixtures import ScratchTest, filled_field, vector3d, vector3s

E = pyoldb
NX, NY, NZ = 10, 10, 3
CELLS = NX * NY * NZ
PERIODS = 8
TONNES = 2500.0
DISCOUNT = 0.08
KILLS = 40

# The child: writes a result whose schedule mines the top level, block i in period
# 1 + (i + shift) % PERIODS, to the better destination; then publishes it by the result's
# push, by the module's functions or by the project's push.
WAYS = ("result", "functions", "project")
WRITER = r"""
import sys
import pyoldb as E
path, way, (tree, scenario, model, plant, dump, shift) = sys.argv[1], sys.argv[2], map(int, sys.argv[3:])
NX, NY, NZ, PERIODS = %d, %d, %d, %d
p = E.readProject(path)
s = p.getTree(tree).getScenario(scenario)
m = p.getModel(model)
key = E.ScenarioKey(tree, scenario)
values = {d: m.getVariable(s.getEconomicId(E.PeriodEconomicKey(1, d, model))).readColumn(0) for d in (plant, dump)}
if way == "functions":
    E.createResult(p, key, PERIODS)
else:
    s.createResult(PERIODS)
r = s.getResult()
cells = NX * NY * NZ
mined, period, processed, destination = [0] * cells, [0] * cells, [0] * cells, [0] * cells
for i in range(NX * NY * (NZ - 1), cells):
    d = plant if values[plant].getData(i) > values[dump].getData(i) else dump
    mined[i], period[i], destination[i] = 1, 1 + (i + shift) %% PERIODS, d
    processed[i] = period[i] if d == plant else 0
for kind, data in ((E.ResultVariableType.MINED_BLOCK, mined), (E.ResultVariableType.PERIOD_MINED, period),
                   (E.ResultVariableType.PERIOD_PROCESSED, processed), (E.ResultVariableType.DESTINATION, destination)):
    column = E.createColumn(E.INT, cells)
    column.getAllData()[:] = data
    m.getVariable(r.getVariableId(E.ResultVariableKey(model, kind))).pushColumn(0, column)
for t, surface in enumerate(r.getSurfaceIds(model)):
    column = E.createColumn(E.DOUBLE, NX * NY)
    column.getAllData()[:] = [30.0 - (t + 1) * 0.5] * (NX * NY)
    m.getSurface(surface).pushColumn(column)
E.generateIndicators(p, key)
settings = r.getSettings()
settings.warnings = ["written with shift %%d" %% shift]
r.setSettings(settings)
if way == "functions":
    E.updateResult(p, key)
elif way == "project":
    p.push()
else:
    r.push()
""" % (NX, NY, NZ, PERIODS)


def base_values():
    plant, dump = [], []
    for k in range(NZ):
        for j in range(NY):
            for i in range(NX):
                d = math.hypot(i - 4.5, j - 4.5, (k - 2) * 1.5)
                g = max(0.0, 2.0 - 0.35 * d)
                plant.append(TONNES * (g * 12.0 - 9.0))
                dump.append(-TONNES * 1.5)
    return plant, dump


class KilledResultWritesTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.plant_values, self.dump_values = base_values()
        self.base = self.path("Base.h5")
        p = E.createProject(self.base, "Kills")
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(NX, NY, NZ)))
        self.model = p.createModel("Blocks", grid)
        m = p.getModel(self.model)
        valid = E.createColumn(E.INT, CELLS)
        valid.getAllData()[:] = [1] * CELLS
        m.getVariable(E.IModel.IS_VALID_ID).pushColumn(0, valid)
        plant_value = m.createVariable(filled_field("PlantValue", E.ECONOMIC, E.DOUBLE, self.plant_values))
        dump_value = m.createVariable(filled_field("DumpValue", E.ECONOMIC, E.DOUBLE, self.dump_values))
        self.plant = p.createDestination("Plant", E.PROCESS)
        self.dump = p.createDestination("Dump", E.DUMP)
        self.tree = p.createTree("Base")
        self.scenario = p.getTree(self.tree).createScenario("S")
        s = p.getTree(self.tree).getScenario(self.scenario)
        s.attachModel(self.model)
        s.attachDestination(self.plant)
        s.attachDestination(self.dump)
        s.createPeriod(E.PeriodSettings(PERIODS, 1.0, ""))
        s.setEconomicId(E.PeriodEconomicKey(1, self.plant, self.model), plant_value)
        s.setEconomicId(E.PeriodEconomicKey(1, self.dump, self.model), dump_value)
        s.setEconomicSettings(E.EconomicSettings(DISCOUNT, 0.0, 0.0, 0.0))
        s.push()
        del s, m, p
        gc.collect()
        self.writer = self.write("writer.py", WRITER)

    def write_result(self, path, shift, environment=None, way="result"):
        args = [sys.executable, self.writer, path, way, str(self.tree), str(self.scenario), str(self.model),
                str(self.plant), str(self.dump), str(shift)]
        env = dict(os.environ)
        env.update(environment or {})
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=120)

    def stored(self, path):
        """The stored result's schedule, checked whole."""
        p = E.readProject(path)
        r = p.getTree(self.tree).getScenario(self.scenario).getResult()
        self.assertIsNotNone(r)
        info = r.getInfo()
        self.assertEqual(info.nPeriods, PERIODS)
        self.assertEqual(len(info.warnings), 1)
        m = p.getModel(self.model)

        def field(kind):
            return list(m.getVariable(r.getVariableId(E.ResultVariableKey(self.model, kind))).readColumn(0).getAllData())

        mined, period = field(E.ResultVariableType.MINED_BLOCK), field(E.ResultVariableType.PERIOD_MINED)
        processed, destination = field(E.ResultVariableType.PERIOD_PROCESSED), field(E.ResultVariableType.DESTINATION)
        npv = [0.0] * PERIODS
        for i in range(CELLS):
            self.assertEqual(mined[i], 1 if period[i] > 0 else 0)
            if period[i] <= 0:
                continue
            self.assertEqual(processed[i], period[i] if destination[i] == self.plant else 0)
            value = self.plant_values[i] if destination[i] == self.plant else self.dump_values[i]
            npv[period[i] - 1] += value / (1.0 + DISCOUNT) ** period[i]
        column = r.readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV))
        self.assertEqual(column.getInfo().size, PERIODS)
        for t in range(PERIODS):
            self.assertAlmostEqual(column.getData(t), npv[t], delta=1e-6 * (1.0 + abs(npv[t])))
        self.assertEqual(len(r.getSurfaceIds(self.model)), PERIODS)
        for t, surface in enumerate(r.getSurfaceIds(self.model)):
            self.assertEqual(m.getSurface(surface).readColumn().getData(0), 30.0 - (t + 1) * 0.5)
        schedule = (info.warnings[0], tuple(period), tuple(destination))
        del r, m, p
        gc.collect()
        return schedule

    def test_every_kill_leaves_the_earlier_or_the_new_result_whole(self):
        done = self.write_result(self.base, 0)
        self.assertEqual(done.returncode, 0, done.stderr)
        earlier = self.stored(self.base)

        # Each way of publishing takes its share of the kills, spread from its first write
        # point to its last.
        fresh, totals = None, {}
        for way in WAYS:
            whole, points = self.path("whole-%s.h5" % way), self.path("points-%s.txt" % way)
            shutil.copy(self.base, whole)
            done = self.write_result(whole, 3, {"OLDB_TEST_WRITE_LOG": points}, way)
            self.assertEqual(done.returncode, 0, done.stderr)
            stored = self.stored(whole)
            if fresh is not None:
                self.assertEqual(stored, fresh, way)
            fresh = stored
            with open(points) as f:
                totals[way] = len(f.readlines())
        self.assertNotEqual(fresh, earlier)

        found = {way: {"earlier": 0, "new": 0} for way in WAYS}
        for w, way in enumerate(WAYS):
            total, kills = totals[way], len(range(w, KILLS, len(WAYS)))
            self.assertGreaterEqual(total, kills)
            for n in range(kills):
                at = 1 + n * (total - 1) // (kills - 1)
                with self.subTest(way=way, point=at, of=total):
                    path = self.path("kill-%s-%d.h5" % (way, at))
                    shutil.copy(self.base, path)
                    run = self.write_result(path, 3, {"OLDB_TEST_KILL_AT": str(at)}, way)
                    self.assertEqual(run.returncode, -signal.SIGKILL, run.stderr)
                    schedule = self.stored(path)
                    self.assertIn(schedule, (earlier, fresh))
                    found[way]["earlier" if schedule == earlier else "new"] += 1
        # The kills land on both sides of the one commit that publishes the result.
        for way in WAYS:
            self.assertGreater(found[way]["earlier"], 0, way)
            self.assertGreater(found[way]["new"], 0, way)
        print("write points %s, %d kills: %s" % (totals, KILLS, found))

if __name__ == "__main__":
    unittest.main()
