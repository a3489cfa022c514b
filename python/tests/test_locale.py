"""A script that switches to a decimal comma (locale.setlocale, as a planner's script may)
makes projects that open in "C" with their values, and reads with their values the
projects made in "C": numbers in the file never follow the locale."""

import functools
import json
import os
import subprocess
import sys
import unittest

import pyoldb as E
from fixtures import ScratchTest, filled_field, vector3d, vector3s

COMMA_LOCALE = "de_DE.UTF-8"
# Made into the build folder when configuring; the children find it through LOCPATH.
LOCALES = os.environ.get("OL_TEST_LOCALES", "")

# The child: switches the whole process to the decimal comma, then writes the project or
# prints what it reads.
CHILD = r"""
import json, locale, sys
import test_locale
locale.setlocale(locale.LC_ALL, sys.argv[1])
if locale.localeconv()["decimal_point"] != ",":
    sys.exit("no decimal comma")
if sys.argv[2] == "write":
    test_locale.write_project(sys.argv[3])
else:
    print(json.dumps(test_locale.read_project(sys.argv[3])))
"""

CELLS = 6


def write_project(path):
    """A project with fractional values in each kind of record: grid, model defaults,
    block values, surface, scenario entries, result settings and indicators."""
    p = E.createProject(path, "Pit")
    grid = E.createGrid(E.GridInfo(12.5, vector3d(2.5, 2.5, 1.25), vector3d(100.25, 200.5, 300.75), vector3s(3, 1, 2)))
    model = p.createModel("BM", grid)
    m = p.getModel(model)
    cu = m.createVariable(filled_field("Cu", E.AVERAGE, E.DOUBLE, [0.125 * i - 1.1 for i in range(CELLS)]))
    m.createSurface(E.createTemporarySurface("topo", 3, 310.75))
    m.push()
    p.setConfigurationSettings(model, E.ConfigurationSettings(2.65, 0, 42.5, 0))
    E.updateModel(p, model)
    mill = p.createDestination("Mill", E.PROCESS)
    tree = p.createTree("Base")
    t = p.getTree(tree)
    s = t.getScenario(t.createScenario("S1"))
    s.attachModel(model)
    s.attachDestination(mill)
    first = s.createPeriod(E.PeriodSettings(4294967295, 0.25, "quarters"))
    s.setProduction(E.PeriodRouteKey(first, E.RouteType.DESTINATION, mill), 1234.5)
    average = E.AverageConstraintSettings()
    average.averageMin, average.penaltyMin = 0.35, 1500.75
    s.setAverageConstraintSettings(E.PeriodVariableConstraintKey(first, E.RouteType.DESTINATION, mill, model, cu),
                                   average)
    geometry = E.OperationalConstraintSettings()
    geometry.miningWidth, geometry.verticalAdvance = 40.5, 60.25
    s.setOperationalConstraintSettings(E.PeriodOperationalKey(first, model), geometry)
    s.setEconomicSettings(E.EconomicSettings(0.075, 0.5, 1.25, 2.75))
    s.setStockPileSettings(mill, E.StockPileSettings(1500.25))
    s.setRecoverySettings(E.RecoveryKey(mill, model, cu), E.RecoverySettings(0.875))
    s.push()
    s.createResult(2)
    r = s.getResult()
    r.setSettings(E.ResultSettings(12.75, ["within 0.25 % of the bound"]))
    npv = E.createColumn(E.DOUBLE, 2)
    npv.setData(0, 1500000.25)
    npv.setData(1, -0.1)
    r.pushIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV), npv)
    r.push()


def read_project(path):
    """The fractional values of write_project's project, by name."""
    p = E.readProject(path)
    model = p.getModelIds()[0]
    m = p.getModel(model)
    g = m.getGrid().getInfo()
    cu = [v for v in m.getVariableIds() if m.getVariable(v).getInfo().name == "Cu"][0]
    values = m.getVariable(cu).readColumn(0)
    topo = [v for v in m.getSurfaceIds() if m.getSurface(v).getInfo().name == "topo"][0]
    surface = m.getSurface(topo).readColumn()
    mill = p.getDestinationIds()[0]
    t = p.getTree(p.getTreeIds()[0])
    s = t.getScenario(t.getScenarioIds()[0])
    average = s.getAverageConstraintSettings(E.PeriodVariableConstraintKey(1, E.RouteType.DESTINATION, mill, model, cu))
    geometry = s.getOperationalConstraintSettings(E.PeriodOperationalKey(1, model))
    economics = s.getEconomicSettings()
    result = s.getResult()
    npv = result.readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV))
    return {
        "grid": [g.azimuth, g.spacings.z, g.origins.x, g.origins.y, g.origins.z],
        "block values": [values.getData(i) for i in range(CELLS)],
        "elevation": surface.getData(2),
        "model defaults": [p.getConfigurationSettings(model).densityValue, p.getConfigurationSettings(model).slopeValue],
        "timeframe": s.getPeriodSettings(1).timeframe,
        "capacity": s.getProduction(E.PeriodRouteKey(1, E.RouteType.DESTINATION, mill)),
        "average": [average.averageMin, average.penaltyMin],
        "geometry": [geometry.miningWidth, geometry.verticalAdvance],
        "economics": [economics.discountRate, economics.discountFromZero, economics.rehandlingStock,
                      economics.miningCost],
        "stockpile": s.getStockPileSettings(mill).stockLimit,
        "recovery": s.getRecoverySettings(E.RecoveryKey(mill, model, cu)).value,
        "processing time": result.getInfo().processingTime,
        "warnings": list(result.getInfo().warnings),
        "npv": [npv.getData(0), npv.getData(1)],
    }


EXPECTED = {
    "grid": [12.5, 1.25, 100.25, 200.5, 300.75],
    "block values": [0.125 * i - 1.1 for i in range(CELLS)],
    "elevation": 310.75,
    "model defaults": [2.65, 42.5],
    "timeframe": 0.25,
    "capacity": 1234.5,
    "average": [0.35, 1500.75],
    "geometry": [40.5, 60.25],
    "economics": [0.075, 0.5, 1.25, 2.75],
    "stockpile": 1500.25,
    "recovery": 0.875,
    "processing time": 12.75,
    "warnings": ["within 0.25 % of the bound"],
    "npv": [1500000.25, -0.1],
}


def child_environment():
    env = dict(os.environ)
    # LOCPATH hides the machine's own locales: set only where the build made one.
    if LOCALES and os.path.isdir(os.path.join(LOCALES, COMMA_LOCALE)):
        env["LOCPATH"] = LOCALES
    here = os.path.dirname(os.path.abspath(__file__))
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [here, env.get("PYTHONPATH", "")]))
    return env


def in_comma_locale(*args):
    """Runs the child in the comma locale; its output."""
    done = subprocess.run([sys.executable, "-B", "-c", CHILD, COMMA_LOCALE] + list(args), env=child_environment(),
                          capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        raise AssertionError("the child in %s failed:\n%s" % (COMMA_LOCALE, done.stderr))
    return done.stdout


@functools.lru_cache(maxsize=None)
def comma_locale_missing():
    """Why the test skips: no comma locale, neither the build's nor the machine's."""
    probe = "import locale, sys; locale.setlocale(locale.LC_ALL, sys.argv[1]); " \
            "sys.exit(locale.localeconv()['decimal_point'] != ',')"
    if subprocess.run([sys.executable, "-c", probe, COMMA_LOCALE], env=child_environment(),
                      capture_output=True, timeout=60).returncode != 0:
        return "no locale %s with a decimal comma (localedef and the package locales make it into the build folder)" \
            % COMMA_LOCALE
    return None


class LocaleRegressionTest(ScratchTest):

    def setUp(self):
        super().setUp()
        why = comma_locale_missing()
        if why:
            self.skipTest(why)

    def test_written_with_a_decimal_comma_opens_in_c_with_its_values(self):
        path = self.path("comma.h5")
        in_comma_locale("write", path)
        self.assertEqual(read_project(path), EXPECTED)

    def test_written_in_c_reads_with_a_decimal_comma_with_its_values(self):
        path = self.path("c.h5")
        write_project(path)
        self.assertEqual(json.loads(in_comma_locale("read", path)), EXPECTED)

    def test_written_and_read_with_a_decimal_comma(self):
        path = self.path("both.h5")
        in_comma_locale("write", path)
        self.assertEqual(json.loads(in_comma_locale("read", path)), EXPECTED)


if __name__ == "__main__":
    unittest.main()
