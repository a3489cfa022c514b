"""The module frame: import, registration, argument conversion and failures."""

import faulthandler
import importlib
import sys
import threading
import time
import unittest

import pyoldb
from docs import doc_texts
from fixtures import LockWatch, ScratchTest, SmallProject, small_grid_info, vector3d, vector3s

PATIENCE = 60  # seconds before a wait counts as a deadlock

# Every module function, in registration order, with the text of each overload.
FUNCTION_DOCS = [
    ("createProgress", ["Creates a progress tracker with optional callbacks."]),
    ("createColumn", ["Creates a new data column of the specified type and size."]),
    ("createColumnDataCache", ["Creates a reusable cache for detached data columns."]),
    ("createTemporaryVariable", ["Creates a memory-only temporary variable."]),
    ("createTemporarySurface", ["Creates a memory-only temporary surface."]),
    ("readProjectName", ["Reads the name of a project from its file path without loading the whole project."]),
    ("createProject", ["Creates a new project file."]),
    ("readProject", ["Loads an existing project from a file."]),
    ("updateProject", ["Saves project changes to the file."]),
    ("eraseProject", ["Deletes a project file."]),
    ("copyProject", ["Copies a project file to a new location."]),
    ("hasModel", ["Checks if a model exists in the project."]),
    ("listModels", ["Returns a list of (ID, Name) pairs for all models in the project."]),
    ("createModel", ["Creates a new model in the project."]),
    ("readModel", ["Loads a model's data into memory."]),
    ("updateModel", ["Saves model changes to the database."]),
    ("eraseModel", ["Removes a model from the project."]),
    ("copyModel", ["Copies a model and returns the new ID."]),
    ("exportModelToCsv", ["Exports a model to a reimportable CSV file."]),
    ("hasVariable", ["Checks if a variable exists within a model."]),
    ("listVariables", ["Returns a list of (ID, Name) pairs for all variables in a model."]),
    ("createVariable", ["Creates a variable in a model using a template.",
                        "Creates a variable in a model with specific coordinates."]),
    ("createVariables", ["Creates multiple variables in a model."]),
    ("readVariable", ["Loads variable data into memory."]),
    ("updateVariable", ["Saves variable changes to the database."]),
    ("eraseVariable", ["Removes a variable from a model."]),
    ("copyVariable", ["Copies a variable and returns the new ID."]),
    ("hasSurface", ["Checks if a surface exists in a model."]),
    ("listSurfaces", ["Returns a list of (ID, Name) pairs for all surfaces in a model."]),
    ("createSurface", ["Creates a surface in a model."]),
    ("readSurface", ["Loads surface data into memory."]),
    ("updateSurface", ["Saves surface changes to the database."]),
    ("eraseSurface", ["Removes a surface from a model."]),
    ("copySurface", ["Copies a surface and returns the new ID."]),
    ("hasDestination", ["Checks if a destination exists."]),
    ("listDestinations", ["Returns a list of (ID, Name) pairs for all destinations."]),
    ("createDestination", ["Creates a new destination."]),
    ("readDestination", ["Loads destination data into memory."]),
    ("eraseDestination", ["Removes a destination."]),
    ("updateDestination", ["Saves destination changes."]),
    ("copyDestination", ["Copies a destination and returns the new ID."]),
    ("hasTree", ["Checks if a tree exists."]),
    ("listTrees", ["Returns a list of (ID, Name) pairs for all trees."]),
    ("createTree", ["Creates a new tree."]),
    ("readTree", ["Loads tree data into memory."]),
    ("updateTree", ["Saves tree changes."]),
    ("eraseTree", ["Removes a tree."]),
    ("copyTree", ["Copies a tree and returns the new ID."]),
    ("hasScenario", ["Checks if a scenario exists in a tree."]),
    ("listScenarios", ["Returns a list of (ID, Name) pairs for all scenarios in a tree."]),
    ("createScenario", ["Creates a new scenario in a tree."]),
    ("readScenario", ["Loads scenario data into memory."]),
    ("updateScenario", ["Saves scenario changes."]),
    ("eraseScenario", ["Removes a scenario from a tree."]),
    ("copyScenario", ["Copies a scenario to another tree."]),
    ("hasResult", ["Checks if a scenario has results."]),
    ("createResult", ["Creates result containers for a scenario."]),
    ("readResult", ["Loads results into memory."]),
    ("updateResult", ["Saves results to the database."]),
    ("eraseResult", ["Removes results from a scenario."]),
    ("exportResult", ["Exports results to external files."]),
    ("generateIndicators", ["Runs internal Python logic to generate result indicators."]),
    ("convertOldToNewProject", ["Converts a legacy project file to the new format."]),
    ("readOldScenario", ["Imports a legacy scenario file."]),
    ("parseCsvVariables", ["Parses variables from a CSV file."]),
    ("parseVariableType", ["Casts a generic variable to a specific semantic type."]),
    ("parseExpression", ["Evaluates a mathematical expression to create a new variable."]),
    ("parseExpressionPreview", ["Previews expression evaluation for a single block."]),
    ("parseCsvSurface", ["Parses a surface from a CSV file."]),
    ("createGrid", ["Creates an immutable grid from its settings."]),
    ("parseGrid", ["Infers grid parameters from coordinate variables."]),
    ("parseSpacings", ["Infers grid cell spacings from coordinate variables.",
                       "Infers grid cell spacings with rotation."]),
    ("parseOrigins", ["Infers grid origins from coordinate variables and spacing."]),
    ("parseSizes", ["Infers grid sizes from coordinate variables, spacing and origin.",
                    "Infers grid sizes with rotation."]),
    ("isValidGrid", ["Checks if coordinate variables are compatible with a grid."]),
    ("isValidImportGrid", []),
    ("parseImportSpacings", []),
    ("initLogger", ["Initializes the library logger."]),
]

CLASSES = ["SortOrder", "VariableUnit", "DataType", "VariableType", "VariableSource", "SurfaceSource",
           "DestinationType", "ScenarioStatus", "ScenarioValidation", "MethodType", "FileType", "RouteType",
           "ResultType", "ResultVariableType", "ResultSurfaceType", "ResultIndicatorType", "Vector2s",
           "Vector2d", "Vector3s", "Vector3d", "ProjectSettings", "ModelSettings", "ModelCsvExportSettings",
           "DestinationSettings", "VariableSettings", "SurfaceSettings", "ResultSettings", "TreeSettings",
           "ScenarioSettings", "GroupSettings", "PeriodSettings", "StockPileSettings", "RecoverySettings",
           "ConfigurationSettings", "EconomicSettings", "ReportsSettings", "SumConstraintSettings",
           "AverageConstraintSettings", "OperationalConstraintSettings", "ProjectInfo", "ModelInfo",
           "DestinationInfo", "VariableInfo", "SurfaceInfo", "GridInfo", "TreeInfo", "ScenarioInfo",
           "ResultInfo", "ColumnInfo", "ProgressSnapshot", "ProgressCallbacks", "IProgress", "ScenarioKey",
           "ModelVariableKey", "ModelSurfaceKey", "VariableColumnKey", "SurfaceColumnKey",
           "ResultVariableKey", "ResultSurfaceKey", "ResultIndicatorKey", "RecoveryKey",
           "GroupDestinationKey", "PeriodRouteKey", "PeriodEconomicKey", "PeriodVariableConstraintKey",
           "PeriodOperationalKey", "IColumn", "IGrid", "IVariable", "Vector3v", "ISurface", "IDestination",
           "IModel", "IResult", "IColumnDataCache", "IScenario", "ITree", "QueueItemData", "IQueue",
           "IProject"]

INTERFACES = ["IColumn", "IColumnDataCache", "IGrid", "IVariable", "ISurface", "IDestination", "IModel",
              "IResult", "IScenario", "ITree", "IQueue", "IProject", "IProgress"]


class ModuleTest(unittest.TestCase):
    def test_has_no_docstring_and_every_registered_name(self):
        self.assertIsNone(pyoldb.__doc__)
        for name in CLASSES + [f for f, _ in FUNCTION_DOCS]:
            self.assertTrue(hasattr(pyoldb, name), name)
        functions = [n for n, v in vars(pyoldb).items()
                     if callable(v) and type(v).__name__ == "builtin_function_or_method"]
        self.assertEqual(sorted(functions), sorted(f for f, _ in FUNCTION_DOCS))
        self.assertEqual(len(FUNCTION_DOCS), 78)

    def test_import_again_gives_the_registered_module(self):
        first = sys.modules.pop("pyoldb")
        try:
            again = importlib.import_module("pyoldb")
            self.assertIs(again, first)
            self.assertIs(again.IProject, first.IProject)
        finally:
            sys.modules["pyoldb"] = first

    def test_every_function_carries_its_text(self):
        for name, texts in FUNCTION_DOCS:
            with self.subTest(name):
                self.assertEqual(doc_texts(getattr(pyoldb, name)), texts)

    def test_interfaces_have_no_constructor_and_no_docstring(self):
        for name in INTERFACES:
            with self.subTest(name):
                cls = getattr(pyoldb, name)
                self.assertIsNone(cls.__doc__)
                with self.assertRaisesRegex(TypeError, "No constructor defined"):
                    cls()


class ArgumentConversionTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.small = SmallProject(self.folder)

    def test_ids_take_only_integers_in_32_bits(self):
        p = self.small.project
        for bad in (-1, 2 ** 32, 1.0, 2.5, "1", None):
            with self.subTest(bad=bad), self.assertRaises(TypeError) as caught:
                pyoldb.hasTree(p, bad)
            self.assertIn("incompatible function arguments", str(caught.exception))
            self.assertIn("(project: pyoldb.IProject, treeId: int) -> bool", str(caught.exception))
        self.assertTrue(pyoldb.hasTree(p, self.small.base))
        self.assertFalse(pyoldb.hasTree(p, 2 ** 32 - 1))

    def test_enumeration_parameters_take_members_only(self):
        p = self.small.project
        for bad in (0, 1, pyoldb.RouteType.DESTINATION, "PROCESS"):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                pyoldb.createDestination(p, "Mill", bad)
        self.assertGreater(pyoldb.createDestination(p, "Mill", pyoldb.DestinationType.PROCESS), 0)

    def test_progress_callbacks_take_none(self):
        name = pyoldb.readProjectName(self.small.path)
        self.assertEqual(name, "Pit")
        self.assertIsNotNone(pyoldb.readProject(self.small.path, None))
        self.assertIsNotNone(pyoldb.readProject(self.small.path, callbacks=None))
        with self.assertRaises(TypeError):
            pyoldb.readProject(self.small.path, 5)

    def test_overloads_are_chosen_by_count_class_and_keyword(self):
        p, s = self.small.project, self.small
        template = pyoldb.createTemporaryVariable("Twice", pyoldb.OTHER, 1, pyoldb.DOUBLE, 4)
        by_template = pyoldb.createVariable(p, s.model, template)
        by_coordinates = pyoldb.createVariable(p, s.model, s.coords, s.fields[3])
        by_keywords = pyoldb.createVariable(project=p, modelId=s.model, variable=template, callbacks=None)
        self.assertEqual(len({by_template, by_coordinates, by_keywords}), 3)
        # The coordinate overload places rows: the copy of "Cu" reads like "Cu".
        names = dict(pyoldb.listVariables(p, s.model))
        self.assertEqual(names[by_coordinates], "Cu")
        self.assertEqual(names[by_template], "Twice")

        self.assertIsInstance(pyoldb.parseSpacings(s.coords), pyoldb.Vector3d)
        self.assertIsInstance(pyoldb.parseSpacings(s.coords, 0.0, pyoldb.Vector3d()), pyoldb.Vector3d)
        with self.assertRaises(TypeError):
            pyoldb.parseSpacings(s.coords, 0.0)


class FailureTest(ScratchTest):
    def test_a_library_failure_arrives_as_runtime_error_with_its_message(self):
        bogus = self.write("bogus.h5", "not a project")
        with self.assertRaises(RuntimeError) as caught:
            pyoldb.readProject(bogus)
        message = str(caught.exception)
        self.assertNotEqual(message, "Caught an unknown exception!")
        self.assertIn("bogus.h5", message)

        with self.assertRaisesRegex(RuntimeError, "No decision tree has the id 12345"):
            pyoldb.readTree(pyoldb.createProject(self.path("Empty.h5"), "Empty"), 12345)

    def test_an_object_outlives_the_object_that_returned_it(self):
        small = SmallProject(self.folder)
        grid = pyoldb.createGrid(small_grid_info())
        model_id = pyoldb.createModel(small.project, "Second", grid)
        del grid
        del small.project
        project = pyoldb.readProject(small.path)
        self.assertTrue(pyoldb.hasModel(project, model_id))


class LockReleaseTest(LockWatch, ScratchTest):
    """The six lock-releasing functions let another Python thread run while the library
    works; the others keep the lock."""

    def test_project_file_functions_wait_inside_the_library_without_the_lock(self):
        """Each waits, inside the library, for another thread that is opening the same
        file and whose progress callback goes on only when a third Python thread says so;
        were the lock kept while waiting, that thread could never run."""
        small = SmallProject(self.folder)
        path = small.path
        del small

        def create_over_open_file():
            with self.assertRaisesRegex(RuntimeError, "is open"):
                pyoldb.createProject(path, "Again")

        cases = [
            ("readProjectName", lambda: pyoldb.readProjectName(path)),
            ("readProject", lambda: pyoldb.readProject(path)),
            ("createProject", create_over_open_file),
            ("copyProject", lambda: pyoldb.copyProject(path, self.path("Copy.h5"))),
        ]
        for name, call in cases:
            with self.subTest(name):
                opening, go_on, opened = threading.Event(), threading.Event(), []
                callbacks = pyoldb.ProgressCallbacks()

                def progress(_context, _share):
                    if not opening.is_set():
                        opening.set()
                        go_on.wait(PATIENCE)

                callbacks.progress = progress
                opener = threading.Thread(target=lambda: opened.append(pyoldb.readProject(path, callbacks)))
                releaser = threading.Thread(target=lambda: (time.sleep(0.2), go_on.set()))
                faulthandler.dump_traceback_later(PATIENCE, exit=True, file=sys.stderr)
                try:
                    opener.start()
                    self.assertTrue(opening.wait(PATIENCE))
                    releaser.start()
                    call()
                    opener.join()
                    releaser.join()
                finally:
                    faulthandler.cancel_dump_traceback_later()
                self.assertEqual(len(opened), 1)
                del opened[:]  # closes the project for the next case

    def test_grid_checks_let_another_thread_run(self):
        coords, grid = self.large_coordinates()
        progress = pyoldb.createProgress()
        cases = [
            ("isValidImportGrid", lambda i: pyoldb.isValidImportGrid(coords, grid, progress)),
            ("parseImportSpacings", lambda i: pyoldb.parseImportSpacings(coords, 0.0, pyoldb.Vector3d(), progress)),
        ]
        for name, call in cases:
            with self.subTest(name):
                self.assertGreater(self.runs_beside(call, 20), 0)

    @staticmethod
    def large_coordinates():
        """Coordinates of the 160,000 blocks of a 40 x 40 x 100 grid of 10 m cells: enough
        work per grid check for a waiting thread to take the lock meanwhile."""
        import numpy
        nx, ny, nz = 40, 40, 100
        index = numpy.arange(nx * ny * nz)
        coords = pyoldb.Vector3v()
        fields = []
        for name, var_type, values in (("X", pyoldb.X, index % nx), ("Y", pyoldb.Y, index // nx % ny),
                                       ("Z", pyoldb.Z, index // (nx * ny))):
            field = pyoldb.createTemporaryVariable(name, var_type, 1, pyoldb.DOUBLE, len(index))
            field.readColumn(0).getAllData()[:] = values * 10.0 + 5.0
            fields.append(field)
        coords.x, coords.y, coords.z = fields
        grid = pyoldb.createGrid(pyoldb.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0),
                                                 vector3s(nx, ny, nz)))
        return coords, grid

    def test_a_lock_keeping_function_lets_no_thread_run(self):
        small = SmallProject(self.folder)
        self.assertEqual(self.runs_beside(lambda i: pyoldb.listTrees(small.project), 300), 0)


class ProgressCallbackTest(ScratchTest):
    def test_read_project_reports_shares_of_one_through_a_python_callable(self):
        small = SmallProject(self.folder)
        path = small.path
        del small  # closed, so that reading opens the file again
        shares, texts = [], []
        callbacks = pyoldb.ProgressCallbacks()
        callbacks.progress = lambda context, share: shares.append((context, share))
        callbacks.info = lambda context, text: texts.append(text)
        callbacks.aborted = lambda context: False
        project = pyoldb.readProject(path, callbacks)
        self.assertTrue(pyoldb.hasTree(project, pyoldb.listTrees(project)[0][0]))
        self.assertTrue(shares)
        self.assertTrue(all(context is None and 0.0 <= share <= 1.0 for context, share in shares), shares)
        self.assertEqual(shares[-1][1], 1.0)
        self.assertTrue(all(isinstance(t, str) for t in texts))

    def test_a_raising_callback_reaches_the_caller(self):
        small = SmallProject(self.folder)
        path = small.path
        del small

        def refuse(context, share):
            raise KeyError("stop here")

        callbacks = pyoldb.ProgressCallbacks()
        callbacks.progress = refuse
        with self.assertRaisesRegex(KeyError, "stop here"):
            pyoldb.readProject(path, callbacks)

    def test_cancelling_through_aborted_fails_with_the_library_message(self):
        callbacks = pyoldb.ProgressCallbacks()
        callbacks.aborted = lambda context: True
        with self.assertRaisesRegex(RuntimeError, "cancelled"):
            pyoldb.createProject(self.path("Never.h5"), "Never", callbacks)


if __name__ == "__main__":
    unittest.main()
