"""A push that fails for want of space (a file size limit, as a normal user meets a full
disk) stores nothing of what it was to store: neither a later push of another scenario nor
the project's close writes the failed edit into the file; the scenario keeps the edit for
the same push to be tried again."""

import os
import resource
import shutil
import signal
import unittest

import pyoldb
from fixtures import ScratchTest

E = pyoldb
TUTORIAL = os.environ.get("TUTORIAL_PROJECT", "")
FAILED = "Plant 10 Mtpa"
OTHER = "Plant 15 Mtpa"


class FileSizeLimit:
    """Writes past `limit` bytes of any file fail with EFBIG while this holds."""

    def __init__(self, limit):
        self.limit = limit

    def __enter__(self):
        self.previous_signal = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        self.previous_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit, self.previous_limit[1]))
        return self

    def __exit__(self, *exc):
        resource.setrlimit(resource.RLIMIT_FSIZE, self.previous_limit)
        signal.signal(signal.SIGXFSZ, self.previous_signal)


def scenario(project, name):
    for tree in project.getTreeIds():
        for scenario_id, scenario_name in E.listScenarios(project, tree):
            if scenario_name == name:
                return project.getTree(tree).getScenario(scenario_id)
    raise LookupError(name)


def set_time_limit(project, name, seconds):
    s = scenario(project, name)
    settings = s.getSettings()
    settings.timeLimit = seconds
    s.setSettings(settings)
    return s


def stored_time_limits(path):
    project = E.readProject(path)
    return {name: scenario(project, name).getSettings().timeLimit for name in (FAILED, OTHER)}


class FailedStoreRegressionTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.exists(TUTORIAL), "the tutorial project is built: " + TUTORIAL)

    def test_a_push_that_failed_is_not_stored_by_what_comes_after_it(self):
        # A copy of its own: opening a project takes its lock, and other tests read the
        # build's tutorial at the same time.
        pristine = self.path("Tutorial.h5")
        shutil.copyfile(TUTORIAL, pristine)
        before = stored_time_limits(pristine)
        self.assertNotIn(1111, before.values())
        self.assertNotIn(2222, before.values())
        cases = [
            ("another scenario pushed", lambda p: set_time_limit(p, OTHER, 2222).push(),
             {FAILED: before[FAILED], OTHER: 2222}),
            ("the project closed", lambda p: None, before),
            ("the same scenario pushed again", lambda p: scenario(p, FAILED).push(),
             {FAILED: 1111, OTHER: before[OTHER]}),
        ]
        for number, (name, then, expected) in enumerate(cases):
            with self.subTest(name):
                path = self.path("Tutorial%d.h5" % number)
                shutil.copyfile(pristine, path)
                project = E.readProject(path)
                # A journal with a record: the close folds it into the file.
                kept = scenario(project, OTHER)
                settings = kept.getSettings()
                settings.description = "kept"
                kept.setSettings(settings)
                kept.push()
                failed = set_time_limit(project, FAILED, 1111)
                # The journal is larger than 4 kB already.
                with FileSizeLimit(4096):
                    with self.assertRaises(RuntimeError) as raised:
                        failed.push()
                self.assertRegex(str(raised.exception),
                                 r"^Could not write to the journal '.*\.journal': File too large$")
                self.assertEqual(failed.getSettings().timeLimit, 1111)  # still there to be pushed again
                then(project)
                del failed, kept, project  # closed: the journal is folded into the file
                self.assertFalse(os.path.exists(path + ".journal"))
                self.assertEqual(stored_time_limits(path), expected)


if __name__ == "__main__":
    unittest.main()
