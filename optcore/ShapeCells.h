#pragma once
// The cells of a shape rule's grid with the active blocks in them: what the shaping search
// and the width repair both read the rules through.

#include "optcore/ListScheduler.h"
#include "optcore/ScheduleModel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace optcore {

constexpr std::int32_t kAir = -2;   // a cell without a block of the problem: open ground
constexpr std::int32_t kNever = -3; // a block the schedule never mines (not active)

inline bool wider(const Rectangle& r) { return r.x > 1 || r.y > 1; }

// Every cell of rectangle r anchored (lowest x and y) at `anchor` in a grid nx wide passes
// ok(cell index).
template <class Ok>
bool rectangleFull(int nx, std::int64_t anchor, const Rectangle& r, Ok&& ok) {
  for (int yy = 0; yy < r.y; ++yy)
    for (int xx = 0; xx < r.x; ++xx)
      if (!ok(anchor + std::int64_t(yy) * nx + xx))
        return false;
  return true;
}

// The anchor of the first placement of rectangle r inside an nx x ny grid that covers `cell`
// (x fastest, then y, then the bench) with every cell of its bench passing ok(cell index);
// -1 where none does.
template <class Ok>
std::int64_t rectangleThrough(int nx, int ny, std::int64_t cell, const Rectangle& r, Ok&& ok) {
  const std::int64_t layer = std::int64_t(nx) * ny;
  const int x = int(cell % nx), y = int((cell / nx) % ny);
  const std::int64_t base = cell / layer * layer;
  for (int ay = y - r.y + 1; ay <= y; ++ay)
    for (int ax = x - r.x + 1; ax <= x; ++ax) {
      if (ax < 0 || ay < 0 || ax + r.x > nx || ay + r.y > ny)
        continue;
      const std::int64_t anchor = base + std::int64_t(ay) * nx + ax;
      if (rectangleFull(nx, anchor, r, ok))
        return anchor;
    }
  return -1;
}

template <class Ok>
bool someRectangleThrough(int nx, int ny, std::int64_t cell, const Rectangle& r, Ok&& ok) {
  return rectangleThrough(nx, ny, cell, r, ok) >= 0;
}

// How far a rule rectangle through a cell reaches beyond it in x and y: the width rectangles
// of every period, and the bottom rectangles where asked.
inline void ruleReach(const ShapeGrid& rules, bool withBottom, int& reachX, int& reachY) {
  reachX = reachY = 0;
  for (const auto& shapes : rules.widthShapes)
    for (const Rectangle& r : shapes) {
      reachX = std::max(reachX, r.x - 1);
      reachY = std::max(reachY, r.y - 1);
    }
  if (withBottom)
    for (const Rectangle& r : rules.bottomShape) {
      reachX = std::max(reachX, r.x - 1);
      reachY = std::max(reachY, r.y - 1);
    }
}

// Side of the square that holds a rectangle of every period's width rule on a grid (1: no
// rule wider than a cell).
inline int squareSide(const ShapeGrid& rules, int T) {
  int side = 1;
  for (int t = 0; t < T; ++t) {
    int least = INT_MAX;
    for (const Rectangle& r : rules.widthShapes[t])
      least = std::min(least, std::max(r.x, r.y));
    if (least != INT_MAX)
      side = std::max(side, least);
  }
  return side;
}

// A block's destination in a reference schedule; one it leaves in the ground (or sends
// where it may not go) goes where it is worth most.
inline int referenceDestination(const ScheduleModel& model, const ActiveSchedule& s, std::int32_t i) {
  const int D = model.D;
  int d = s.period[i] >= 0 ? s.destination[i] : -1;
  if (d < 0 || !model.allowed[size_t(i) * D + d]) {
    d = -1;
    for (int e = 0; e < D; ++e)
      if (model.allowed[size_t(i) * D + e] && (d < 0 || model.v(i, 0, e) > model.v(i, 0, d)))
        d = e;
  }
  return std::max(0, d);
}

struct ShapeCells {
  const ShapeGrid* rules = nullptr;
  int nx = 0, ny = 0, nz = 0;
  std::int64_t layer = 0;
  std::vector<std::int32_t> at; // cell -> active block, kAir or kNever
  int reachX = 0, reachY = 0;   // farthest cell a rectangle through a block reaches
};

// One ShapeCells a rule grid of the problem (reach left at 0); gridOf and cellOf give each
// active block's grid (-1: none) and cell.
template <class Grid>
void mapShapeCells(const ScheduleModel& model, std::vector<Grid>& grids, std::vector<std::int32_t>& gridOf,
                   std::vector<std::int64_t>& cellOf) {
  const std::int32_t m = model.activeCount();
  gridOf.assign(m, -1);
  cellOf.assign(m, 0);
  grids.clear();
  for (const ShapeGrid& rules : model.problem->shapeGrids) {
    Grid g;
    g.rules = &rules;
    g.nx = rules.nx, g.ny = rules.ny, g.nz = rules.nz;
    g.layer = std::int64_t(g.nx) * g.ny;
    g.at.assign(size_t(g.layer) * g.nz, kAir);
    for (size_t k = 0; k < rules.blocks.size(); ++k) {
      const std::int32_t i = model.activeOf[rules.blocks[k]];
      g.at[rules.cells[k]] = i >= 0 ? i : kNever;
      if (i >= 0) {
        gridOf[i] = static_cast<std::int32_t>(grids.size());
        cellOf[i] = rules.cells[k];
      }
    }
    grids.push_back(std::move(g));
  }
}

// Calls f(a, d) for every active block a on the bench of `cell` within (rx, ry) cells of it
// (the cell's own block too), d the larger of the two offsets.
template <class F>
void forBlocksAround(const ShapeCells& g, std::int64_t cell, int rx, int ry, F&& f) {
  const int x = int(cell % g.nx), y = int((cell / g.nx) % g.ny);
  const std::int64_t base = cell / g.layer * g.layer;
  for (int yy = std::max(0, y - ry); yy <= std::min(g.ny - 1, y + ry); ++yy)
    for (int xx = std::max(0, x - rx); xx <= std::min(g.nx - 1, x + rx); ++xx) {
      const std::int32_t a = g.at[base + std::int64_t(yy) * g.nx + xx];
      if (a >= 0)
        f(a, std::max(std::abs(xx - x), std::abs(yy - y)));
    }
}

// The piece of block i's period on its bench that `narrow` holds: grown four ways from i (i
// first, processed when mined), at most `largest` blocks. `mark` is all zero before and after.
template <class Narrow>
void narrowPiece(const ShapeCells& g, const std::vector<std::int64_t>& cellOf, const ActiveSchedule& s, std::int32_t i,
                 size_t largest, std::vector<std::uint8_t>& mark, Narrow&& narrow, std::vector<std::int32_t>& piece) {
  const int t0 = s.period[i];
  piece.assign(1, i);
  mark[i] = 1;
  for (size_t k = 0; k < piece.size() && piece.size() < largest; ++k) {
    const std::int64_t c = cellOf[piece[k]];
    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      if (x + dx < 0 || x + dx >= g.nx || y + dy < 0 || y + dy >= g.ny)
        continue;
      const std::int32_t a = g.at[c + dx + std::int64_t(dy) * g.nx];
      if (a >= 0 && !mark[a] && s.period[a] == t0 && s.processed[a] == t0 && narrow(a) && piece.size() < largest) {
        mark[a] = 1;
        piece.push_back(a);
      }
    }
  }
  for (std::int32_t x : piece)
    mark[x] = 0;
}

// Cell c of g is open air or mined in period t.
inline bool groundOf(const ShapeCells& g, const std::vector<std::int32_t>& period, int t, std::int64_t c) {
  const std::int32_t x = g.at[c];
  return x == kAir || (x >= 0 && period[x] == t);
}

// The checker's rule: active block i is wide when a rectangle of its period's rule through
// it has every cell mined in that period or open air. A block not mined, on no grid or in a
// period without the rule has nothing to meet. With `shape`, where a rectangle holds it, its
// anchor cell and the index of its shape in the period's rule (-1: none needed).
inline bool wideInPeriod(const std::vector<ShapeCells>& grids, const std::vector<std::int32_t>& gridOf,
                         const std::vector<std::int64_t>& cellOf, const std::vector<std::int32_t>& period,
                         std::int32_t i, std::int64_t* anchor = nullptr, int* shape = nullptr) {
  if (shape)
    *shape = -1;
  const int t = period[i];
  if (t < 0 || gridOf[i] < 0)
    return true;
  const ShapeCells& g = grids[gridOf[i]];
  const auto& shapes = g.rules->widthShapes[t];
  for (size_t k = 0; k < shapes.size(); ++k) {
    const Rectangle& r = shapes[k];
    if (!wider(r))
      return true;
    const std::int64_t a =
        rectangleThrough(g.nx, g.ny, cellOf[i], r, [&](std::int64_t c) { return groundOf(g, period, t, c); });
    if (a >= 0) {
      if (shape) {
        *anchor = a;
        *shape = int(k);
      }
      return true;
    }
  }
  return shapes.empty();
}

} // namespace optcore
