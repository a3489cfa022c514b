"""Many Python threads on one project at once: filters, lock-keeping scenario reads,
lock-releasing calls and reopening the open file with a Python progress callback, beside
a thread that writes the same project. Nothing may deadlock."""

import faulthandler
import sys
import threading
import unittest

import pyoldb
from fixtures import ScratchTest, SmallProject

E = pyoldb
R = E.RouteType
ROUNDS = 150
PATIENCE = 120  # seconds before the run counts as deadlocked


class StressTest(ScratchTest):
    def test_mixed_threads_finish(self):
        small = SmallProject(self.folder)
        p = small.project
        model = p.getModel(small.model)
        tree = p.getTree(small.base)
        scenario = tree.getScenario(small.s1)
        scenario.attachModel(small.model)
        scenario.attachDestination(small.plant)
        period = scenario.createPeriod()
        scenario.push()
        errors = []
        progress_calls = [0]

        def filters():
            for _ in range(ROUNDS):
                model.getVariableIds(lambda v: v.getInfo().type == E.AVERAGE)
                p.getTreeIds(lambda t: t.getSettings().name != "")
                tree.getScenarioIds(lambda s: s.getInfo().id > 0)
                p.getDestinationIds(lambda d: True)

        def scenario_reads():
            key = E.PeriodRouteKey(period, R.DESTINATION, small.plant)
            for _ in range(ROUNDS):
                scenario.getSettings()
                scenario.getPeriodFroms()
                scenario.getProduction(key)
                scenario.getDestinationIds()
                p.extractRunBatchData(small.s1, small.base)

        def releasing_calls():
            queue = p.getQueue()
            for i in range(ROUNDS):
                p.getModel(small.model).getInfo()
                tree.getInfo()
                queue.enqueue(small.base, small.s2, i % 5)
                queue.size()
                E.readProjectName(small.path)

        def reopen():
            callbacks = E.ProgressCallbacks()

            def progress(_context, share):
                progress_calls[0] += 1

            callbacks.progress = progress
            for _ in range(ROUNDS // 5):
                again = E.readProject(small.path, callbacks)
                E.listTrees(again)

        def writer():
            for i in range(ROUNDS // 3):
                p.createTree("W%d" % i)
                settings = scenario.getSettings()
                settings.description = "round %d" % i
                scenario.setSettings(settings)
                scenario.setProduction(E.PeriodRouteKey(period, R.DESTINATION, small.plant), float(i))
                scenario.push()
                model.getVariable(small.field_id("Cu")).push()

        def guarded(work):
            def run():
                try:
                    work()
                except BaseException as e:  # reported on the main thread
                    errors.append((work.__name__, e))
            return run

        workers = [threading.Thread(target=guarded(w), name=w.__name__, daemon=True)
                   for w in (filters, scenario_reads, releasing_calls, reopen, writer, filters, reopen)]
        faulthandler.dump_traceback_later(PATIENCE, exit=True, file=sys.stderr)
        try:
            for t in workers:
                t.start()
            for t in workers:
                t.join()
        finally:
            faulthandler.cancel_dump_traceback_later()
        self.assertEqual(errors, [])
        self.assertGreater(progress_calls[0], 0)
        names = [n for _, n in E.listTrees(p)]
        self.assertEqual(len([n for n in names if n.startswith("W")]), ROUNDS // 3)
        self.assertEqual(scenario.getSettings().description, "round %d" % (ROUNDS // 3 - 1))

    def test_opening_with_a_python_callback_beside_threads_that_close_projects(self):
        """The progress of an opening project reaches Python while another Python thread,
        holding the interpreter lock, lets the last reference of a project go (which
        closes it) or asks for a project's name."""
        closed = self.path("Closed.h5")
        E.createProject(closed, "Closed")
        stop = threading.Event()
        errors = []

        def churn():
            try:
                i = 0
                while not stop.is_set():
                    made = E.createProject(self.path("Churn%d.h5" % (i % 3)), "Churn")
                    del made  # the last reference: the project closes on this thread
                    E.readProjectName(closed)
                    i += 1
            except BaseException as e:
                errors.append(e)

        callbacks = E.ProgressCallbacks()
        shares = []
        callbacks.progress = lambda _context, share: shares.append(share)
        other = threading.Thread(target=churn, daemon=True)
        faulthandler.dump_traceback_later(PATIENCE, exit=True, file=sys.stderr)
        try:
            other.start()
            for _ in range(60):
                project = E.readProject(closed, callbacks)
                del project
        finally:
            stop.set()
            other.join()
            faulthandler.cancel_dump_traceback_later()
        self.assertEqual(errors, [])
        self.assertTrue(shares)

    def test_erasing_a_project_that_another_thread_opens_with_a_python_callback(self):
        """An erase waits for an opening of the same file to end, and lets the interpreter
        lock go meanwhile: the opening's Python callback needs it. It is then refused, the
        project being open."""
        path = self.path("Opened.h5")
        E.createProject(path, "Opened")
        asked = threading.Event()
        refusals = []
        helpers = []

        def erase():
            asked.set()
            try:
                E.eraseProject(path)
            except RuntimeError as e:
                refusals.append(str(e))

        def progress(_context, share):
            if share < 1.0 and not helpers:
                helpers.append(threading.Thread(target=erase, daemon=True))
                helpers[0].start()
                asked.wait()  # the erase now runs while this opening is not over

        callbacks = E.ProgressCallbacks()
        callbacks.progress = progress
        faulthandler.dump_traceback_later(PATIENCE, exit=True, file=sys.stderr)
        try:
            project = E.readProject(path, callbacks)
            helpers[0].join()
        finally:
            faulthandler.cancel_dump_traceback_later()
        self.assertEqual(len(refusals), 1)
        self.assertIn("is open and cannot be erased", refusals[0])
        self.assertEqual(E.listTrees(project), [])


if __name__ == "__main__":
    unittest.main()
