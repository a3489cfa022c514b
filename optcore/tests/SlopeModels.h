#pragma once

#include "optcore/Problem.h"
#include "optcore/SlopePrecedence.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace optcore::test_models {

// A 45-degree pit of nx x ny x nz blocks of 10 m, a dump (0, -1 a block) and a plant (1,
// `plantValue(i, j, k, block)`). The plant takes `plant` tonnes a period; a finite `mining`
// adds a limit on both.
template <class PlantValue>
Problem gridModel(const char* name, int nx, int ny, int nz, int periods, double plant, double mining,
                  PlantValue plantValue) {
  BlockGrid g{nx, ny, nz, 10, 10, 10};
  Problem p;
  p.name = name;
  p.blockCount = static_cast<BlockIndex>(g.cellCount());
  p.periodCount = periods;
  p.destinationCount = 2;
  std::vector<std::int64_t> cells(p.blockCount);
  std::vector<double> values(size_t(p.blockCount) * 2);
  Resource plantRow{"plant", {}, std::vector<Bounds>(periods, Bounds{-INFINITY, plant})};
  Resource miningRow{"mining", {}, std::vector<Bounds>(periods, Bounds{-INFINITY, mining})};
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const BlockIndex b = static_cast<BlockIndex>(g.cell(i, j, k));
        cells[b] = b;
        values[size_t(b) * 2] = -1.0;
        values[size_t(b) * 2 + 1] = plantValue(i, j, k, b);
        plantRow.uses.push_back({b, 1, 1.0});
        if (std::isfinite(mining))
          for (DestinationIndex d : {0, 1})
            miningRow.uses.push_back({b, d, 1.0});
      }
  p.valueRanges = {values};
  p.setDiscountByPeriodIndex(0.1);
  p.resources.push_back(plantRow);
  if (std::isfinite(mining))
    p.resources.push_back(miningRow);
  p.precedence = std::make_shared<SlopePrecedence>(g, cells, std::vector<double>{45.0});
  return p;
}

// An ore body in the middle of the pit.
inline Problem slopeModel(int nx, int ny, int nz, int periods, double plant = 40.0,
                          double mining = INFINITY) {
  return gridModel("synthetic", nx, ny, nz, periods, plant, mining, [&](int i, int j, int k, BlockIndex) {
    const double r = std::hypot(i - nx / 2.0, j - ny / 2.0) + 0.7 * (nz - k);
    const double grade = std::max(0.0, 6.0 - r) + 0.3 * ((i * 7 + j * 13 + k * 5) % 4);
    return grade * 3.0 - 4.0;
  });
}

} // namespace optcore::test_models
