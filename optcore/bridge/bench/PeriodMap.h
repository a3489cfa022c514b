#pragma once

#include "optcore/Problem.h"
#include "optcore/ScheduleChecker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace optcore {

// Period map of the bench with the most narrow blocks: a letter per period, upper case where
// the block meets the width (by the checker's rule).
// pick: the bench to draw, -1 for the one with the most narrow blocks.
inline void printPeriodMap(const Problem& p, const Schedule& s, int pick = -1)
{
    const ShapeGrid& g = p.shapeGrids[0];
    const std::int64_t layer = std::int64_t(g.nx) * g.ny;
    std::vector<int> period(size_t(layer) * g.nz, -2);
    for (size_t k = 0; k < g.blocks.size(); ++k) period[g.cells[k]] = s.period[g.blocks[k]];
    const std::vector<std::uint8_t> narrowBlock = ScheduleChecker::narrowBlocks(p, s);
    std::vector<std::uint8_t> narrowCell(period.size(), 0);
    for (size_t k = 0; k < g.blocks.size(); ++k) narrowCell[g.cells[k]] = narrowBlock[g.blocks[k]];
    auto wide = [&](std::int64_t c) { return !narrowCell[c]; };
    std::vector<int> narrow(g.nz, 0);
    for (std::int64_t c = 0; c < layer * g.nz; ++c)
        if (period[c] >= 0 && !wide(c)) ++narrow[c / layer];
    std::printf("narrow blocks per bench:");
    for (int z = 0; z < g.nz; ++z) std::printf(" %d", narrow[z]);
    std::printf("\n");
    const int z = pick >= 0 ? pick : int(std::max_element(narrow.begin(), narrow.end()) - narrow.begin());
    std::printf("bench %d: %d narrow blocks\n", z, narrow[z]);
    for (int y = g.ny - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < g.nx; ++x) {
            const std::int64_t c = z * layer + std::int64_t(y) * g.nx + x;
            const int t = period[c];
            line += t == -2 ? ' ' : t < 0 ? '.' : char((wide(c) ? 'A' : 'a') + t % 26);
        }
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace optcore
