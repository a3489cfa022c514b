"""Columns, their NumPy views, the column cache and the grid."""

import gc
import subprocess
import sys
import unittest

import pyoldb
from docs import check_method_docs
from fixtures import ScratchTest, SmallProject, vector3d, vector3s

E = pyoldb


def column(data_type, values):
    c = E.createColumn(data_type, len(values))
    for i, v in enumerate(values):
        c.setData(i, v)
    return c


class AllDataTest(unittest.TestCase):
    def test_numpy_is_imported_on_the_first_numeric_column_only(self):
        script = (
            "import sys, pyoldb\n"
            "assert 'numpy' not in sys.modules\n"
            "assert pyoldb.createColumn(pyoldb.DOUBLE, 0).getAllData() is None\n"
            "c = pyoldb.createColumn(pyoldb.STRING, 1)\n"
            "assert c.getAllData() == ['']\n"
            "assert 'numpy' not in sys.modules\n"
            "pyoldb.createColumn(pyoldb.INT, 1).getAllData()\n"
            "assert 'numpy' in sys.modules\n")
        subprocess.run([sys.executable, "-c", script], check=True)

    def test_numeric_columns_alias_their_storage(self):
        import numpy
        cases = [(E.DOUBLE, [1.5, 2.5, 3.5], numpy.float64, 8, 9.25),
                 (E.INT, [4, 5, 6], numpy.int32, 4, -7)]
        for data_type, values, dtype, stride, written in cases:
            with self.subTest(data_type=data_type):
                c = column(data_type, values)
                array = c.getAllData()
                self.assertEqual(array.dtype, dtype)
                self.assertEqual(array.shape, (3,))
                self.assertEqual(array.strides, (stride,))
                self.assertTrue(array.flags.writeable)
                self.assertFalse(array.flags.owndata)
                self.assertEqual(list(array), values)
                array[1] = written
                self.assertEqual(c.getData(1), written)
                c.setData(2, values[0])
                self.assertEqual(array[2], values[0])

    def test_an_array_keeps_its_column_alive(self):
        c = column(E.INT, [10, 20, 30])
        array = c.getAllData()
        self.assertIs(array.base, c)
        del c
        gc.collect()
        self.assertEqual(list(array), [10, 20, 30])
        array[0] = 11
        self.assertEqual(array.base.getData(0), 11)

    def test_strings_come_as_a_copied_list(self):
        c = column(E.STRING, ["north", "süd", ""])
        texts = c.getAllData()
        self.assertEqual(texts, ["north", "süd", ""])
        texts[0] = "changed"
        self.assertEqual(c.getData(0), "north")
        c.setData(1, "east")
        self.assertEqual(texts[1], "süd")

    def test_empty_columns_give_none(self):
        for data_type in (E.INT, E.DOUBLE, E.STRING):
            with self.subTest(data_type=data_type):
                self.assertIsNone(E.createColumn(data_type, 0).getAllData())


class ColumnTest(unittest.TestCase):
    def test_values_come_back_as_their_python_type(self):
        self.assertIs(type(column(E.INT, [3]).getData(0)), int)
        self.assertIs(type(column(E.DOUBLE, [3.5]).getData(0)), float)
        self.assertIs(type(column(E.STRING, ["x"]).getData(0)), str)
        info = column(E.DOUBLE, [1.0, 2.0]).getInfo()
        self.assertEqual((info.dataType, info.size), (E.DOUBLE, 2))

    def test_set_data_hands_over_the_alternative_of_the_python_value(self):
        # int within 32 bits stays an int, a larger int becomes a double on the way; the
        # column converts to its own type.
        cases = [
            ("int into a double column", E.DOUBLE, 5, 5.0),
            ("float into an int column", E.INT, 2.6, 3),
            ("large int into a double column", E.DOUBLE, 2 ** 40, float(2 ** 40)),
            ("number text into a double column", E.DOUBLE, "1.25", 1.25),
            ("int into a string column", E.STRING, 7, "7"),
        ]
        for name, data_type, value, stored in cases:
            with self.subTest(name):
                c = E.createColumn(data_type, 1)
                c.setData(0, value)
                self.assertEqual(c.getData(0), stored)

    def test_indexes_refuse_negatives_and_floats(self):
        c = column(E.DOUBLE, [1.0])
        for bad in (-1, 0.0, None):
            with self.subTest(bad=bad), self.assertRaises(TypeError):
                c.getData(bad)
        with self.assertRaisesRegex(RuntimeError, "."):
            c.getData(5)

    def test_minimum_and_maximum_with_and_without_validity(self):
        values = column(E.DOUBLE, [5.0, -2.0, 9.0, 1.0])
        valid = column(E.INT, [1, 0, 0, 1])
        self.assertEqual(values.getMinData(), -2.0)
        self.assertEqual(values.getMaxData(), 9.0)
        self.assertEqual(values.getMinData(valid), 1.0)
        self.assertEqual(values.getMaxData(isValidColumn=valid), 5.0)
        with self.assertRaises(TypeError):
            values.getMinData(3)

    def test_docstrings(self):
        expected = {
            "getInfo": ["Returns a read-only column snapshot."],
            "getData": ["Returns the data at the specified index as a generic Data object."],
            "getAllData": ["Returns a reference to the internal vector containing all data."],
            "setData": ["Sets the data at the specified index."],
            "getMinData": ["Returns the minimum value in the column.",
                           "Returns the minimum value in the column, filtering by validity."],
            "getMaxData": ["Returns the maximum value in the column.",
                           "Returns the maximum value in the column, filtering by validity."],
        }
        check_method_docs(self, E.IColumn, expected.items())
        self.assertIn("(self: object) -> object", E.IColumn.getAllData.__doc__)
        cache = {
            "readVariable": ["Reads and caches a variable column selected by the variable owner and column index."],
            "readSurface": ["Reads and caches a surface column selected by the surface owner."],
            "readIndicator": ["Reads and caches a result indicator column selected by its key."],
            "clear": [], "clearVariables": [], "clearSurfaces": [], "clearIndicators": [],
        }
        check_method_docs(self, E.IColumnDataCache, cache.items())


class ColumnCacheTest(ScratchTest):
    def test_reads_columns_of_fields_by_index(self):
        field = E.createTemporaryVariable("Sims", E.OTHER, 3, E.DOUBLE, 4)
        cache = E.createColumnDataCache()
        first = cache.readVariable(field)
        third = cache.readVariable(field, columnIndex=2)
        self.assertIsInstance(first, E.IColumn)
        self.assertEqual(first.getInfo().size, 4)
        self.assertIsNot(first, third)
        cache.clear()
        self.assertEqual(first.getData(0), 0.0)  # handed-out columns stay valid
        surface = E.createTemporarySurface("Top", 6, 250.0)
        self.assertEqual(cache.readSurface(surface).getData(5), 250.0)
        cache.clearSurfaces()
        cache.clearVariables()
        cache.clearIndicators()


class GridTest(unittest.TestCase):
    def setUp(self):
        self.grid = E.createGrid(E.GridInfo(0.0, vector3d(10, 10, 5), vector3d(100, 200, 0), vector3s(10, 20, 5)))

    def test_sizes(self):
        self.assertEqual(self.grid.get2DSize(), 200)
        self.assertEqual(self.grid.get3DSize(), 1000)
        info = self.grid.getInfo()
        self.assertEqual((info.sizes.x, info.sizes.y, info.sizes.z), (10, 20, 5))
        self.assertEqual(E.createGrid().get3DSize(), 0)

    def test_overloads_by_argument_class(self):
        g = self.grid
        xy, xyz = E.Vector2d(), vector3d(125, 215, 12)
        xy.x, xy.y = 125, 215
        ij, ijk = E.Vector2s(), vector3s(2, 1, 2)
        ij.x, ij.y = 2, 1
        self.assertEqual(g.getIndex(xy), 12)
        self.assertEqual(g.getIndex(xyz), 412)
        self.assertEqual(g.getIndex(ij), 12)
        self.assertEqual(g.getIndex(indexes=ijk), 412)
        cell = g.get2DIndex(412)
        self.assertIsInstance(cell, E.Vector2s)
        self.assertEqual((cell.x, cell.y), (2, 1))
        column = g.get3DIndex(12)
        self.assertIsInstance(column, E.Vector3s)
        self.assertEqual((column.x, column.y, column.z), (2, 1, 0))
        by_index = g.get2DCoords(index2d=12)
        by_cell = g.get2DCoords(indexes=ij)
        self.assertEqual((by_index.x, by_index.y), (125.0, 215.0))
        self.assertEqual((by_cell.x, by_cell.y), (125.0, 215.0))
        centre = g.get3DCoords(412)
        self.assertEqual((centre.x, centre.y, centre.z), (125.0, 215.0, 12.5))
        self.assertEqual(g.get3DCoords(ijk).z, 12.5)
        with self.assertRaises(TypeError):
            g.get2DIndex(xyz)
        with self.assertRaises(TypeError):
            g.get2DIndex(-1)
        with self.assertRaises(TypeError):
            g.get2DCoords(index3d=12)

    def test_docstrings(self):
        expected = {
            "getInfo": ["Returns the immutable grid information."],
            "get2DSize": ["Returns the total number of cells in the XY plane (nx * ny)."],
            "get3DSize": ["Returns the total number of cells in the grid (nx * ny * nz)."],
            "getIndex": ["Calculates the 2D linear index from XY coordinates.",
                         "Calculates the 3D linear index from XYZ coordinates.",
                         "Calculates the 2D linear index from grid cell indices (ix, iy).",
                         "Calculates the 3D linear index from grid cell indices (ix, iy, iz)."],
            "get2DIndex": ["Converts a 3D linear index to a 2D linear index.",
                           "Calculates 2D cell indices (ix, iy) from XY coordinates."],
            "get3DIndex": ["Converts a 2D linear index to cell indices (assuming iz=0).",
                           "Calculates 3D cell indices (ix, iy, iz) from XYZ coordinates."],
            "get2DCoords": ["Calculates XY coordinates from a 2D linear index.",
                            "Calculates XY coordinates from 2D cell indices (ix, iy)."],
            "get3DCoords": ["Calculates XYZ coordinates from a 3D linear index.",
                            "Calculates XYZ coordinates from 3D cell indices (ix, iy, iz)."],
        }
        check_method_docs(self, E.IGrid, expected.items())


if __name__ == "__main__":
    unittest.main()
