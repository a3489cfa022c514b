"""Small real projects made through the module, in a scratch folder per test."""

import os
import shutil
import tempfile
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
