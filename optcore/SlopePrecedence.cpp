/*
 * Turns slope angles into block precedence without storing arcs. The constructor checks the grid
 * and each block's cell, builds one minimal pattern per rounded angle, then derives linear offsets
 * and an interior flag per block; each step reads the tables filled before it. Patterns come from
 * fullCone, which lists the cone level by level, and minimal, which drops what shorter offsets
 * already imply. Lookups for interior blocks add a linear offset, while predecessorAtBorder works
 * per axis and checks the bounds.
 */
#include "optcore/SlopePrecedence.h"
#include "optcore/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace optcore {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The range test is negated as a whole so that NaN, which fails every comparison, throws too.
void checkSlope(double slopeDegrees) {
  if (!(slopeDegrees > 0.0 && slopeDegrees <= 90.0))
    throw std::invalid_argument("slope angle " + fixed(slopeDegrees, 6) +
                                " is outside (0, 90] degrees");
}
} // namespace

bool SlopePattern::inCone(const BlockGrid& g, double slopeDegrees, const CellOffset& o) {
  if (o.dk < 1)
    return false;
  // Measured in metres, not cells, because dx and dy may differ.
  double horizontal2 = (o.di * g.dx) * (o.di * g.dx) + (o.dj * g.dy) * (o.dj * g.dy);
  // The tangent of a rounded 90 degrees is huge but finite, so the vertical case is decided
  // exactly: only cells straight above count.
  if (slopeDegrees >= 90.0)
    return horizontal2 == 0.0;
  // With 10 m cubes at 45 degrees, level 1 reaches 10 m: (1,0,1) gives 100 <= 100 and is in,
  // (1,1,1) gives 200 and is out.
  double reach = o.dk * g.dz / std::tan(slopeDegrees * kPi / 180.0);
  // Relative tolerance: a centre exactly on the cone's surface belongs to it.
  return horizontal2 <= reach * reach * (1.0 + 1e-9);
}

std::vector<CellOffset> SlopePattern::fullCone(const BlockGrid& g, double slopeDegrees,
                                               int maxLevels) {
  checkSlope(slopeDegrees);
  std::vector<CellOffset> cone;
  double cot = slopeDegrees >= 90.0 ? 0.0 : 1.0 / std::tan(slopeDegrees * kPi / 180.0);
  for (int k = 1; k <= maxLevels; ++k) {
    // Half-widths of a box around the cone's disc at level k; inCone decides inside it. The 1e-6
    // keeps a ratio such as 0.9999999999 from being floored to 0 and losing the border cells.
    int ri = static_cast<int>(std::floor(k * g.dz * cot / g.dx + 1e-6));
    int rj = static_cast<int>(std::floor(k * g.dz * cot / g.dy + 1e-6));
    for (int j = -rj; j <= rj; ++j)
      for (int i = -ri; i <= ri; ++i) {
        CellOffset o{i, j, k};
        if (inCone(g, slopeDegrees, o))
          cone.push_back(o);
      }
  }
  return cone;
}

std::vector<CellOffset> SlopePattern::minimal(const BlockGrid& g, double slopeDegrees,
                                              int maxLevels) {
  // Offsets come ordered by level. An offset is reducible when it minus some generator is
  // still a cone offset: any split a + b can be refined until a is a generator.
  std::vector<CellOffset> generators;
  // Ascending levels matter: any generator that could split o lies on a lower level and is already
  // listed. For cubes at 45 degrees, (1,1,2) is (1,0,1) + (0,1,1) and drops out, while (2,2,3) has
  // no such split and stays.
  for (const CellOffset& o : fullCone(g, slopeDegrees, maxLevels)) {
    bool reducible = false;
    for (const CellOffset& q : generators) {
      CellOffset rest{o.di - q.di, o.dj - q.dj, o.dk - q.dk};
      if (inCone(g, slopeDegrees, rest)) {
        reducible = true;
        break;
      }
    }
    if (!reducible)
      generators.push_back(o);
  }
  return generators;
}

SlopePrecedence::SlopePrecedence(const BlockGrid& grid, std::vector<std::int64_t> cellOfBlock,
                                 const std::vector<double>& slopeDegrees, int maxLevels)
    : grid_(grid), cellOfBlock_(std::move(cellOfBlock)) {
  if (grid_.nx <= 0 || grid_.ny <= 0 || grid_.nz <= 0 || !(grid_.dx > 0) || !(grid_.dy > 0) ||
      !(grid_.dz > 0))
    throw std::invalid_argument("block grid needs positive counts and sizes");
  const BlockIndex n = static_cast<BlockIndex>(cellOfBlock_.size());
  if (slopeDegrees.size() != 1 && slopeDegrees.size() != cellOfBlock_.size())
    throw std::invalid_argument("slopes: give one angle or one per block");
  // Minus one marks a cell without a block; lookups pass it on as "no predecessor".
  blockOfCell_.assign(static_cast<size_t>(grid_.cellCount()), -1);
  for (BlockIndex b = 0; b < n; ++b) {
    std::int64_t c = cellOfBlock_[b];
    if (c < 0 || c >= grid_.cellCount())
      throw std::invalid_argument("block " + std::to_string(b) + " lies outside the grid");
    if (blockOfCell_[c] >= 0)
      throw std::invalid_argument("blocks " + std::to_string(blockOfCell_[c]) + " and " +
                                  std::to_string(b) + " share a grid cell");
    blockOfCell_[c] = b;
  }
  // No offset above nz - 1 can land inside the grid. A single-bench grid still gets one level.
  int levels = std::max(1, std::min(maxLevels, grid_.nz - 1));
  // One pattern per distinct angle; angles are kept to 1/1000 degree.
  std::map<long long, std::uint16_t> patternOfAngle;
  patternOfBlock_.assign(n, 0);
  for (BlockIndex b = 0; b < n; ++b) {
    double a = slopeDegrees.size() == 1 ? slopeDegrees[0] : slopeDegrees[b];
    checkSlope(a);
    // The pattern is built from the rounded key, not from a, so blocks sharing a key get the same
    // pattern whichever comes first.
    long long key = std::llround(a * 1000.0);
    auto it = patternOfAngle.find(key);
    if (it == patternOfAngle.end()) {
      if (patterns_.size() >= 65535)
        throw std::invalid_argument("too many distinct slope angles");
      patterns_.push_back(SlopePattern::minimal(grid_, key / 1000.0, levels));
      it = patternOfAngle.emplace(key, static_cast<std::uint16_t>(patterns_.size() - 1)).first;
    }
    patternOfBlock_[b] = it->second;
    // With one angle for all, the first block builds the only pattern and the fill below points
    // every block at it.
    if (slopeDegrees.size() == 1)
      break;
  }
  if (slopeDegrees.size() == 1)
    std::fill(patternOfBlock_.begin(), patternOfBlock_.end(), 0);
  // Linear cell offsets, and per block whether its whole pattern stays inside the grid.
  std::vector<int> reachI, reachJ, reachK;
  for (const auto& pattern : patterns_) {
    linear_.emplace_back();
    int ri = 0, rj = 0, rk = 0;
    for (const CellOffset& o : pattern) {
      // Same order as BlockGrid::cell: with nx = 10 and ny = 5, offset (1,0,1) becomes (1 * 5 + 0)
      // * 10 + 1 = 51.
      linear_.back().push_back((std::int64_t(o.dk) * grid_.ny + o.dj) * grid_.nx + o.di);
      ri = std::max(ri, std::abs(o.di));
      rj = std::max(rj, std::abs(o.dj));
      rk = std::max(rk, o.dk);
    }
    reachI.push_back(ri);
    reachJ.push_back(rj);
    reachK.push_back(rk);
  }
  // True only when block b sits in cell b for the whole grid; lookups then skip both cell tables.
  identity_ = std::int64_t(n) == grid_.cellCount();
  for (BlockIndex b = 0; identity_ && b < n; ++b)
    identity_ = cellOfBlock_[b] == b;
  interior_.assign(n, 0);
  for (BlockIndex b = 0; b < n; ++b) {
    const std::int64_t c = cellOfBlock_[b];
    const int i = static_cast<int>(c % grid_.nx);
    const int j = static_cast<int>((c / grid_.nx) % grid_.ny);
    const int k = static_cast<int>(c / (std::int64_t(grid_.nx) * grid_.ny));
    const int q = patternOfBlock_[b];
    // Without this test a linear offset could wrap: with nx = 10, di = 1 from i = 9 lands at i = 0
    // of the next row. Downwards needs no test, since dk is at least 1.
    interior_[b] = i >= reachI[q] && i + reachI[q] < grid_.nx && j >= reachJ[q] &&
                   j + reachJ[q] < grid_.ny && k + reachK[q] < grid_.nz;
  }
}

BlockIndex SlopePrecedence::predecessorAtBorder(BlockIndex b, int slot) const {
  const CellOffset& o = patterns_[patternOfBlock_[b]][slot];
  std::int64_t c = cellOfBlock_[b];
  int i = static_cast<int>(c % grid_.nx);
  int j = static_cast<int>((c / grid_.nx) % grid_.ny);
  int k = static_cast<int>(c / (std::int64_t(grid_.nx) * grid_.ny));
  i += o.di;
  j += o.dj;
  k += o.dk;
  // Each axis is tested before the cells are joined, as a wrapped index could still look valid.
  // Outside the grid and an empty cell both give -1.
  if (i < 0 || j < 0 || k < 0 || i >= grid_.nx || j >= grid_.ny || k >= grid_.nz)
    return -1;
  return blockOfCell_[grid_.cell(i, j, k)];
}

} // namespace optcore
