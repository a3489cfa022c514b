#pragma once
// The viewer's project: a 6 x 5 x 4 model "Pit" of 10 m blocks turned 30 degrees about
// its origin (1000, 2000, 100), whose top layer has no blocks at i >= 4 (NaN cells).
// Fields: INDEX (the cell index, double), ROCK (integers 1..4), GRADE (0.5 at the bottom
// layer to 2.5 at the top), EMPTY (no value at all), PLANT_VALUE and DUMP_VALUE.
// Surfaces: "Tilted" (130 m falling 2 m per column eastward and 1 m northward), "Floor"
// (flat at 105 m) and "Gone" (erased again, so only a stale id names it).
// Tree "Plans" (made in the order beta, alpha2, Alpha, Draft):
//   beta    run by the real engine: result blocks and period surfaces
//   alpha2  no result; range 1 force-mines "Tilted", range 2 restricts by "Gone"
//   Alpha   a written result of 2 periods; ranges 1 and 2 force-mine "Tilted" and
//           restrict by "Floor"
//   Draft   nothing to draw
//   gamma   on the second model "Second" (2 x 2 x 1, field G) only: force-mines its
//           surface "SecondTop"
// Tree "Drafts": only "Sketch", nothing to draw. Built once per test process and copied for every fixture.

#include "TempProject.h"
#include "oldb/oldb.h"

#include <QString>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

struct ViewerIds {
    oldb::Id pit = 0, second = 0;
    oldb::Id index = 0, rock = 0, grade = 0, empty = 0, plantValue = 0, dumpValue = 0, g = 0;
    oldb::Id tilted = 0, floor = 0, gone = 0, secondTop = 0;
    oldb::Id plant = 0, dump = 0, plans = 0, drafts = 0;
    oldb::Id beta = 0, alpha2 = 0, alpha = 0, draft = 0, sketch = 0, gamma = 0;
};

struct ViewerFixture : ViewerIds {
    static constexpr int NX = 6, NY = 5, NZ = 4;
    static constexpr double kSize = 10.0, kAzimuth = 30.0;
    static constexpr double kOrigin[3] = {1000.0, 2000.0, 100.0};
    static constexpr size_t kCells = size_t(NX) * NY * NZ;
    static constexpr double kBlockTonnes = kSize * kSize * kSize * 2.5;

    oldb::testing::TempDir dir;
    std::string path = dir.file("viewer.h5");

    static size_t cell(int i, int j, int k) { return size_t(i + NX * (j + NY * k)); }
    static bool hasBlock(int i, int, int k) { return !(k == NZ - 1 && i >= 4); }
    static double gradeOf(int k) { return 0.5 + 2.0 * k / (NZ - 1); }
    static int rockOf(int i, int j, int k) { return 1 + (i + j + k) % 4; }
    /// Elevation of "Tilted" over grid column (i, j).
    static double tiltedAt(int i, int j) { return 130.0 - 2.0 * i - 1.0 * j; }
    /// Alpha mines the top layer in period 1 and the layer below in period 2.
    static int alphaPeriodOf(int, int, int k) { return k == NZ - 1 ? 1 : (k == NZ - 2 ? 2 : 0); }
    /// World position of the local point (u, v) of the turned grid.
    static void toWorld(double u, double v, double& x, double& y)
    {
        const double a = -kAzimuth * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        x = kOrigin[0] + u * c - v * s;
        y = kOrigin[1] + u * s + v * c;
    }
    /// Grid column under a world point (bounds not checked).
    static void toColumn(double x, double y, int& i, int& j)
    {
        const double a = kAzimuth * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        const double dx = x - kOrigin[0], dy = y - kOrigin[1];
        i = int(std::floor((dx * c - dy * s) / kSize));
        j = int(std::floor((dx * s + dy * c) / kSize));
    }

    ViewerFixture();
    QString qpath() const { return QString::fromStdString(path); }
};

}  // namespace fixtures
