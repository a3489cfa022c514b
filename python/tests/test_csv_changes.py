"""parseCsvVariables over a file that another program changes while it is read: a
text, or what was there when the call began; never a signal that ends the interpreter."""

import os
import subprocess
import sys
import unittest

from fixtures import ScratchTest

# Runs in a child interpreter, so that a fault ends that one and the test can tell.
CHILD = r"""
import os, sys, pyoldb
path, change = sys.argv[1], sys.argv[2]
done = []

def info(_context, _text):
    if done:
        return
    done.append(True)
    if change == "truncate":
        os.truncate(path, 1000)
    elif change == "replace":
        with open(path, "w") as f:
            f.write("X,Y,Z,Cu\n1,2,3,4\n")
    elif change == "rename":
        with open(path + ".new", "w") as f:
            f.write("X,Y,Z,Cu\n1,2,3,4\n")
        os.replace(path + ".new", path)

callbacks = pyoldb.ProgressCallbacks()
callbacks.info = info
try:
    fields = pyoldb.parseCsvVariables(path, callbacks)
    print("read", fields[0].getInfo().nBlocks)
except Exception as e:
    print("error", e)
"""


class ChangedCsvRegressionTest(ScratchTest):
    def test_a_file_changed_during_the_read_ends_in_a_text(self):
        rows = "".join("%d.5,2.5,3.5,%d.25\n" % (i, i % 97) for i in range(20000))
        cases = [("truncate", "error The file changed while it was read."),
                 ("replace", "error The file changed while it was read."),
                 ("rename", "read 20000")]
        for change, expected in cases:
            with self.subTest(change=change):
                path = self.write("model.csv", "X,Y,Z,Cu\n" + rows)
                child = subprocess.run([sys.executable, "-c", CHILD, path, change],
                                       capture_output=True, text=True, timeout=120,
                                       env=dict(os.environ))
                self.assertEqual(child.returncode, 0, child.stderr)
                self.assertEqual(child.stdout.strip(), expected)


if __name__ == "__main__":
    unittest.main()
