"""A model exported over an existing CSV file, as the desktop's export wizard does it. An
export that was cancelled, failed or was killed once destroyed the file it would replace:
it was emptied at the start and removed at the end, so that its other hard link held the
header only, or a kill left a shorter file that read back as a whole export. Now the
earlier file stays whole until the new export is complete."""

import gc
import os
import re
import resource
import signal
import subprocess
import sys
import unittest

import pyoldb
from fixtures import ScratchTest, vector3d, vector3s

E = pyoldb
NX, NY, NZ = 100, 100, 40  # 400,000 blocks: the export takes several batches
TEMPORARY = re.compile(r".+\.[0-9]+-[0-9]+\.host-[0-9a-f]{8}\.part")

# The child: exports the model and is killed at its third look at the cancel flag.
KILLED = r"""
import os, signal, sys
import pyoldb as E
path, model, csv = sys.argv[1], int(sys.argv[2]), sys.argv[3]
p = E.readProject(path)
asked = [0]
def aborted(context):
    asked[0] += 1
    if asked[0] == 3:
        os.kill(os.getpid(), signal.SIGKILL)
    return False
callbacks = E.ProgressCallbacks()
callbacks.aborted = aborted
E.exportModelToCsv(p, model, csv, E.ModelCsvExportSettings(), callbacks)
"""


def earlier_export():
    """A planner's earlier export of 13,000 bytes."""
    text = "X,Y,Z,Cu\n"
    i = 0
    while len(text) < 13000:
        text += "%d,5,5,0.%d\n" % (i * 10 + 5, i % 9 + 1)
        i += 1
    return text[:13000]


def cancel_after(checks):
    """Callbacks whose cancel flag is set from the look after `checks` on."""
    asked = [0]

    def aborted(context):
        asked[0] += 1
        return asked[0] > checks

    callbacks = E.ProgressCallbacks()
    callbacks.aborted = aborted
    return callbacks


class ExportReplaceRegressionTest(ScratchTest):
    def setUp(self):
        super().setUp()
        self.project_path = self.path("Pit.h5")
        p = E.createProject(self.project_path, "Pit")
        grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 10), vector3d(0, 0, 0), vector3s(NX, NY, NZ)))
        self.model = p.createModel("Blocks", grid)
        m = p.getModel(self.model)
        cells = NX * NY * NZ
        valid = E.createColumn(E.INT, cells)
        valid.getAllData()[:] = 1
        m.getVariable(E.IModel.IS_VALID_ID).pushColumn(0, valid)
        cu = E.createTemporaryVariable("Cu", E.AVERAGE, 1, E.DOUBLE, cells)
        cu.readColumn(0).getAllData()[:] = [(i % 1000) / 400.0 for i in range(cells)]
        m.createVariable(cu)
        m.push()
        self.project = p
        self.out = os.path.join(self.folder, "out")
        os.mkdir(self.out)
        self.mine = os.path.join(self.out, "mine.csv")
        self.other = os.path.join(self.out, "other.csv")

    def export(self, path, callbacks=None):
        if callbacks is None:
            E.exportModelToCsv(self.project, self.model, path)
        else:
            E.exportModelToCsv(self.project, self.model, path, E.ModelCsvExportSettings(), callbacks)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def earlier_file_with_another_link(self):
        with open(self.mine, "w") as f:
            f.write(earlier_export())
        os.link(self.mine, self.other)

    def test_a_cancelled_or_failed_export_leaves_the_file_and_its_other_link_whole(self):
        def fail():
            # A write beyond the limit fails with EFBIG, as one to a full disk fails.
            limit = resource.getrlimit(resource.RLIMIT_FSIZE)
            previous = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, limit[1]))
            try:
                self.export(self.mine)
            finally:
                resource.setrlimit(resource.RLIMIT_FSIZE, limit)
                signal.signal(signal.SIGXFSZ, previous)

        cases = [("cancelled after the third look at the cancel flag",
                  lambda: self.export(self.mine, cancel_after(3)), "The CSV export was cancelled."),
                 ("a write that fails", fail, "Cannot write the CSV file '%s': File too large" % self.mine)]
        old = earlier_export().encode()
        for name, stop, message in cases:
            with self.subTest(name):
                for path in (self.mine, self.other):
                    if os.path.exists(path):
                        os.remove(path)
                self.earlier_file_with_another_link()
                with self.assertRaises(RuntimeError) as stopped:
                    stop()
                self.assertEqual(str(stopped.exception), message)
                self.assertEqual(self.read(self.mine), old)
                self.assertEqual(self.read(self.other), old)
                self.assertEqual(sorted(os.listdir(self.out)), ["mine.csv", "other.csv"])

    def test_a_completed_export_replaces_the_file_keeps_its_mode_and_leaves_the_other_link(self):
        self.earlier_file_with_another_link()
        os.chmod(self.mine, 0o640)
        self.export(self.mine)
        fresh = os.path.join(self.out, "fresh.csv")
        self.export(fresh)
        self.assertEqual(self.read(self.mine), self.read(fresh))
        self.assertEqual(self.read(self.other), earlier_export().encode())
        self.assertEqual(os.stat(self.mine).st_mode & 0o7777, 0o640)
        self.assertEqual(sorted(os.listdir(self.out)), ["fresh.csv", "mine.csv", "other.csv"])

    def test_a_link_is_written_through_and_stays_a_link(self):
        data = os.path.join(self.folder, "data")
        os.mkdir(data)
        target = os.path.join(data, "blocks.csv")
        with open(target, "w") as f:
            f.write(earlier_export())
        os.symlink(target, self.mine)
        with self.assertRaises(RuntimeError):
            self.export(self.mine, cancel_after(3))
        self.assertTrue(os.path.islink(self.mine))
        self.assertEqual(self.read(target), earlier_export().encode())
        self.export(self.mine)
        self.assertTrue(os.path.islink(self.mine))
        self.export(self.other)
        self.assertEqual(self.read(target), self.read(self.other))
        self.assertEqual(os.listdir(data), ["blocks.csv"])

    def test_a_stop_says_by_a_flag_of_its_own_whether_it_cost_the_file(self):
        """A script knew an export that stopped while writing over the file where it stands,
        and so left it empty, only by words of the message. The failure carries its code and
        a flag of its own; a stop that kept the file leaves the flag unset."""
        with open(self.mine, "w") as f:
            f.write(earlier_export())
        cases = [("a cancel beside the file", self.mine, 9, False)]
        locked = os.path.join(self.folder, "locked")
        if os.geteuid() != 0:  # permissions do not bind the superuser
            os.mkdir(locked)
            with open(os.path.join(locked, "mine.csv"), "w") as f:
                f.write(earlier_export())
            os.chmod(locked, 0o555)
            cases.append(("a cancel where the file stands", os.path.join(locked, "mine.csv"), 9, True))
        try:
            for name, path, code, flagged in cases:
                with self.subTest(name):
                    with self.assertRaises(RuntimeError) as stopped:
                        self.export(path, cancel_after(3))
                    self.assertEqual(stopped.exception.code, code)
                    self.assertIs(stopped.exception.writtenInPlace, flagged)
                    self.assertEqual("written in place" in str(stopped.exception), flagged)
                    self.assertEqual(self.read(path), b"" if flagged else earlier_export().encode())
        finally:
            if os.path.isdir(locked):
                os.chmod(locked, 0o755)

    def test_a_killed_export_leaves_the_file_whole_and_the_next_export_removes_its_temporary(self):
        with open(self.mine, "w") as f:
            f.write(earlier_export())
        del self.project
        gc.collect()  # the child opens the project
        script = self.write("killed.py", KILLED)
        child = subprocess.Popen([sys.executable, script, self.project_path, str(self.model), self.mine],
                                 stderr=subprocess.PIPE, text=True)
        _, errors = child.communicate(timeout=120)
        self.assertEqual(child.returncode, -signal.SIGKILL, errors)
        self.assertEqual(self.read(self.mine), earlier_export().encode())
        left = [n for n in os.listdir(self.out) if TEMPORARY.fullmatch(n)]
        self.assertEqual(len(left), 1, os.listdir(self.out))
        self.assertTrue(left[0].startswith("mine.csv.%d-" % child.pid), left)

        self.project = E.readProject(self.project_path)
        self.export(self.other)
        self.assertEqual(sorted(os.listdir(self.out)), ["mine.csv", "other.csv"])
        self.assertEqual(self.read(self.mine), earlier_export().encode())


if __name__ == "__main__":
    unittest.main()
