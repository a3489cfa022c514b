"""The object classes: models, fields, surfaces, destinations, results, trees, the run
queue, scenarios and the project, over real project files made through the module."""

import math
import os
import subprocess
import threading
import unittest

import pyoldb
import method_docs
from docs import check_method_docs
from fixtures import LockWatch, ScratchTest, SmallProject, TinyProject, filled_field, small_grid_info

E = pyoldb
R = E.RouteType


class DocstringTest(unittest.TestCase):
    def test_every_method_in_order_with_its_text(self):
        cases = [(E.IModel, method_docs.MODEL), (E.IVariable, method_docs.VARIABLE),
                 (E.ISurface, method_docs.SURFACE), (E.IDestination, method_docs.DESTINATION),
                 (E.IResult, method_docs.RESULT), (E.ITree, method_docs.TREE), (E.IQueue, method_docs.QUEUE),
                 (E.IScenario, method_docs.SCENARIO), (E.IProject, method_docs.PROJECT)]
        for cls, table in cases:
            check_method_docs(self, cls, table, ignore={"IS_VALID_ID"})
        self.assertEqual(len(method_docs.SCENARIO), 61)
        self.assertEqual(len(method_docs.PROJECT), 30)


class ObjectTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.small = SmallProject(self.folder)
        self.p = self.small.project
        self.model = self.p.getModel(self.small.model)
        self.tree = self.p.getTree(self.small.base)
        self.scenario = self.tree.getScenario(self.small.s1)

    def test_settings_are_copies_until_set(self):
        s, p = self.small, self.p
        surface = self.model.getSurface(self.model.createSurface(E.createTemporarySurface("Topo", 4, 1.0)))
        cases = [
            ("project", p, "Renamed"),
            ("model", self.model, "Renamed"),
            ("variable", self.model.getVariable(s.field_id("Cu")), "Renamed"),
            ("surface", surface, "Renamed"),
            ("destination", p.getDestination(s.plant), "Renamed"),
            ("tree", self.tree, "Renamed"),
            ("scenario", self.scenario, "Renamed"),
        ]
        for name, obj, new in cases:
            with self.subTest(name):
                settings = obj.getSettings()
                old = settings.name
                settings.name = new
                self.assertEqual(obj.getSettings().name, old)
                obj.setSettings(settings)
                self.assertEqual(obj.getSettings().name, new)
                self.assertIs(obj.push(), True)
                self.assertIs(obj.fetch(), True)
                self.assertEqual(obj.getSettings().name, new)
        economics = self.scenario.getEconomicSettings()
        economics.discountRate = 0.08
        self.assertEqual(self.scenario.getEconomicSettings().discountRate, 0.0)
        self.scenario.setEconomicSettings(economics)
        self.assertEqual(self.scenario.getEconomicSettings().discountRate, 0.08)

    def test_fetch_drops_what_was_not_pushed(self):
        settings = self.scenario.getSettings()
        settings.description = "pending"
        self.scenario.setSettings(settings)
        self.assertTrue(self.scenario.fetch())
        self.assertEqual(self.scenario.getSettings().description, "")

    def test_model_fields_and_surfaces(self):
        s, m = self.small, self.model
        self.assertEqual(E.IModel.IS_VALID_ID, 1)
        self.assertEqual(m.IS_VALID_ID, 1)
        with self.assertRaises(AttributeError):
            E.IModel.IS_VALID_ID = 2
        with self.assertRaises(AttributeError):
            m.IS_VALID_ID = 2
        self.assertEqual(E.IModel.IS_VALID_ID, 1)
        self.assertEqual(m.getInfo().name, "Blocks")
        self.assertEqual(m.getGrid().get3DSize(), 4)
        self.assertTrue(m.hasVariable(s.field_id("Cu")))
        self.assertFalse(m.hasVariable(999))

        by_template = m.createVariable(filled_field("Flat", E.OTHER, E.DOUBLE, [1, 2, 3, 4]))
        by_rows = m.createVariable(s.coords, s.fields[3])
        by_keywords = m.createVariable(coords=s.coords, variable=s.fields[5])
        cells = m.getVariable(by_template).readColumn(0)
        self.assertEqual([cells.getData(i) for i in range(4)], [1.0, 2.0, 3.0, 4.0])
        placed = m.getVariable(by_rows).readColumn(0)
        self.assertEqual(placed.getData(2), 2.25)  # the third row sits in cell (0, 1)
        self.assertNotEqual(by_rows, by_keywords)
        with self.assertRaises(TypeError):
            m.createVariable(s.coords, s.fields[3], s.fields[4])

        column = m.getVariable(by_template).readColumn(0)
        column.getAllData()[0] = 42.0
        m.getVariable(by_template).pushColumn(0, column)
        self.assertEqual(m.getVariable(by_template).readColumn(0).getData(0), 42.0)
        self.assertNotEqual(m.getVariable(by_template).copy(), by_template)

        sid = m.createSurface(E.createTemporarySurface("Top", 4, 100.0))
        surface = m.getSurface(sid)
        self.assertEqual(surface.getInfo().size, 4)
        top = surface.readColumn()
        top.setData(3, 110.0)
        surface.pushColumn(top)
        self.assertEqual(m.getSurface(sid).readColumn().getData(3), 110.0)
        second = surface.copy()
        self.assertTrue(m.hasSurface(second))
        self.assertTrue(m.eraseSurface(second))
        self.assertTrue(m.eraseVariable(by_keywords))
        self.assertFalse(m.eraseVariable(E.IModel.IS_VALID_ID))
        self.assertNotEqual(m.copy(), s.model)

    def test_filters_receive_objects_and_raise_through(self):
        s, p, m = self.small, self.p, self.model
        seen = []

        def only_cu(v):
            seen.append(type(v))
            return v.getSettings().name == "Cu"

        self.assertEqual(m.getVariableIds(only_cu), [s.field_id("Cu")])
        self.assertEqual(set(seen), {E.IVariable})
        self.assertEqual(m.getVariableIds(), m.getVariableIds(None))
        self.assertEqual(m.getVariableIds(lambda v: False), [])
        m.createSurface(E.createTemporarySurface("Top", 4, 1.0))
        self.assertEqual(len(m.getSurfaceIds(lambda surface: isinstance(surface, E.ISurface))), 1)
        self.assertEqual(self.tree.getScenarioIds(lambda sc: sc.getSettings().name == "S2"), [s.s2])
        self.assertEqual(p.getDestinationIds(), p.getDestinationIds(None))
        self.assertEqual(p.getDestinationIds(lambda d: d.getInfo().type == E.DUMP), [s.dump])
        self.assertEqual(p.getModelIds(lambda model: isinstance(model, E.IModel)), [s.model])
        self.assertEqual(p.getTreeIds(lambda t: False), [])
        self.assertEqual(p.getTreeIds(lambda t: 1), [s.base, s.prices])  # any truth value

        class Refused(Exception):
            pass

        def refuse(_obj):
            raise Refused("not this one")

        for name, call in [("model fields", lambda: m.getVariableIds(refuse)),
                           ("tree scenarios", lambda: self.tree.getScenarioIds(refuse)),
                           ("project trees", lambda: p.getTreeIds(refuse))]:
            with self.subTest(name), self.assertRaisesRegex(Refused, "not this one"):
                call()
        with self.assertRaises(TypeError):
            p.getTreeIds(5)

    def test_reorders_take_any_sequence(self):
        s, p, m = self.small, self.p, self.model
        p.reorderTrees((s.prices, s.base))
        self.assertEqual(p.getTreeIds(), [s.prices, s.base])
        self.tree.reorderScenarios([s.s2, s.s1])
        self.assertEqual(self.tree.getScenarioIds(), [s.s2, s.s1])
        p.reorderDestinations((s.dump, s.plant))
        self.assertEqual(p.getDestinationIds(), [s.dump, s.plant])
        ids = m.getVariableIds()
        m.reorderVariables(tuple(reversed(ids)))
        self.assertEqual(m.getVariableIds(), list(reversed(ids)))
        p.reorderModels(range(s.model, s.model + 1))
        m.reorderSurfaces([])
        with self.assertRaises(RuntimeError):
            p.reorderTrees([s.base])
        with self.assertRaises(TypeError):
            p.reorderTrees(5)

    def test_destinations(self):
        p, s = self.p, self.small
        plant = p.getDestination(s.plant)
        self.assertEqual(plant.getInfo().type, E.PROCESS)
        copy = plant.copy()
        self.assertNotEqual(copy, s.plant)
        self.assertTrue(p.hasDestination(copy))
        self.assertTrue(p.eraseDestination(copy))
        mill = p.createDestination("Mill", E.DestinationType.PROCESS)
        self.assertEqual(p.getDestination(mill).getSettings().name, "Mill")

    def test_project_object(self):
        p, s = self.p, self.small
        info = p.getInfo()
        self.assertEqual(info.filePath, os.path.realpath(s.path))
        self.assertEqual(info.name, "Pit")
        self.assertTrue(p.hasModel(s.model))
        self.assertTrue(p.hasTree(s.base))
        self.assertIsInstance(p.getQueue(), E.IQueue)
        config = p.getConfigurationSettings(s.model)
        self.assertEqual((config.densityValue, config.slopeValue), (2.5, 45.0))
        config.densityValue = 2.7
        p.setConfigurationSettings(s.model, config)
        self.assertEqual(p.getConfigurationSettings(modelId=s.model).densityValue, 2.7)
        t = p.createTree("Extra")
        self.assertTrue(p.eraseTree(t))
        second = p.createModel("Second", E.createGrid(small_grid_info()))
        self.assertTrue(p.eraseModel(second))

        export = self.path("Part.h5")
        p.exportTo(export, {s.base: {s.s1}})
        part = E.readProject(export)
        self.assertEqual([n for _, n in E.listTrees(part)], ["Base"])
        self.assertEqual([n for _, n in E.listScenarios(part, part.getTreeIds()[0])], ["S1"])
        before = len(p.getTreeIds())
        other = SmallProject(self.folder, "Other")
        p.importFrom(other.project, {other.prices: {other.high}})
        self.assertEqual(len(p.getTreeIds()), before)  # the tree "Prices" is matched by name
        self.assertEqual(len(p.getTree(s.prices).getScenarioIds()), 2)
        with self.assertRaises(TypeError):
            p.exportTo(export, [s.base])


class TreeAndQueueTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.small = SmallProject(self.folder)
        self.p = self.small.project
        self.queue = self.p.getQueue()

    def test_tree_scenarios(self):
        tree = self.p.getTree(self.small.base)
        self.assertEqual(tree.getInfo().name, "Base")
        made = tree.createScenario("S3")
        self.assertTrue(tree.hasScenario(made))
        self.assertEqual(tree.getScenarioIds(), [self.small.s1, self.small.s2, made])
        with self.assertRaises(TypeError):
            tree.createScenario(3)
        self.assertTrue(tree.eraseScenario(made))
        copy = tree.copy()
        self.assertEqual(len(self.p.getTree(copy).getScenarioIds()), 2)

    def test_queue_item_data(self):
        item = E.QueueItemData()
        self.assertEqual((item.treeId, item.scenarioId, item.priority), (0, 0, 2))
        item = E.QueueItemData(3, 7)
        self.assertEqual((item.treeId, item.scenarioId, item.priority), (3, 7, 2))
        self.assertEqual(E.QueueItemData(priority=5).priority, 5)
        item.priority = -(2 ** 31)
        item.treeId = 2 ** 32 - 1
        for field, bad in [("treeId", -1), ("scenarioId", 2 ** 32), ("priority", 2 ** 31), ("priority", 1.5)]:
            with self.subTest(field=field, bad=bad), self.assertRaises(TypeError):
                setattr(item, field, bad)
        self.assertIsNone(E.QueueItemData.__doc__)

    def test_queue_operations(self):
        q, s = self.queue, self.small
        self.assertEqual(q.size(), 0)
        self.assertEqual(q.find(s.base, s.s1), -1)
        q.enqueue(s.base, s.s1)
        q.enqueue(s.base, s.s2, 4)
        q.enqueue(treeId=s.prices, scenarioId=s.high, priority=9)  # passed through unclamped
        self.assertEqual(q.size(), 3)
        position = q.find(s.base, s.s1)
        self.assertEqual(q.priority(position), 2)
        item = q.item(position)
        self.assertEqual((item.treeId, item.scenarioId, item.priority), (s.base, s.s1, 2))
        item.priority = 5
        self.assertEqual(q.priority(position), 2)  # a copy
        self.assertEqual(q.priority(q.find(s.prices, s.high)), 9)
        q.setPriority(position, 4)
        self.assertEqual(q.priority(q.find(s.base, s.s1)), 4)
        first = q.item(0).scenarioId
        q.moveDown(0)
        self.assertEqual(q.item(1).scenarioId, first)
        q.moveUp(1)
        self.assertEqual(q.item(0).scenarioId, first)

        tracker = q.start(s.base, s.s1)
        self.assertIsInstance(tracker, E.IProgress)
        tracker.setValue(0.5)
        self.assertEqual(q.getProgress(s.base, s.s1).getValue(), 0.5)
        q.stop(s.base, s.s1)
        self.assertIsNone(q.getProgress(s.base, s.s1))
        q.remove(q.find(s.prices, s.high))
        self.assertEqual(q.size(), 2)
        with self.assertRaises(TypeError):
            q.remove(-1)
        with self.assertRaises(RuntimeError):
            q.item(10)
        q.clear()
        self.assertEqual(q.size(), 0)

    def test_queue_persists_without_push(self):
        s = self.small
        self.queue.enqueue(s.base, s.s2, 3)
        path = s.path
        self.p = self.queue = None
        s.project = None
        again = E.readProject(path).getQueue()
        self.assertEqual(again.size(), 1)
        self.assertEqual(again.item(0).priority, 3)


class ScenarioTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.small = SmallProject(self.folder)
        self.p = self.small.project
        self.s = self.p.getTree(self.small.base).getScenario(self.small.s1)
        self.s.attachModel(self.small.model)
        self.s.attachDestination(self.small.plant)
        self.s.attachDestination(self.small.dump)

    def test_membership_and_groups(self):
        s, small = self.s, self.small
        self.assertEqual(s.getModelIds(), [small.model])
        self.assertTrue(s.hasModel(small.model))
        self.assertEqual(s.getDestinationIds(), [small.plant, small.dump])
        cu = small.field_id("Cu")
        self.assertTrue(s.hasVariable(E.ModelVariableKey(small.model, cu)))
        self.assertIn(cu, s.getVariableIds(small.model))
        self.assertEqual(s.getSurfaceIds(small.model), [])
        group = s.createGroup(E.GroupSettings("Total"))
        self.assertIsInstance(group, int)
        self.assertTrue(s.hasGroup(group))
        self.assertEqual(s.getGroupIds(), [group])
        s.attachGroupDestination(E.GroupDestinationKey(group, small.plant))
        s.attachGroupDestination(key=E.GroupDestinationKey(groupId=group, destinationId=small.dump))
        self.assertEqual(s.getGroupDestinationIds(group), [small.plant, small.dump])
        s.detachGroupDestination(E.GroupDestinationKey(group, small.dump))
        self.assertFalse(s.hasGroupDestination(E.GroupDestinationKey(group, small.dump)))
        s.setGroupSettings(group, E.GroupSettings("All"))
        self.assertEqual(s.getGroupSettings(group).name, "All")
        with self.assertRaises(TypeError):
            s.setGroupSettings(E.GroupSettings("All"), group)
        s.eraseGroup(group)
        self.assertFalse(s.hasGroup(group))
        s.detachDestination(small.dump)
        self.assertFalse(s.hasDestination(small.dump))
        s.detachModel(small.model)
        self.assertEqual(s.getModelIds(), [])

    def test_settings_by_key(self):
        s, small = self.s, self.small
        code = small.field_id("Code")
        s.setPredefinedDestinationsId(variableId=code, modelId=small.model)
        self.assertEqual(s.getPredefinedDestinationsId(small.model), code)
        s.setPredefinedDestinationsId(modelId=small.model, variableId=0)
        self.assertFalse(s.hasPredefinedDestinations(small.model))
        self.assertEqual(s.getStockPileSettings(small.plant).stockLimit, math.inf)
        s.setStockPileSettings(small.plant, E.StockPileSettings(5000.0))
        self.assertEqual(s.getStockPileSettings(small.plant).stockLimit, 5000.0)
        key = E.RecoveryKey(small.plant, small.model, small.field_id("Cu"))
        self.assertEqual(s.getRecoverySettings(key).value, -math.inf)
        s.setRecoverySettings(key, E.RecoverySettings(0.85))
        self.assertEqual(s.getRecoverySettings(key).value, 0.85)
        s.setConfigurationSettings(small.model, E.ConfigurationSettings(2.8, 0, 50.0, 0))
        self.assertEqual(s.getConfigurationSettings(small.model).slopeValue, 50.0)
        reports = s.getReportsSettings()
        reports.fileBlocks = E.FileType.ALL
        s.setReportsSettings(reports)
        self.assertEqual(s.getReportsSettings().fileBlocks, E.FileType.ALL)

    def test_periods_production_and_constraints(self):
        s, small = self.s, self.small
        first = s.createPeriod()
        settings = s.getPeriodSettings(first)
        self.assertEqual((settings.to, settings.timeframe, settings.description), (E.UNDEFINED_PERIOD, 1.0, ""))
        s.setPeriodSettings(first, E.PeriodSettings(3))
        second = s.createPeriod(E.PeriodSettings(E.UNDEFINED_PERIOD, 0.5))
        self.assertEqual(s.getPeriodFroms(), [first, second])
        self.assertEqual(second, 4)

        route = E.PeriodRouteKey(first, R.DESTINATION, small.plant)
        self.assertEqual(s.getProduction(route), -math.inf)  # a plant's capacity is unset at first
        s.setProduction(route, 2000000)
        self.assertIs(type(s.getProduction(route)), float)
        self.assertEqual(s.getProduction(route), 2000000.0)

        economic = E.PeriodEconomicKey(first, small.plant, small.model)
        self.assertFalse(s.hasEconomic(economic))
        s.setEconomicId(economic, small.field_id("Value"))
        self.assertEqual(s.getEconomicId(economic), small.field_id("Value"))

        cu = small.field_id("Cu")
        constraint = E.PeriodVariableConstraintKey(first, R.DESTINATION, small.plant, small.model, cu)
        with self.assertRaisesRegex(RuntimeError, "^No average constraint is stored under this key$"):
            s.getAverageConstraintSettings(constraint)
        with self.assertRaisesRegex(RuntimeError, "^No sum constraint is stored under this key$"):
            s.getSumConstraintSettings(constraint)
        bounds = E.AverageConstraintSettings()
        bounds.averageMax = 1.2
        s.setAverageConstraintSettings(constraint, bounds)
        self.assertEqual(s.getAverageConstraintSettings(constraint).averageMax, 1.2)
        s.setSumConstraintSettings(constraint, E.SumConstraintSettings())
        self.assertEqual(s.getSumConstraintSettings(constraint).penaltyMin, 1000000.0)
        operational = E.PeriodOperationalKey(first, small.model)
        self.assertEqual(s.getOperationalConstraintSettings(operational).verticalAdvance, math.inf)
        geometry = E.OperationalConstraintSettings()
        geometry.miningWidth = 30.0
        s.setOperationalConstraintSettings(operational, geometry)
        self.assertEqual(s.getOperationalConstraintSettings(operational).miningWidth, 30.0)

        s.erasePeriod(second)
        self.assertEqual(s.getPeriodFroms(), [first])
        with self.assertRaises(TypeError):
            s.erasePeriod(-1)

    def test_copy_with_and_without_the_result_and_validate(self):
        s, small = self.s, self.small
        s.createPeriod()
        s.push()
        s.createResult(2)
        self.assertIsInstance(s.getResult(), E.IResult)
        with_result = s.copy(small.prices)
        without = s.copy(small.prices, copyResult=False)
        prices = self.p.getTree(small.prices)
        self.assertTrue(prices.getScenario(with_result).getInfo().hasResult)
        self.assertFalse(prices.getScenario(without).getInfo().hasResult)
        self.assertIsNone(prices.getScenario(without).getResult())
        validation = s.validate()
        self.assertIsInstance(validation, E.ScenarioValidation)
        # The plant has no recovery for the average field yet.
        self.assertEqual(validation.status, E.ScenarioStatus.INVALID_DESTINATIONS)
        self.assertEqual(len(validation.errors), 1)
        self.assertIn("Invalid recovery for average", validation.errors[0])
        with self.assertRaises(AttributeError):
            validation.status = E.ScenarioStatus.CAN_RUN
        result = s.getResult()
        s.eraseResult()
        self.assertFalse(s.getInfo().hasResult)
        with self.assertRaisesRegex(RuntimeError, "has no result"):  # held, answered by the library
            result.getInfo()


class ResultTest(ScratchTest):
    def test_results_written_through_the_module(self):
        small = SmallProject(self.folder)
        s = small.project.getTree(small.base).getScenario(small.s1)
        s.attachModel(small.model)
        s.attachDestination(small.plant)
        s.createPeriod()
        s.createResult(nPeriods=3)
        result = s.getResult()
        key = E.ResultIndicatorKey(E.ResultIndicatorType.PRODUCTION, routeType=R.DESTINATION,
                                   routeId=small.plant)
        column = E.createColumn(E.DOUBLE, 3)
        column.getAllData()[:] = [1.0, 2.0, 3.0]
        result.pushIndicator(key, column)
        with self.assertRaises(TypeError):
            result.pushIndicator(column, key)
        read = result.readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.PRODUCTION,
                                                         routeType=R.DESTINATION, routeId=small.plant))
        self.assertEqual(list(read.getAllData()), [1.0, 2.0, 3.0])
        self.assertEqual(result.getInfo().nPeriods, 3)
        settings = result.getSettings()
        settings.warnings = ["Warning 1: test"]
        self.assertEqual(result.getSettings().warnings, [])
        result.setSettings(settings)
        self.assertIs(result.push(), True)
        self.assertIs(result.fetch(), True)
        self.assertEqual(result.getInfo().warnings, ["Warning 1: test"])
        mined = result.getVariableId(E.ResultVariableKey(small.model, E.ResultVariableType.MINED_BLOCK))
        self.assertTrue(small.project.getModel(small.model).hasVariable(mined))
        self.assertEqual(len(result.getSurfaceIds(small.model)), 3)
        self.assertGreater(result.getSurfaceId(E.ResultSurfaceKey(small.model)), 0)
        cache = E.createColumnDataCache()
        self.assertEqual(cache.readIndicator(result, key).getData(2), 3.0)
        self.assertTrue(E.hasResult(small.project, E.ScenarioKey(small.base, small.s1)))

    def test_a_result_made_by_the_engine(self):
        kavrik = os.environ.get("KAVRIK_PATH")
        if not kavrik or not os.path.exists(kavrik):
            self.skipTest("the console runner is not built")
        tiny = TinyProject(self.folder)
        tree, scenario = tiny.tree, tiny.scenario_id
        tiny.close()  # one program at a time holds a project
        run = subprocess.run([kavrik, "-h", tiny.path, "-t", str(tree), "-s", str(scenario), "-d"],
                             capture_output=True, text=True, timeout=240)
        self.assertEqual(run.returncode, 0, run.stderr)
        project = E.readProject(tiny.path)
        s = project.getTree(tree).getScenario(scenario)
        self.assertTrue(s.getInfo().hasResult)
        npv = s.getResult().readIndicator(E.ResultIndicatorKey(E.ResultIndicatorType.NPV)).getAllData()
        self.assertAlmostEqual(float(npv.sum()), TinyProject.BEST_NPV, places=6)
        batch = project.extractRunBatchData(scenario, tree)
        self.assertTrue(batch[0]["scenarios"][0]["default"])


class ObjectLockTest(LockWatch, ScratchTest):
    def test_lock_releasing_and_lock_keeping_methods(self):
        small = SmallProject(self.folder)
        p = small.project
        tree = p.getTree(small.base)
        scenario = tree.getScenario(small.s1)
        queue = p.getQueue()
        model = p.getModel(small.model)
        # Calls that write the project file, long enough for the waiting thread to take
        # the lock while they work.
        releasing = [
            ("IProject.createTree", lambda i: p.createTree("T%d" % i)),
            ("ITree.createScenario", lambda i: tree.createScenario("S%d" % i)),
            ("IScenario.copy", lambda i: scenario.copy(small.prices, False)),
            ("IQueue.enqueue", lambda i: queue.enqueue(small.base, small.s1, i % 5)),
            ("IModel.copy", lambda i: model.copy()),
        ]
        for name, call in releasing:
            with self.subTest(name):
                self.assertGreater(self.runs_beside(call, 20), 0)
        keeping = [
            ("IScenario.getSettings", lambda i: scenario.getSettings()),
            ("IProject.getTreeIds", lambda i: p.getTreeIds()),
            ("ITree.getScenarioIds", lambda i: tree.getScenarioIds()),
            ("IProject.extractSbcData", lambda i: p.extractSbcData()),
        ]
        for name, call in keeping:
            with self.subTest(name):
                self.assertEqual(self.runs_beside(call, 100), 0)

    def test_create_tree_in_one_thread_does_not_block_another(self):
        small = SmallProject(self.folder)
        p = small.project
        made = []
        creators = [threading.Thread(target=lambda k=k: made.extend(p.createTree("T%d-%d" % (k, i))
                                                                      for i in range(20)))
                    for k in range(3)]
        for t in creators:
            t.start()
        reads = [len(E.listTrees(p)) for _ in range(50)]
        for t in creators:
            t.join()
        self.assertEqual(len(set(made)), 60)
        self.assertEqual(len(E.listTrees(p)), 62)
        self.assertTrue(all(2 <= n <= 62 for n in reads))


if __name__ == "__main__":
    unittest.main()
