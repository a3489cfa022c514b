"""A model exported to a file that is no regular file, such as a FIFO no program reads or a
device, is refused at once with a text naming it, and the FIFO or device stays. Writing
to such a FIFO the plain way waited for a reader for ever, holding the project."""

import os
import signal
import stat
import unittest

import pyoldb
from fixtures import ScratchTest, SmallProject

E = pyoldb
GUARD_SECONDS = 30


class ExportRefusalRegressionTest(ScratchTest):
    def export_guarded(self, project, model, path):
        """The export, its wait for a reader cut short by a signal after GUARD_SECONDS: the
        library call then fails with another text instead of hanging the test."""
        previous = signal.signal(signal.SIGALRM, lambda *_: None)
        signal.alarm(GUARD_SECONDS)
        try:
            E.exportModelToCsv(project, model, path)
        finally:
            signal.alarm(0)
            signal.signal(signal.SIGALRM, previous)

    def test_a_fifo_or_a_device_is_refused_with_its_name_and_stays(self):
        s = SmallProject(self.folder)
        fifo = self.path("blocks.csv")
        os.mkfifo(fifo)
        cases = [("a FIFO no program reads", fifo, stat.S_ISFIFO), ("a device", os.devnull, stat.S_ISCHR)]
        for name, path, kind in cases:
            with self.subTest(name):
                with self.assertRaises(RuntimeError) as refused:
                    self.export_guarded(s.project, s.model, path)
                self.assertEqual(str(refused.exception), "'%s' is not a regular file." % path)
                self.assertTrue(kind(os.lstat(path).st_mode))
        # The project was not held: it exports to a plain file at once.
        self.export_guarded(s.project, s.model, self.path("plain.csv"))
        self.assertTrue(os.path.isfile(self.path("plain.csv")))


if __name__ == "__main__":
    unittest.main()
