import contextlib
import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import pyoldb

from ol_interface import reports

BLOCKS = """X,Y,Z,%Cu,@Density
5,5,5,1.5,2.5
15,5,5,0.5,2.6
"""


class ResultProject:
    """A project whose scenario "Two periods" has a result written through the module."""

    def __init__(self, folder, scenario_name="Two periods"):
        self.path = os.path.join(folder, "Reports.h5")
        csv = os.path.join(folder, "blocks.csv")
        with open(csv, "w") as f:
            f.write(BLOCKS)
        p = self.project = pyoldb.createProject(self.path, "Reports")
        fields = pyoldb.parseCsvVariables(csv)
        coords = pyoldb.Vector3v()
        coords.x, coords.y, coords.z = fields[0], fields[1], fields[2]
        grid = pyoldb.GridInfo(0.0, self._v3d(10, 10, 10), self._v3d(0, 0, 0), self._v3s(2, 1, 1))
        self.model = pyoldb.createModel(p, "Blocks", pyoldb.createGrid(grid))
        pyoldb.createVariables(p, self.model, coords, fields)
        self.plant = pyoldb.createDestination(p, "Plant", pyoldb.PROCESS)
        self.tree = pyoldb.createTree(p, "Base")
        self.scenario = pyoldb.createScenario(p, self.tree, scenario_name)
        self.empty = pyoldb.createScenario(p, self.tree, "No result")
        s = p.getTree(self.tree).getScenario(self.scenario)
        s.attachModel(self.model)
        s.attachDestination(self.plant)
        s.createPeriod()
        s.createResult(nPeriods=2)
        column = pyoldb.createColumn(pyoldb.DOUBLE, 2)
        column.getAllData()[:] = [1.0e6, 2.0e6]
        s.getResult().pushIndicator(pyoldb.ResultIndicatorKey(pyoldb.ResultIndicatorType.NPV), column)
        pyoldb.updateProject(p)

    @staticmethod
    def _v3d(x, y, z):
        v = pyoldb.Vector3d()
        v.x, v.y, v.z = x, y, z
        return v

    @staticmethod
    def _v3s(x, y, z):
        v = pyoldb.Vector3s()
        v.x, v.y, v.z = x, y, z
        return v


class ReportScriptTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="olreports-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def run_report(self, small, output):
        printed = io.StringIO()
        progress = pyoldb.createProgress(pyoldb.ProgressCallbacks())
        with contextlib.redirect_stdout(printed):
            written = reports.generate_full_excel_report(small.project, small.tree, small.scenario, progress, output)
        return written, printed.getvalue().splitlines()

    def test_the_report_is_written_by_the_database_and_copied_with_protocol_lines(self):
        small = ResultProject(self.folder, "North/East: 2")
        output = os.path.join(self.folder, "copy.xlsx")
        written, lines = self.run_report(small, output)
        self.assertEqual(written, output)
        stored = reports.report_path(small.project, small.tree, small.scenario)
        # The slash of the scenario's name makes no folder of its own.
        self.assertEqual(os.path.dirname(os.path.dirname(stored)), os.path.join(self.folder, "Reports", "Base"))
        with open(stored, "rb") as a, open(output, "rb") as b:
            data = b.read()
            self.assertEqual(a.read(), data)
        self.assertTrue(data.startswith(b"PK"))
        percents = [float(line.split(":", 1)[1]) for line in lines if line.startswith("PROGRESS:")]
        self.assertEqual(percents[0], 0.0)
        self.assertEqual(percents[-1], 100.0)
        self.assertEqual(percents, sorted(percents))
        self.assertIn("INFO: Writing the spreadsheet", lines)
        self.assertFalse([line for line in lines if not line.startswith(("PROGRESS:", "INFO:"))])

    def test_without_an_output_the_report_stays_in_its_result_folder(self):
        small = ResultProject(self.folder)
        written, _ = self.run_report(small, None)
        self.assertEqual(written, reports.report_path(small.project, small.tree, small.scenario))
        self.assertTrue(os.path.isfile(written))

    def test_failures_are_protocol_lines_and_exit_status_one(self):
        small = ResultProject(self.folder)
        with self.assertRaisesRegex(ValueError, "no result"):
            reports.generate_full_excel_report(small.project, small.tree, small.empty, None)
        path = small.path
        small.project = None  # closes the file
        cases = [
            (["reports.py", path, "99", "1"], "ERROR: "),
            (["reports.py", os.path.join(self.folder, "missing.h5"), "1", "1"], "ERROR: "),
            (["reports.py", path, "x", "1"], "ERROR: "),
            (["reports.py", path], "ERROR: usage"),
        ]
        for argv, start in cases:
            with self.subTest(argv=argv[1:]):
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    self.assertEqual(reports.main(argv), 1)
                self.assertTrue(printed.getvalue().splitlines()[-1].startswith(start), printed.getvalue())

    def test_safe_names_keep_reports_inside_their_folders(self):
        for name in ["../x", "a/b", "..", "", "tab\tname"]:
            with self.subTest(name=name):
                safe = reports.safe_path_component(name)
                self.assertNotIn("/", safe)
                self.assertNotIn("\\", safe)
                self.assertNotIn(safe, ("", ".", ".."))
        self.assertEqual(reports.safe_path_component("Plant 10 Mtpa"), "Plant 10 Mtpa")


# The copy made by a child of its own, so that the umask the case asks for is the child's
# and never the test process's.
COPY_IN_CHILD = "import sys\nfrom ol_interface import reports\nreports._copy(sys.argv[1], sys.argv[2])"


class ReportCopyModesRegressionTest(unittest.TestCase):
    """The copy lands with the modes a file of the planner's has there: one that replaces
    a file keeps that file's, a new one gets the umask's; no temporary file is left."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="olcopy-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.source = os.path.join(self.folder, "source.xlsx")
        with open(self.source, "wb") as f:
            f.write(b"PK new report")
        os.chmod(self.source, 0o644)

    def copy_in_child(self, target, umask):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        done = subprocess.run([sys.executable, "-B", "-c", COPY_IN_CHILD, self.source, target],
                              env=env, umask=umask, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)

    @staticmethod
    def mode(path):
        return oct(stat.S_IMODE(os.stat(path).st_mode))

    @staticmethod
    def content(path):
        with open(path, "rb") as f:
            return f.read()

    def temporaries(self):
        return [name for name in os.listdir(self.folder) if name.startswith(".report-")]

    def test_a_new_copy_gets_the_umasks_modes(self):
        for umask, expected in ((0o022, 0o644), (0o002, 0o664), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                target = os.path.join(self.folder, "new-%03o.xlsx" % umask)
                self.copy_in_child(target, umask)
                self.assertEqual(self.mode(target), oct(expected))
                self.assertEqual(self.content(target), b"PK new report")
        self.assertEqual(self.temporaries(), [])

    def test_a_replaced_file_keeps_its_modes(self):
        # Each umask would give other modes: the target's own must win.
        for before, umask in ((0o664, 0o022), (0o600, 0o022), (0o644, 0o077), (0o444, 0o002)):
            with self.subTest(before=oct(before), umask=oct(umask)):
                target = os.path.join(self.folder, "old-%03o.xlsx" % before)
                with open(target, "wb") as f:
                    f.write(b"PK old report, longer than the new one")
                os.chmod(target, before)
                self.copy_in_child(target, umask)
                self.assertEqual(self.mode(target), oct(before))
                self.assertEqual(self.content(target), b"PK new report")
        self.assertEqual(self.temporaries(), [])

    def test_a_failed_copy_leaves_no_temporary_and_the_target_as_it_was(self):
        target = os.path.join(self.folder, "kept.xlsx")
        with open(target, "wb") as f:
            f.write(b"PK kept")
        os.chmod(target, 0o664)
        folder_target = os.path.join(self.folder, "a folder.xlsx")
        os.mkdir(folder_target)
        cases = [
            ("no source", os.path.join(self.folder, "missing.xlsx"), target),
            ("a folder in the way", self.source, folder_target),
        ]
        for what, source, into in cases:
            with self.subTest(what):
                with self.assertRaises(OSError):
                    reports._copy(source, into)
                self.assertEqual(self.temporaries(), [])
        self.assertEqual(self.content(target), b"PK kept")
        self.assertEqual(self.mode(target), oct(0o664))
        self.assertTrue(os.path.isdir(folder_target))

    def test_a_group_the_copier_cannot_keep_gets_no_more_than_a_new_file_gives_it(self):
        # Another user's copy over a root:root 0660 report once landed in the copier's
        # group with read and write for it.
        if os.geteuid() != 0:
            self.skipTest("a report of a group the copier is not in, and a copier of another user, "
                          "take the superuser to make")
        nobody = 65534
        # A folder the other user reaches: the test's own scratch folder may lie in one
        # that only its owner may enter.
        folder = tempfile.mkdtemp(prefix="olcopy-group-", dir="/tmp")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.chmod(folder, 0o777)
        source = os.path.join(folder, "source.xlsx")
        shutil.copyfile(self.source, source)
        os.chmod(source, 0o644)
        for umask, expected in ((0o022, 0o640), (0o002, 0o660), (0o077, 0o600)):
            with self.subTest(umask=oct(umask)):
                target = os.path.join(folder, "shared-%03o.xlsx" % umask)
                with open(target, "wb") as f:
                    f.write(b"PK the group's report")
                os.chown(target, 0, 0)
                os.chmod(target, 0o660)
                env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
                done = subprocess.run([sys.executable, "-B", "-c", COPY_IN_CHILD, source, target], env=env,
                                      umask=umask, user=nobody, group=nobody, extra_groups=[],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                copied = os.stat(target)
                self.assertEqual((copied.st_uid, copied.st_gid), (nobody, nobody))
                self.assertEqual(self.mode(target), oct(expected))
                self.assertEqual(self.content(target), b"PK new report")
        self.assertEqual([name for name in os.listdir(folder) if name.startswith(".report-")], [])


if __name__ == "__main__":
    unittest.main()


# The report script run as the desktop runs it, by a child of its own with the umask the
# case asks for.
REPORT_IN_CHILD = "import sys\nfrom ol_interface import reports\nsys.exit(reports.main(sys.argv))"


class ReportsOfAPrivateProjectRegressionTest(unittest.TestCase):
    """The report beside a project and its result folder were written with the umask's
    modes: those of a 600 project could be read by everyone. What the program writes from
    a project's data under names it chose shows nobody more than the project file."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="olprivate-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        small = ResultProject(self.folder)
        self.path, self.tree, self.scenario = small.path, small.tree, small.scenario
        self.results = os.path.join(self.folder, "Reports")
        small.project = None  # closes the file for the child

    def report_in_child(self, output):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        argv = ["reports.py", self.path, str(self.tree), str(self.scenario), output]
        return subprocess.run([sys.executable, "-B", "-c", REPORT_IN_CHILD] + argv[1:],
                              env=env, umask=0o022, capture_output=True, text=True, timeout=120)

    def test_the_report_and_its_folders_show_no_more_than_the_project(self):
        for project, file_mode, folder_mode in ((0o600, 0o600, 0o700), (0o640, 0o640, 0o750),
                                                (0o644, 0o644, 0o755)):
            with self.subTest(project=oct(project)):
                shutil.rmtree(self.results, ignore_errors=True)
                os.chmod(self.path, project)
                output = os.path.join(self.folder, "Two periods.xlsx")
                if os.path.exists(output):
                    os.chmod(output, 0o644)  # an earlier version's copy
                done = self.report_in_child(output)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(oct(stat.S_IMODE(os.stat(output).st_mode)), oct(file_mode))
                for folder, _, files in os.walk(self.results):
                    self.assertEqual(oct(stat.S_IMODE(os.stat(folder).st_mode)), oct(folder_mode), folder)
                    for name in files:
                        mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                        self.assertEqual(oct(mode), oct(file_mode), name)

    def test_a_link_at_the_reports_name_is_refused(self):
        notes = os.path.join(self.folder, "notes.txt")
        with open(notes, "w") as f:
            f.write("notes")
        output = os.path.join(self.folder, "Two periods.xlsx")
        os.symlink(notes, output)
        done = self.report_in_child(output)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("already exists and was not made by this program", done.stdout)
        self.assertTrue(os.path.islink(output))
        with open(notes) as f:
            self.assertEqual(f.read(), "notes")
        self.assertEqual([n for n in os.listdir(self.folder) if n.startswith(".report-")], [])
