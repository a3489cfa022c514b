"""Enumerations, vectors, constants, records, keys and progress types."""

import math
import pickle
import unittest

import pyoldb
from docs import check_method_docs

E = pyoldb


class EnumerationTest(unittest.TestCase):
    def test_members_are_built_from_and_read_as_their_values(self):
        cases = [
            (E.DataType, 1, E.DataType.DOUBLE),
            (E.VariableType, 8, E.VariableType.SUM),
            (E.ScenarioStatus, 4, E.ScenarioStatus.CAN_RUN),
            (E.RouteType, 2, E.RouteType.NONE),
            (E.SortOrder, 1, E.SortOrder.Descending),
            (E.ResultIndicatorType, 5, E.ResultIndicatorType.AVERAGE),
        ]
        for enum, value, member in cases:
            with self.subTest(member=member):
                self.assertEqual(enum(value), member)
                self.assertEqual(int(member), value)
                self.assertEqual(member.value, value)
                self.assertEqual([10, 11, 12, 13, 14, 15, 16, 17, 18][member], 10 + value)
                self.assertEqual(hash(member), hash(value))
                self.assertIs(enum.__members__[member.name], member)
                self.assertEqual(pickle.loads(pickle.dumps(member)), member)

    def test_equality_holds_only_within_one_enumeration(self):
        cases = [
            ("same member", E.RouteType.NONE, E.RouteType.NONE, True),
            ("plain integer", E.RouteType.NONE, 2, False),
            ("other enumeration, same value", E.RouteType.NONE, E.ResultType.STOCK_OUT, False),
            ("other member", E.RouteType.NONE, E.RouteType.GROUP, False),
            ("text", E.DataType.INT, "INT", False),
        ]
        for name, a, b, equal in cases:
            with self.subTest(name):
                self.assertEqual(a == b, equal)
                self.assertEqual(a != b, not equal)

    def test_text_forms(self):
        self.assertEqual(str(E.VariableUnit.PERCENT), "VariableUnit.PERCENT")
        self.assertEqual(repr(E.VariableUnit.PERCENT), "<VariableUnit.PERCENT: 5>")
        self.assertEqual(str(E.ScenarioStatus.CAN_RUN), "ScenarioStatus.CAN_RUN")
        self.assertEqual(repr(E.SortOrder.Ascending), "<SortOrder.Ascending: 0>")

    def test_module_level_members(self):
        exported = {
            "VariableUnit": E.VariableUnit, "DataType": E.DataType, "VariableType": E.VariableType,
            "DestinationType": E.DestinationType,
        }
        for enum in exported.values():
            for name, member in enum.__members__.items():
                with self.subTest(name):
                    self.assertIs(getattr(pyoldb, name), member)
        self.assertIs(pyoldb.METER, E.VariableUnit.METER)
        # SurfaceSource is exported after VariableSource and holds the shared names.
        self.assertIs(pyoldb.USER, E.SurfaceSource.USER)
        self.assertIs(pyoldb.RESULT, E.SurfaceSource.RESULT)
        for name in ("Ascending", "CAN_RUN", "NONE", "EXPECTED", "NPV", "MINED", "TOPOGRAPHY",
                     "MINED_BLOCK", "SIMULATIONS"):
            with self.subTest(name):
                self.assertFalse(hasattr(pyoldb, name))

    def test_no_docstring_and_no_implicit_conversion(self):
        for enum in (E.SortOrder, E.VariableUnit, E.ResultIndicatorType):
            self.assertIsNone(enum.__doc__)
        with self.assertRaises(TypeError):
            E.VariableSettings("Cu", 5)


class VectorAndConstantTest(unittest.TestCase):
    def test_vectors_start_at_zero_and_keep_their_component_type(self):
        for cls, dims, zero in [(E.Vector2s, "xy", 0), (E.Vector2d, "xy", 0.0),
                                (E.Vector3s, "xyz", 0), (E.Vector3d, "xyz", 0.0)]:
            v = cls()
            for d in dims:
                with self.subTest(cls=cls.__name__, component=d):
                    self.assertEqual(getattr(v, d), zero)
                    self.assertIs(type(getattr(v, d)), type(zero))
        s = E.Vector3s()
        with self.assertRaises(TypeError):
            s.x = 1.5
        with self.assertRaises(TypeError):
            s.y = -1
        d = E.Vector3d()
        d.x = 2
        self.assertEqual(d.x, 2.0)

    def test_vector_docstrings(self):
        self.assertEqual(E.Vector2s.__doc__, "A 2D vector of size_t values.")
        self.assertEqual(E.Vector2d.__doc__, "A 2D vector of double values.")
        self.assertEqual(E.Vector3s.__doc__, "A 3D vector of size_t values.")
        self.assertEqual(E.Vector3d.__doc__, "A 3D vector of double values.")
        for component, text in (("x", "The X component."), ("y", "The Y component."), ("z", "The Z component.")):
            self.assertEqual(getattr(E.Vector3d, component).__doc__, text)

    def test_constants(self):
        self.assertEqual(E.UNDEFINED_ID, 0)
        self.assertEqual(E.UNDEFINED_PERIOD, 4294967295)
        self.assertEqual(E.UNDEFINED_PERIOD + 1, 2 ** 32)
        self.assertEqual(E.UNDEFINED_VALUE, -math.inf)
        self.assertEqual(E.UNLIMITED_VALUE, math.inf)
        self.assertIsInstance(E.UNDEFINED_VALUE, float)
        with self.assertRaises(TypeError):
            E.PeriodSettings(E.UNDEFINED_PERIOD + 1)


class RecordTest(unittest.TestCase):
    def test_defaults_of_the_constructor_without_arguments(self):
        inf = math.inf
        cases = [
            (E.ProjectSettings, {"name": ""}),
            (E.ModelCsvExportSettings, {"includeTypePrefixes": False}),
            (E.VariableSettings, {"name": "", "unit": E.UNDEFINED}),
            (E.ResultSettings, {"processingTime": 0.0, "warnings": []}),
            (E.TreeSettings, {"name": "", "sortOrder": E.SortOrder.Ascending, "orderBy": 0}),
            (E.ScenarioSettings, {"name": "", "description": "", "timeLimit": 0}),
            (E.PeriodSettings, {"to": E.UNDEFINED_PERIOD, "timeframe": 1.0, "description": ""}),
            (E.StockPileSettings, {"stockLimit": inf}),
            (E.RecoverySettings, {"value": -inf, "variableId": 0}),
            (E.ConfigurationSettings, {"densityValue": 2.5, "densityVariableId": 0, "slopeValue": 45.0,
                                       "slopeVariableId": 0}),
            (E.EconomicSettings, {"discountRate": 0.0, "discountFromZero": 0.0, "rehandlingStock": 0.0,
                                  "miningCost": 0.0}),
            (E.ReportsSettings, {"fileSurfaces": True, "fileBlocks": E.FileType.MINED,
                                 "visualizationSurfaces": True, "visualizationModel": True}),
            (E.SumConstraintSettings, {"penaltyMin": 1000000.0, "penaltyMax": 1000000.0, "averageMin": -inf,
                                       "averageMax": inf, "simulationsMin": -inf, "simulationsMax": inf}),
            (E.AverageConstraintSettings, {"penaltyMin": 1000000.0, "penaltyMax": 1000000.0,
                                           "averageMin": -inf, "averageMax": inf, "simulationsMin": -inf,
                                           "simulationsMax": inf, "weightId": 0}),
            (E.OperationalConstraintSettings, {"bottomWidth": 0.0, "miningWidth": 0.0, "miningLength": 0.0,
                                               "verticalAdvance": inf, "restrictMiningId": 0,
                                               "forceMiningId": 0}),
            (E.GridInfo, {"azimuth": 0.0}),
        ]
        for cls, fields in cases:
            record = cls()
            for name, value in fields.items():
                with self.subTest(record=cls.__name__, field=name):
                    self.assertEqual(getattr(record, name), value)
            self.assertIsNone(cls.__doc__)

    def test_further_constructors_and_keywords(self):
        p = E.PeriodSettings(3)
        self.assertEqual((p.to, p.timeframe, p.description), (3, 1.0, ""))
        p = E.PeriodSettings(3, description="Pre-strip")
        self.assertEqual((p.to, p.timeframe, p.description), (3, 1.0, "Pre-strip"))
        r = E.RecoverySettings(0.9)
        self.assertEqual((r.value, r.variableId), (0.9, 0))
        self.assertEqual(E.ResultSettings(12.5).warnings, [])
        self.assertEqual(E.ResultSettings(1.0, ["late"]).warnings, ["late"])
        t = E.TreeSettings(name="Base", sortOrder=E.SortOrder.Descending, orderBy=2)
        self.assertEqual((t.name, t.sortOrder, t.orderBy), ("Base", E.SortOrder.Descending, 2))
        self.assertEqual(E.VariableSettings("Cu", E.PERCENT).unit, E.PERCENT)

    def test_constraint_records_take_no_fields(self):
        for cls in (E.SumConstraintSettings, E.AverageConstraintSettings, E.OperationalConstraintSettings):
            with self.subTest(cls.__name__), self.assertRaises(TypeError):
                cls(1.0)

    def test_lists_are_copies_and_record_members_are_views(self):
        info = E.ResultSettings(1.0, ["a"])
        info.warnings.append("b")
        self.assertEqual(info.warnings, ["a"])
        info.warnings = ["c", "d"]
        self.assertEqual(info.warnings, ["c", "d"])

        grid = E.GridInfo()
        grid.spacings.x = 12.5
        self.assertEqual(grid.spacings.x, 12.5)
        spacings = grid.spacings
        del grid
        spacings.y = 3.0  # the view keeps its owner alive
        self.assertEqual(spacings.y, 3.0)

    def test_snapshots_have_no_constructor_and_compare_by_identity(self):
        for cls in (E.ProjectInfo, E.ModelInfo, E.VariableInfo, E.ResultInfo, E.ColumnInfo, E.TreeInfo):
            with self.subTest(cls.__name__), self.assertRaisesRegex(TypeError, "No constructor defined"):
                cls()
        a, b = E.ProjectSettings("Pit"), E.ProjectSettings("Pit")
        self.assertNotEqual(a, b)
        self.assertEqual(a, a)


class KeyTest(unittest.TestCase):
    def test_construction_defaults_and_keywords(self):
        self.assertEqual(E.ScenarioKey(2, 5), E.ScenarioKey(scenarioId=5, treeId=2))
        self.assertNotEqual(E.ScenarioKey(2, 5), E.ScenarioKey(5, 2))
        self.assertEqual(E.VariableColumnKey(1, 2).columnIndex, 0)
        self.assertEqual(E.VariableColumnKey(1, 2), E.VariableColumnKey(1, 2, 0))
        s = E.ResultSurfaceKey(7)
        self.assertEqual((s.modelId, s.type, s.periodId), (7, E.ResultSurfaceType.TOPOGRAPHY, 4294967295))
        i = E.ResultIndicatorKey(E.ResultIndicatorType.NPV)
        self.assertEqual((i.resultType, i.routeType, i.routeId, i.modelId, i.variableId),
                         (E.ResultType.EXPECTED, E.RouteType.NONE, 0, 0, 0))

    def test_equality_and_hashing_per_key(self):
        R = E.RouteType
        with_equality = [
            (E.ScenarioKey, (1, 2), (1, 3)),
            (E.ModelVariableKey, (1, 2), (2, 2)),
            (E.ModelSurfaceKey, (1, 2), (1, 4)),
            (E.VariableColumnKey, (1, 2, 3), (1, 2, 4)),
            (E.SurfaceColumnKey, (1, 2), (3, 2)),
            (E.RecoveryKey, (1, 2, 3), (1, 2, 5)),
            (E.GroupDestinationKey, (1, 2), (2, 1)),
            (E.PeriodRouteKey, (1, R.DESTINATION, 3), (1, R.GROUP, 3)),
            (E.PeriodEconomicKey, (1, 2, 3), (4, 2, 3)),
            (E.PeriodVariableConstraintKey, (1, R.GROUP, 3, 4, 5), (1, R.GROUP, 3, 4, 6)),
            (E.PeriodOperationalKey, (1, 2), (1, 3)),
        ]
        for cls, fields, other in with_equality:
            with self.subTest(cls.__name__):
                self.assertEqual(cls(*fields), cls(*fields))
                self.assertNotEqual(cls(*fields), cls(*other))
                self.assertFalse(cls(*fields) != cls(*fields))
                self.assertNotEqual(cls(*fields), fields)
                self.assertIsNone(cls.__hash__)
                with self.assertRaisesRegex(TypeError, "unhashable"):
                    {cls(*fields)}
        by_identity = [
            (E.ResultVariableKey, (1, E.ResultVariableType.DESTINATION)),
            (E.ResultSurfaceKey, (1, E.ResultSurfaceType.PERIOD, 3)),
            (E.ResultIndicatorKey, (E.ResultIndicatorType.NPV,)),
        ]
        for cls, fields in by_identity:
            with self.subTest(cls.__name__):
                a, b = cls(*fields), cls(*fields)
                self.assertNotEqual(a, b)
                self.assertEqual(len({a, b, a}), 2)

    def test_keys_are_read_only_and_need_their_fields(self):
        key = E.ScenarioKey(1, 2)
        with self.assertRaises(AttributeError):
            key.treeId = 3
        for cls in (E.ScenarioKey, E.ModelVariableKey, E.VariableColumnKey, E.ResultSurfaceKey,
                    E.ResultIndicatorKey, E.PeriodOperationalKey):
            with self.subTest(cls.__name__), self.assertRaises(TypeError):
                cls()
            self.assertIsNone(cls.__doc__)

    def test_ids_out_of_range_are_refused(self):
        for bad in (-1, 2 ** 32, 1.0):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                E.ScenarioKey(bad, 1)


class ProgressTypesTest(unittest.TestCase):
    CALLABLES = ("progress", "info", "aborted", "refresh", "question")

    def test_fresh_callbacks_are_empty(self):
        cb = E.ProgressCallbacks()
        self.assertIsNone(cb.context)
        for name in self.CALLABLES:
            with self.subTest(name):
                self.assertIsNone(getattr(cb, name))

    def test_stored_callables_are_called_through_the_attribute(self):
        cb = E.ProgressCallbacks()
        seen = []
        cb.progress = lambda context, share: seen.append(("progress", context, share))
        cb.question = lambda context, text: len(text)
        cb.aborted = lambda context: True
        cb.progress(None, 0.25)
        self.assertEqual(seen, [("progress", None, 0.25)])
        self.assertEqual(cb.question(None, "sure?"), 5)
        self.assertIs(cb.aborted(None), True)
        cb.progress = None
        self.assertIsNone(cb.progress)

    def test_docstrings(self):
        self.assertEqual(E.ProgressCallbacks.__doc__, "Callbacks for monitoring operation progress.")
        expected = {
            "context": "Context pointer for the callbacks.",
            "progress": "Function called to update progress (0-1).",
            "info": "Function called to update the status message.",
            "aborted": "Function called to check if the user cancelled.",
            "refresh": "Function called to refresh the UI.",
            "question": "Function called to ask the user a question.",
        }
        for name, text in expected.items():
            self.assertEqual(getattr(E.ProgressCallbacks, name).__doc__, text)
        methods = {
            "aborted": "Returns true if the operation has been cancelled.",
            "reset": "Resets the progress tracker to its initial state.",
            "refresh": "Forces a UI refresh.",
            "finish": "Marks the operation as complete.",
            "setValue": "Sets the current progress value.",
            "setMinimum": "Sets the minimum progress value.",
            "setMaximum": "Sets the maximum progress value.",
            "setRange": "Sets the progress range.",
            "setSteps": "Sets the total number of steps.",
            "step": "Increments the current progress by a number of steps.",
            "getValue": "Returns the current progress value.",
            "setInfo": "Sets the current status message.",
            "setThrowOnAbortion": "Determines if an exception should be thrown when aborted.",
            "question": "Prompts the user with a question.",
            "getInfo": "Returns the stored status message.",
            "requestAbort": "Requests cooperative cancellation.",
            "isAbortRequested": "Returns whether native cancellation was requested.",
            "snapshot": "Returns an atomic progress snapshot.",
        }
        check_method_docs(self, E.IProgress, [(name, [text]) for name, text in methods.items()])

    def test_tracker_forwards_to_the_callbacks(self):
        cb = E.ProgressCallbacks()
        values, texts = [], []
        cb.progress = lambda context, share: values.append(share)
        cb.info = lambda context, text: texts.append(text)
        cb.question = lambda context, text: 1
        tracker = E.createProgress(cb)
        tracker.setSteps(4)
        tracker.step()
        tracker.step(2)
        self.assertEqual(values, [0.25, 0.75])
        self.assertEqual(tracker.getValue(), 0.75)
        tracker.setInfo("Reading")
        self.assertEqual((texts, tracker.getInfo()), (["Reading"], "Reading"))
        self.assertEqual(tracker.question("Go on?"), 1)
        self.assertFalse(tracker.isAbortRequested())
        tracker.requestAbort()
        self.assertTrue(tracker.aborted())
        snap = tracker.snapshot()
        self.assertEqual((snap.value, snap.info, snap.abortRequested), (0.75, "Reading", True))
        with self.assertRaises(AttributeError):
            snap.value = 1.0
        with self.assertRaisesRegex(TypeError, "No constructor defined"):
            E.ProgressSnapshot()
        tracker.setThrowOnAbortion(True)
        with self.assertRaisesRegex(RuntimeError, "cancelled"):
            tracker.aborted()

    def test_unsigned_arguments_refuse_out_of_range(self):
        tracker = E.createProgress()
        for bad in (-1, 4294967296):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                tracker.setMinimum(bad)
        tracker.setRange(0, 10)

    def test_default_tracker_has_no_callbacks(self):
        tracker = E.createProgress()
        tracker.setValue(0.5)
        self.assertEqual(tracker.getValue(), 0.5)
        self.assertEqual(tracker.question("anyone?"), 0)


if __name__ == "__main__":
    unittest.main()
