"""Module functions over real project files made through the module."""

import os
import unittest

import pyoldb
from fixtures import ScratchTest, SmallProject, vector3d, vector3s

E = pyoldb


class ProjectFunctionsTest(ScratchTest):
    def test_a_new_project_has_nothing_and_reads_back_by_name(self):
        path = self.path("Fresh.h5")
        project = E.createProject(path, "Fresh")
        self.assertEqual(E.listTrees(project), [])
        self.assertEqual(E.listModels(project), [])
        self.assertEqual(E.listDestinations(project), [])
        self.assertEqual(E.readProjectName(path), "Fresh")
        copy = E.copyProject(path, self.path("Copy.h5"))
        self.assertEqual(E.readProjectName(self.path("Copy.h5")), "Fresh")
        del project, copy
        E.eraseProject(self.path("Copy.h5"))
        self.assertFalse(os.path.exists(self.path("Copy.h5")))
        with self.assertRaisesRegex(RuntimeError, "is open"):
            keep = E.readProject(path)
            E.eraseProject(path)

    def test_a_path_with_a_nul_names_no_file(self):
        path = self.path("Pit.h5")
        E.createProject(path, "Pit")
        nul = path + "\0.ignored"
        calls = [
            ("readProject", lambda: E.readProject(nul)),
            ("readProjectName", lambda: E.readProjectName(nul)),
            ("createProject", lambda: E.createProject(self.path("New.h5\0"), "New")),
            ("copyProject", lambda: E.copyProject(path, self.path("Copy.h5\0x"))),
            ("eraseProject", lambda: E.eraseProject(nul)),
            ("parseCsvVariables", lambda: E.parseCsvVariables(self.write("b.csv", "X\n1\n") + "\0")),
            ("initLogger", lambda: E.initLogger(self.path("log\0"))),
        ]
        for name, call in calls:
            with self.subTest(call=name):
                with self.assertRaisesRegex(ValueError, "NUL"):
                    call()
        self.assertEqual(sorted(os.listdir(self.folder)), ["Pit.h5", "b.csv"])
        self.assertEqual(E.readProjectName(path), "Pit")

    def test_opening_a_project_from_a_callback_of_its_own_opening_is_refused(self):
        path = self.path("Pit.h5")
        E.createProject(path, "Pit")  # closed again at once
        inner = []

        def progress(_context, share):
            if inner:
                return
            for call in (lambda: E.readProject(path), lambda: E.readProjectName(path)):
                try:
                    call()
                    inner.append("opened")
                except RuntimeError as e:
                    inner.append(str(e))

        callbacks = E.ProgressCallbacks()
        callbacks.progress = progress
        project = E.readProject(path, callbacks)
        self.assertEqual(len(inner), 2)
        for text in inner:
            self.assertIn("is being opened by this very call", text)
        self.assertEqual(E.listTrees(project), [])

    def test_families_list_create_copy_and_erase(self):
        s = SmallProject(self.folder)
        p = s.project
        self.assertEqual(E.listTrees(p), [(s.base, "Base"), (s.prices, "Prices")])
        self.assertEqual(E.listScenarios(p, s.base), [(s.s1, "S1"), (s.s2, "S2")])
        self.assertEqual(E.listDestinations(p), [(s.plant, "Plant"), (s.dump, "Dump")])
        self.assertEqual(E.listModels(p), [(s.model, "Blocks")])
        names = [name for _, name in E.listVariables(p, s.model)]
        self.assertEqual(names, ["isValid", "X", "Y", "Z", "Cu", "Density", "Value", "Name", "Code"])
        self.assertIsInstance(E.listTrees(p)[0], tuple)

        copied_tree = E.copyTree(p, s.base)
        self.assertNotIn(copied_tree, (s.base, s.prices))
        self.assertEqual(len(E.listScenarios(p, copied_tree)), 2)
        self.assertTrue(E.eraseTree(p, copied_tree))
        self.assertFalse(E.hasTree(p, copied_tree))

        key = E.ScenarioKey(s.base, s.s2)
        moved = E.copyScenario(p, key, s.prices, False)
        self.assertTrue(E.hasScenario(p, E.ScenarioKey(s.prices, moved)))
        self.assertTrue(E.eraseScenario(p, E.ScenarioKey(s.prices, moved)))
        self.assertFalse(E.hasScenario(p, E.ScenarioKey(s.prices, moved)))

        mill = E.copyDestination(p, s.plant)
        self.assertTrue(E.hasDestination(p, mill))
        self.assertIsNone(E.updateDestination(p, mill))
        self.assertIsNone(E.readDestination(p, mill))
        self.assertTrue(E.eraseDestination(p, mill))

        cu = E.ModelVariableKey(s.model, s.field_id("Cu"))
        self.assertTrue(E.hasVariable(p, cu))
        cu_copy = E.copyVariable(p, cu)
        self.assertTrue(E.eraseVariable(p, E.ModelVariableKey(s.model, cu_copy)))
        self.assertIsNone(E.readVariable(p, cu))
        self.assertIsNone(E.updateVariable(p, cu))
        self.assertFalse(E.eraseVariable(p, E.ModelVariableKey(s.model, E.IModel.IS_VALID_ID)))

        second = E.copyModel(p, s.model)
        self.assertEqual(len(E.listModels(p)), 2)
        self.assertTrue(E.eraseModel(p, second))
        self.assertIsNone(E.readModel(p, s.model))
        self.assertIsNone(E.updateModel(p, s.model))
        self.assertIsNone(E.readTree(p, s.base))
        self.assertIsNone(E.updateTree(p, s.base))
        self.assertIsNone(E.readScenario(p, key))
        self.assertIsNone(E.updateScenario(p, key))

    def test_surfaces(self):
        s = SmallProject(self.folder)
        p = s.project
        top = E.createTemporarySurface("Topo", 4, 12.0)
        sid = E.createSurface(p, s.model, top)
        skey = E.ModelSurfaceKey(s.model, sid)
        self.assertEqual(E.listSurfaces(p, s.model), [(sid, "Topo")])
        self.assertTrue(E.hasSurface(p, skey))
        other = E.copySurface(p, skey)
        self.assertNotEqual(other, sid)
        self.assertIsNone(E.readSurface(p, skey))
        self.assertIsNone(E.updateSurface(p, skey))
        self.assertTrue(E.eraseSurface(p, E.ModelSurfaceKey(s.model, other)))

        csv = self.write("top.csv", "X,Y,Z\n5,5,100\n15,5,101\n5,15,102\n15,15,103\n")
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(2, 2, 1)))
        parsed = E.parseCsvSurface(csv, grid)
        self.assertIsInstance(parsed, E.ISurface)

    def test_results_of_a_scenario(self):
        s = SmallProject(self.folder)
        p = s.project
        key = E.ScenarioKey(s.base, s.s1)
        self.assertFalse(E.hasResult(p, key))
        with self.assertRaisesRegex(RuntimeError, "no stored result"):
            E.readResult(p, key)
        E.createResult(p, key, 2)
        self.assertTrue(E.hasResult(p, key))
        self.assertIsNone(E.readResult(p, key))
        self.assertIsNone(E.updateResult(p, key))
        self.assertIsNone(E.eraseResult(p, key))
        self.assertFalse(E.hasResult(p, key))

    def test_export_without_settings_leaves_out_the_type_prefixes(self):
        s = SmallProject(self.folder)
        plain, prefixed = self.path("plain.csv"), self.path("prefixed.csv")
        E.exportModelToCsv(s.project, s.model, plain)
        E.exportModelToCsv(s.project, s.model, prefixed, E.ModelCsvExportSettings(True))
        with open(plain) as f:
            header = f.readline()
        with open(prefixed) as f:
            header_prefixed = f.readline()
        self.assertIn("Cu", header)
        self.assertNotIn("%Cu", header)
        self.assertIn("%Cu", header_prefixed)
        again = E.parseCsvVariables(plain)
        self.assertEqual(len(again), len(s.fields))

    def test_grid_functions_and_expressions(self):
        s = SmallProject(self.folder)
        grid = E.parseGrid(s.coords)
        info = grid.getInfo()
        self.assertEqual((info.sizes.x, info.sizes.y, info.sizes.z), (2, 2, 1))
        self.assertEqual(E.createGrid().getInfo().sizes.x, 0)
        spacing = E.parseSpacings(s.coords)
        self.assertEqual((spacing.x, spacing.y), (10.0, 10.0))
        spacing.z = 10.0  # one level: nothing to infer the height from
        origin = E.parseOrigins(s.coords, spacing)
        sizes = E.parseSizes(s.coords, spacing, origin)
        self.assertEqual((spacing.x, origin.x, sizes.y), (10.0, 0.0, 2))
        self.assertEqual(E.parseSizes(s.coords, 0.0, spacing, origin).x, 2)
        self.assertTrue(E.isValidGrid(s.coords, grid))
        self.assertTrue(E.isValidImportGrid(s.coords, grid, E.createProgress()))
        self.assertEqual(E.parseImportSpacings(s.coords, 0.0, origin, E.createProgress()).y, 10.0)

        model = s.project.getModel(s.model)
        cu = s.field_id("Cu")
        twice = E.parseExpression("Twice", E.OTHER, E.DOUBLE, "[%d] * 2" % cu, model)
        self.assertIsInstance(twice, E.IVariable)
        self.assertEqual(E.parseExpressionPreview(vector3d(5, 5, 5), 0, E.DOUBLE, "[%d] * 2" % cu, model), 3.0)
        self.assertIsInstance(E.parseExpressionPreview(vector3d(5, 5, 5), 0, E.INT, "1 + 1", model), int)
        self.assertIsInstance(E.parseVariableType(s.fields[7], E.OTHER), E.IVariable)
        with self.assertRaises(RuntimeError):
            E.parseExpression("Bad", E.OTHER, E.DOUBLE, "[", model)

    def test_logger_writes_failed_operations(self):
        log = self.path("oldb.log")
        E.initLogger(log)
        try:
            with self.assertRaises(RuntimeError):
                E.readProject(self.path("missing.h5"))
        finally:
            E.initLogger("")
        with open(log) as f:
            self.assertIn("readProject", f.read())


class CoordinateTripleTest(ScratchTest):
    def test_a_new_triple_is_empty_and_keeps_the_fields_it_is_given(self):
        v = E.Vector3v()
        self.assertEqual((v.x, v.y, v.z), (None, None, None))
        s = SmallProject(self.folder)
        v.x = s.fields[0]
        self.assertIs(v.x, s.fields[0])
        self.assertIsNone(v.z)
        with self.assertRaises(TypeError):
            v.y = 3
        self.assertIsNone(E.Vector3v.__doc__)

    def test_a_triple_without_z_passes_an_empty_field(self):
        s = SmallProject(self.folder)
        partial = E.Vector3v()
        partial.x, partial.y = s.fields[0], s.fields[1]
        with self.assertRaises(RuntimeError):
            E.createVariable(s.project, s.model, partial, s.fields[3])


class UnitTablesTest(unittest.TestCase):
    def test_tables(self):
        U, T, D = E.VariableUnit, E.VariableType, E.DataType
        self.assertEqual(list(E.VARIABLES_UNITS_NAMES.items()), [
            (U.DEGREE, "degree"), (U.DESTINATION_INDEX, "destination index"), (U.METER, "meter"),
            (U.MONEY, "money"), (U.TONNAGE_PER_CUBIC_METER, "ton/m3"), (U.PERCENT, "%"), (U.PPM, "ppm"),
            (U.UNDEFINED, "undefined")])
        units = {T.X: [U.METER], T.Y: [U.METER], T.Z: [U.METER], T.AVERAGE: [U.PERCENT, U.PPM],
                 T.DENSITY: [U.TONNAGE_PER_CUBIC_METER], T.ECONOMIC: [U.MONEY], T.RECOVERY: [U.PERCENT],
                 T.SLOPE: [U.DEGREE], T.SUM: [U.UNDEFINED], T.PREDEFINED_DESTINATIONS: [U.DESTINATION_INDEX],
                 T.SKIP: [U.UNDEFINED], T.OTHER: [U.UNDEFINED]}
        self.assertEqual(E.VARIABLES_VALID_UNITS, units)
        any_type = [D.INT, D.DOUBLE, D.STRING]
        types = {t: [D.DOUBLE] for t in units}
        types.update({T.PREDEFINED_DESTINATIONS: [D.INT], T.SKIP: any_type, T.OTHER: any_type})
        self.assertEqual(E.VARIABLES_VALID_DATA_TYPES, types)
        for table in (E.VARIABLES_UNITS_NAMES, E.VARIABLES_VALID_UNITS, E.VARIABLES_VALID_DATA_TYPES):
            self.assertIs(type(table), dict)

    def test_keys_are_members_not_integers(self):
        self.assertEqual(E.VARIABLES_UNITS_NAMES[E.PERCENT], "%")
        self.assertNotIn(5, E.VARIABLES_UNITS_NAMES)
        self.assertEqual(E.VARIABLES_VALID_UNITS[E.AVERAGE], [E.PERCENT, E.PPM])


if __name__ == "__main__":
    unittest.main()
