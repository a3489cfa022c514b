"""A real project made through the project module (pyoldb) for the project wizards."""

import os
import shutil
import tempfile

import pyoldb


class WizardProject:
    """Trees "Base" (S1, S2, S3) and "Prices" (High) in a project file of a scratch folder."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="olwizard-")
        self.project = pyoldb.createProject(os.path.join(self.folder, "Wizards.h5"), "Wizards")
        p = self.project
        self.base = p.createTree("Base")
        self.prices = p.createTree("Prices")
        base = p.getTree(self.base)
        self.s1, self.s2, self.s3 = (base.createScenario(name) for name in ("S1", "S2", "S3"))
        self.high = p.getTree(self.prices).createScenario("High")

    def close(self):
        self.project = None  # the last reference closes the file
        shutil.rmtree(self.folder, ignore_errors=True)
