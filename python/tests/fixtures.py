"""Small real projects made through the module, in a scratch folder per test."""

import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

import pyoldb

# Four blocks of a 2 x 2 x 1 grid of 10 m cells with its minimum corner at the origin;
# the fourth cell (15, 15) stays empty.
BLOCK_CSV = """X,Y,Z,%Cu,@Density,$Value,!Name,Code
5,5,5,1.5,2.5,100.5,north,7
15,5,5,0.5,2.6,-10,south,8
5,15,5,2.25,2.7,40,east,9
"""


def small_grid_info():
    return pyoldb.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(2, 2, 1))


def vector3d(x, y, z):
    v = pyoldb.Vector3d()
    v.x, v.y, v.z = x, y, z
    return v


def vector3s(x, y, z):
    v = pyoldb.Vector3s()
    v.x, v.y, v.z = x, y, z
    return v


def coordinates(fields):
    """The Vector3v of parsed fields whose first three are X, Y and Z."""
    coords = pyoldb.Vector3v()
    coords.x, coords.y, coords.z = fields[0], fields[1], fields[2]
    return coords


class ScratchTest(unittest.TestCase):
    """A test with a scratch folder of its own."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pyoldb-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text, mode="w"):
        with open(self.path(name), mode) as f:
            f.write(text)
        return self.path(name)


class SmallProject:
    """A project with one model filled from BLOCK_CSV, two trees and three scenarios."""

    def __init__(self, folder, name="Pit"):
        self.path = os.path.join(folder, name + ".h5")
        csv = os.path.join(folder, name + ".csv")
        with open(csv, "w") as f:
            f.write(BLOCK_CSV)
        self.project = pyoldb.createProject(self.path, name)
        self.fields = pyoldb.parseCsvVariables(csv)
        self.coords = coordinates(self.fields)
        self.model = pyoldb.createModel(self.project, "Blocks", pyoldb.createGrid(small_grid_info()))
        self.field_ids = pyoldb.createVariables(self.project, self.model, self.coords, self.fields)
        self.plant = pyoldb.createDestination(self.project, "Plant", pyoldb.PROCESS)
        self.dump = pyoldb.createDestination(self.project, "Dump", pyoldb.DUMP)
        self.base = pyoldb.createTree(self.project, "Base")
        self.prices = pyoldb.createTree(self.project, "Prices")
        self.s1 = pyoldb.createScenario(self.project, self.base, "S1")
        self.s2 = pyoldb.createScenario(self.project, self.base, "S2")
        self.high = pyoldb.createScenario(self.project, self.prices, "High")
        pyoldb.updateProject(self.project)

    def field_id(self, name):
        return dict((n, i) for i, n in pyoldb.listVariables(self.project, self.model))[name]


class LockWatch(unittest.TestCase):
    """Tells whether calls give up the interpreter lock. With a switch interval far
    longer than the test, a waiting thread gets the lock only when the running thread
    gives it up, so a counter moved by that thread during a loop of calls shows that the
    calls released it."""

    def setUp(self):
        super().setUp()
        interval = sys.getswitchinterval()
        sys.setswitchinterval(600)
        self.addCleanup(sys.setswitchinterval, interval)

    def runs_beside(self, call, repeats):
        stop = threading.Event()
        started = threading.Event()
        counter = [0]

        def spin():
            started.set()
            while not stop.is_set():
                counter[0] += 1
                time.sleep(0)

        spinner = threading.Thread(target=spin)
        spinner.start()
        started.wait(30)
        try:
            before = counter[0]
            for i in range(repeats):
                call(i)
            moved = counter[0] - before
        finally:
            stop.set()
            spinner.join()
        return moved


def filled_field(name, var_type, data_type, values):
    """A memory-only field of one column holding `values` in the grid's cell order."""
    field = pyoldb.createTemporaryVariable(name, var_type, 1, data_type, len(values))
    column = field.readColumn(0)
    for i, v in enumerate(values):
        column.setData(i, v)
    return field


class TinyProject:
    """A scenario the engine can optimise at once, made through the module: a 3 x 1 x 2
    grid of 10 m blocks (2,000 t each), ore in the middle of the bottom level, a plant
    of one block and a dump of two blocks a period, two periods, discount 10 %. The best
    schedule is worth -1,000 / 1.1 + 8,000 / 1.21."""

    BEST_NPV = -1000.0 / 1.1 + 8000.0 / 1.21

    def __init__(self, folder, name="Tiny"):
        E = pyoldb
        self.path = os.path.join(folder, name + ".h5")
        p = self.project = E.createProject(self.path, name)
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 100), vector3s(3, 1, 2)))
        self.model = p.createModel("Pit", grid)
        m = p.getModel(self.model)
        valid = E.createColumn(E.INT, 6)
        for i in range(6):
            valid.setData(i, 1)
        m.getVariable(E.IModel.IS_VALID_ID).pushColumn(0, valid)
        self.plant_value = m.createVariable(filled_field("PlantValue", E.ECONOMIC, E.DOUBLE,
                                                         [-3000, 10000, -3000, -3000, -3000, -3000]))
        self.dump_value = m.createVariable(filled_field("DumpValue", E.ECONOMIC, E.DOUBLE, [-1000] * 6))
        self.grade = m.createVariable(filled_field("Cu", E.AVERAGE, E.DOUBLE, [0.1, 2.0, 0.1, 0, 0, 0]))
        m.getVariable(self.grade).setSettings(E.VariableSettings("Cu", E.PERCENT))
        m.push()
        self.plant = p.createDestination("Plant", E.PROCESS)
        self.dump = p.createDestination("Dump", E.DUMP)
        self.tree = p.createTree("Base")
        t = p.getTree(self.tree)
        self.scenario_id = t.createScenario("S1")
        s = t.getScenario(self.scenario_id)
        s.attachModel(self.model)
        s.attachDestination(self.plant)
        s.attachDestination(self.dump)
        first = s.createPeriod(E.PeriodSettings(2, 1.0, ""))
        s.setEconomicId(E.PeriodEconomicKey(first, self.plant, self.model), self.plant_value)
        s.setEconomicId(E.PeriodEconomicKey(first, self.dump, self.model), self.dump_value)
        s.setProduction(E.PeriodRouteKey(first, E.RouteType.DESTINATION, self.plant), 2000.0)
        s.setProduction(E.PeriodRouteKey(first, E.RouteType.DESTINATION, self.dump), 4000.0)
        s.setEconomicSettings(E.EconomicSettings(0.1, 0.0, 0.0, 0.0))
        s.setConfigurationSettings(self.model, E.ConfigurationSettings(2.0, 0, 45.0, 0))
        s.setRecoverySettings(E.RecoveryKey(self.plant, self.model, self.grade), E.RecoverySettings(0.9))
        s.setSettings(E.ScenarioSettings("S1", "", 1))
        s.push()

    def close(self):
        """Lets go of the project so that another program can open the file."""
        self.project = None
