#include "optcore/ShapeSearch.h"

#include "optcore/RunControl.h"
#include "optcore/ShapeCells.h"
#include "optcore/ShapeCuts.h"
#include "optcore/WidthGroups.h"
#include "optcore/WidthRepair.h"
#include "optcore/WidthSweep.h"
#include "optcore/WidthTarget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace optcore {

namespace {

constexpr int kLater = std::numeric_limits<int>::max(); // not mined (yet)
// Most blocks one move that completes a rectangle may carry along.
constexpr size_t kLargestFill = 200;
// Rounds of rising prices; each doubles the price of a breach.
constexpr int kRounds = 16;
// Largest narrow piece moved at once.
constexpr size_t kPieceCells = 16;
// Moves tried for one breaking block, the fewest blocks moved first.
constexpr size_t kFillTries = 3;
// Mends a mend that leaves blocks narrow may chain to make up for them.
constexpr int kChain = 3;
// Blocks narrow in a period a mend overfills whose mends are tried to make room there, and
// blocks of it around the mended one (cells either way) that may give way to a neighbour.
constexpr int kRoomTries = 12;
constexpr int kRoomReach = 4;
// Share of the shaping time left to the width repair at its end, and where the repair lets
// a block stay narrow: a block it would defer again and again (it joins no period's
// ground), or one that more than eight blocks of its period depend on, stays, since such
// deferrals drag everything below out of the schedule (a strict repair kept 5 % of the
// value on the tutorial model).
constexpr double kRepairShare = 0.1;
const WidthRepair::Options kRepairOptions{8, true};
// Share of the shaping time the schedule of cuts takes (ShapeSearch::Options::cuts); moves
// that keep the width polish it in the rest.
constexpr double kCutShare = 0.8;
// Share of the shaping time the search on the pieces of the period groups takes
// (ShapeSearch::Options::groups); moves that keep the width polish in the rest.
constexpr double kPieceSearchShare = 0.1;
// Least time the mend of the sweep's cuts gets (a pass over the tutorial model takes tenths
// of a second).
constexpr double kLeastMendSeconds = 1.0;
// Least time the targeted mend of the periods short of the width gets after the polish.
constexpr double kLeastTargetSeconds = 1.0;


using Grid = ShapeCells;

// The rules on the active blocks, the breaches of the current schedule and the price of a
// tonne that breaks a rule.
class Shapes {
public:
  Shapes(const ScheduleModel& model, ActiveSchedule& s) : model_(model), s_(s) {
    const Problem& p = *model.problem;
    const std::int32_t m = model.activeCount();
    tonnes_.assign(m, 1.0);
    for (std::int32_t i = 0; i < m; ++i)
      if (!p.tonnage.empty())
        tonnes_[i] = p.tonnage[model.blockOf[i]];
    mapShapeCells(model, grids_, gridOf_, cellOf_);
    for (Grid& g : grids_)
      ruleReach(*g.rules, true, g.reachX, g.reachY);
    wide_.assign(m, 1);
    floorGood_.assign(m, 1);
    double worth = 0.0, weight = 0.0;
    for (std::int32_t i = 0; i < m; ++i)
      if (s.period[i] >= 0) {
        worth += std::fabs(model.v(i, s.period[i], s.destination[i], s.processed[i]));
        weight += tonnes_[i];
      }
    // A tonne that breaks a rule starts at half of what a tonne is worth on average.
    widthPrice_ = weight > 0 ? std::max(1e-9, worth / weight / 2.0) : 1.0;
    floorPrice_ = 4.0 * widthPrice_;
    refreshAll();
  }

  void raisePrices(double factor) {
    widthPrice_ *= factor;
    floorPrice_ *= factor;
  }
  double breachTonnes() const {
    double x = 0.0;
    for (std::int32_t i = 0; i < model_.activeCount(); ++i)
      if (s_.period[i] >= 0 && (!wide_[i] || !floorGood_[i]))
        x += tonnes_[i];
    return x;
  }
  bool wide(std::int32_t i) const { return wide_[i]; }
  bool floorGood(std::int32_t i) const { return floorGood_[i]; }

  // What block i's breaches cost now (cached flags).
  double cost(std::int32_t i) const {
    if (s_.period[i] < 0)
      return 0.0;
    return tonnes_[i] * ((wide_[i] ? 0.0 : widthPrice_) + (floorGood_[i] ? 0.0 : floorPrice_));
  }
  // What they cost for the schedule as it stands (computed afresh).
  double freshCost(std::int32_t i) const {
    if (s_.period[i] < 0)
      return 0.0;
    return tonnes_[i] *
           ((widthOk(i) ? 0.0 : widthPrice_) + (floorOk(i) ? 0.0 : floorPrice_));
  }
  void refresh(std::int32_t i) {
    wide_[i] = widthOk(i) ? 1 : 0;
    floorGood_[i] = floorOk(i) ? 1 : 0;
  }
  void refreshAll() {
    for (std::int32_t i = 0; i < model_.activeCount(); ++i)
      refresh(i);
  }

  // Blocks whose rules may change when block i changes period: on its bench within reach of
  // a rectangle, and the block above it (whose floor it is). Block i comes first.
  void neighbourhood(std::int32_t i, std::vector<std::int32_t>& out) const {
    out.clear();
    out.push_back(i);
    const int gi = gridOf_[i];
    if (gi < 0)
      return;
    const Grid& g = grids_[gi];
    const std::int64_t c = cellOf_[i];
    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny), z = int(c / g.layer);
    for (int yy = std::max(0, y - g.reachY); yy <= std::min(g.ny - 1, y + g.reachY); ++yy)
      for (int xx = std::max(0, x - g.reachX); xx <= std::min(g.nx - 1, x + g.reachX); ++xx) {
        const std::int32_t a = g.at[z * g.layer + std::int64_t(yy) * g.nx + xx];
        if (a >= 0 && a != i)
          out.push_back(a);
      }
    if (z + 1 < g.nz) {
      const std::int32_t a = g.at[c + g.layer];
      if (a >= 0)
        out.push_back(a);
    }
  }

  // Cells of the rectangle r anchored at (ax, ay) on bench z, or false when it leaves the grid.
  bool rectangle(const Grid& g, const Rectangle& r, int ax, int ay, int z,
                 std::vector<std::int64_t>& cells) const {
    cells.clear();
    if (ax < 0 || ay < 0 || ax + r.x > g.nx || ay + r.y > g.ny)
      return false;
    for (int y = ay; y < ay + r.y; ++y)
      for (int x = ax; x < ax + r.x; ++x)
        cells.push_back(z * g.layer + std::int64_t(y) * g.nx + x);
    return true;
  }

  int periodOf(const Grid& g, std::int64_t cell) const {
    const std::int32_t a = g.at[cell];
    if (a == kAir)
      return kAir;
    if (a == kNever)
      return kLater;
    return s_.period[a] >= 0 ? s_.period[a] : kLater;
  }

  // Some rectangle r through the cell of block i has every cell passing `ok`.
  template <class Ok>
  bool inSome(std::int32_t i, const Rectangle& r, Ok&& ok) const {
    const Grid& g = grids_[gridOf_[i]];
    return someRectangleThrough(g.nx, g.ny, cellOf_[i], r, [&](std::int64_t c) { return ok(periodOf(g, c)); });
  }

  bool widthOk(std::int32_t i) const {
    const int t = s_.period[i];
    if (t < 0 || gridOf_[i] < 0)
      return true;
    const auto& shapes = grids_[gridOf_[i]].rules->widthShapes[t];
    if (shapes.empty())
      return true;
    for (const Rectangle& r : shapes)
      if (!wider(r) || inSome(i, r, [t](int q) { return q == kAir || q == t; }))
        return true;
    // A block no rectangle can ever hold (the grid's edge, blocks never mined around it)
    // is not priced: no move mends it, and the price would only drive it out of the
    // schedule.
    const Grid& g = grids_[gridOf_[i]];
    for (const Rectangle& r : shapes)
      if (someRectangleThrough(g.nx, g.ny, cellOf_[i], r, [&](std::int64_t c) { return g.at[c] != kNever; }))
        return false;
    return true;
  }

  bool floorOk(std::int32_t i) const {
    const int t = s_.period[i];
    if (t < 0 || gridOf_[i] < 0)
      return true;
    const Grid& g = grids_[gridOf_[i]];
    const std::int64_t c = cellOf_[i];
    const int below = c < g.layer ? kLater : periodOf(g, c - g.layer);
    if (below == kAir)
      return true; // open below: no floor here
    Rectangle checked{1, 1};
    for (int u = t; u < std::min(below, model_.T); ++u) {
      const Rectangle& r = g.rules->bottomShape[u];
      if (!wider(r) || r == checked)
        continue;
      checked = r;
      if (!inSome(i, r, [u](int q) { return q == kAir || q <= u; }))
        return false;
    }
    return true;
  }

  // Change of the breaches' cost if block i were mined in t (-1: not mined), from the
  // cached flags of its neighbourhood `nb`.
  double costIf(std::int32_t i, int t, const std::vector<std::int32_t>& nb) {
    const int before = s_.period[i];
    double change = 0.0;
    for (std::int32_t j : nb)
      change -= cost(j);
    s_.period[i] = t;
    for (std::int32_t j : nb)
      change += freshCost(j);
    s_.period[i] = before;
    return change;
  }

  // Rectangles of the rule that block i breaks, as the cells to fill.
  template <class Visit>
  void rectanglesThrough(std::int32_t i, const Rectangle& r, Visit&& visit) const {
    const Grid& g = grids_[gridOf_[i]];
    const std::int64_t c = cellOf_[i];
    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny), z = int(c / g.layer);
    std::vector<std::int64_t> cells;
    for (int ay = y - r.y + 1; ay <= y; ++ay)
      for (int ax = x - r.x + 1; ax <= x; ++ax)
        if (rectangle(g, r, ax, ay, z, cells))
          visit(cells, g);
  }

  const std::vector<Grid>& grids() const { return grids_; }
  int gridOf(std::int32_t i) const { return gridOf_[i]; }
  std::int64_t cellOf(std::int32_t i) const { return cellOf_[i]; }

  // Block i's period and the periods of the mined blocks within reach on its bench.
  void periodsAround(std::int32_t i, std::vector<int>& out) const {
    out.clear();
    out.push_back(s_.period[i]);
    std::vector<std::int32_t> nb;
    neighbourhood(i, nb);
    for (std::int32_t j : nb) {
      const int q = s_.period[j];
      if (q >= 0 && std::find(out.begin(), out.end(), q) == out.end() && sameBench(i, j))
        out.push_back(q);
    }
  }
  // Cells of the blocks of i's period on its bench that break the width and touch i through
  // others like them (four neighbours), at most kPieceCells.
  void narrowPiece(std::int32_t i, std::vector<std::int64_t>& out) const {
    const Grid& g = grids_[gridOf_[i]];
    const int t = s_.period[i];
    out.clear();
    out.push_back(cellOf_[i]);
    for (size_t k = 0; k < out.size() && out.size() < kPieceCells; ++k) {
      const std::int64_t c = out[k];
      const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
      const std::int64_t around[4] = {x > 0 ? c - 1 : -1, x + 1 < g.nx ? c + 1 : -1,
                                      y > 0 ? c - g.nx : -1, y + 1 < g.ny ? c + g.nx : -1};
      for (std::int64_t n : around) {
        if (n < 0 || out.size() >= kPieceCells)
          continue;
        const std::int32_t a = g.at[n];
        if (a >= 0 && s_.period[a] == t && !wide_[a] && std::find(out.begin(), out.end(), n) == out.end())
          out.push_back(n);
      }
    }
  }
  // The active block right below block i, or -1.
  std::int32_t below(std::int32_t i) const {
    const Grid& g = grids_[gridOf_[i]];
    return cellOf_[i] < g.layer ? -1 : std::max(-1, g.at[cellOf_[i] - g.layer]);
  }
  bool sameBench(std::int32_t i, std::int32_t j) const {
    const Grid& g = grids_[gridOf_[i]];
    return cellOf_[i] / g.layer == cellOf_[j] / g.layer;
  }

private:
  const ScheduleModel& model_;
  ActiveSchedule& s_;
  std::vector<Grid> grids_;
  std::vector<std::int32_t> gridOf_;
  std::vector<std::int64_t> cellOf_;
  std::vector<double> tonnes_;
  std::vector<std::uint8_t> wide_, floorGood_;
  double widthPrice_ = 1.0, floorPrice_ = 4.0;
};

struct Placement {
  std::int32_t block;
  int t, d, p;
};

// Cells to bring to a period (or out of the schedule, target -1); `floor`: only those
// mined later; `movers`: how many blocks that moves before what they carry along.
struct Mend {
  int movers;
  int target;
  bool floor;
  std::vector<std::int64_t> cells;
};

class Search {
public:
  Search(const ScheduleModel& model, ActiveSchedule& s, RunControl& control, double deadline)
      : model_(model), s_(s), control_(control), deadline_(deadline), shapes_(model, s),
        marked_(model.activeCount(), 0), touched_(model.activeCount(), 0) {}

  bool timeUp() {
    control_.poll();
    return control_.elapsedSeconds() > deadline_;
  }

  void run() {
    // Rounds of passes at rising prices, while blocks still break a rule; a round ends when
    // its passes hardly move anything. Cheap mends come first, dear ones at higher prices.
    for (int round = 0; round < kRounds && !timeUp(); ++round) {
      for (int pass = 0; pass < 20 && !timeUp(); ++pass) {
        const double before = shapes_.breachTonnes();
        const long long single = movePass(pass % 2 == 0, pass == 0), filled = fillPass();
        const double after = shapes_.breachTonnes();
        report(single, filled);
        if (single + filled == 0 || (pass > 0 && before - after < 0.01 * before))
          break;
      }
      if (shapes_.breachTonnes() <= 0.0)
        break;
      shapes_.raisePrices(2.0);
    }
    // Dear breaches left: mends that chain further mends for the blocks they leave narrow.
    chain_ = true;
    for (int pass = 0; pass < 20 && !timeUp() && shapes_.breachTonnes() > 0.0; ++pass) {
      const double before = shapes_.breachTonnes();
      const long long filled = fillPass();
      report(0, filled);
      if (filled == 0 || before - shapes_.breachTonnes() < 0.001 * before)
        break;
    }
    chain_ = false;
    // The time left goes to the value: moves anywhere at the last price, which keep the
    // breaches as few as they are.
    for (int pass = 0; !timeUp(); ++pass) {
      const long long single = movePass(pass % 2 == 0, true), filled = fillPass();
      report(single, filled);
      if (single + filled == 0)
        break;
    }
  }

  // Value moves at the top price alone, for a schedule that already meets the rules: what
  // breaks none stays so.
  // keepMined: a mined block leaves the schedule only when that pays by its value alone,
  // never to mend a breach (at the top price a narrow sliver would otherwise leave with
  // everything above it).
  void polish(bool keepMined = false, int rounds = kRounds - 1) {
    keepMined_ = keepMined;
    shapes_.raisePrices(std::ldexp(1.0, rounds));
    for (int pass = 0; !timeUp(); ++pass) {
      const long long single = movePass(pass % 2 == 0, true), filled = fillPass();
      report(single, filled);
      if (single + filled == 0)
        break;
    }
  }

private:
  void report(long long single, long long filled) {
    control_.info("Shaping: " + std::to_string(single) + " moves, " + std::to_string(filled) +
                  " mends, " + std::to_string(std::llround(shapes_.breachTonnes())) +
                  " tonnes breaking a rule, value " + std::to_string(std::llround(s_.value)));
  }

  // Single-block moves, in topological order or against it (moves to later periods need
  // the blocks below to go first).
  // Only blocks near a breach unless `everywhere`: elsewhere a move only trades value, which
  // the search before has done.
  long long movePass(bool forward, bool everywhere) {
    const std::int32_t m = model_.activeCount();
    const int T = model_.T, D = model_.D;
    long long moves = 0;
    std::vector<std::int32_t> nb;
    std::vector<std::pair<double, Placement>> options;
    for (std::int32_t h = 0; h < m; ++h) {
      if ((h & 255) == 0 && timeUp())
        return moves;
      const std::int32_t i = model_.topoOrder[forward ? h : m - 1 - h];
      shapes_.neighbourhood(i, nb);
      double atStake = 0.0; // the most a move can save on breaches
      for (std::int32_t j : nb)
        atStake += shapes_.cost(j);
      if (!everywhere && atStake == 0.0)
        continue;
      int earliest, latest;
      bool minedSuccessor;
      if (!model_.periodWindow(s_.period, i, earliest, latest, minedSuccessor))
        continue;
      const int t0 = s_.period[i], d0 = s_.destination[i], p0 = s_.processed[i];
      if (t0 >= 0 && !model_.fitsWithout(s_.used, i, t0, d0, p0))
        continue;
      const double current = t0 >= 0 ? model_.v(i, t0, d0, p0) : 0.0;
      double leaving = 0.0;
      if (t0 >= 0) {
        if (model_.S > 0)
          leaving = model_.penaltyChange(s_.soft, i, t0, d0, p0, -1.0);
        ListScheduler::add(model_, s_, i, t0, d0, p0, -1.0);
      }
      const double base = -current - leaving;
      // The best destination and processing period of every period, by value.
      options.clear();
      if (t0 >= 0 && !minedSuccessor && !(keepMined_ && base <= 0.0))
        options.push_back({base, Placement{i, -1, 0, -1}});
      for (int t = earliest; t <= latest; ++t) {
        double best = -std::numeric_limits<double>::infinity();
        Placement choice{i, t, -1, t};
        auto consider = [&](int d, int p) {
          double gain = model_.v(i, t, d, p) + base;
          if (model_.S > 0)
            gain -= model_.penaltyChange(s_.soft, i, t, d, p, 1.0);
          if (gain > best && model_.fits(s_.used, i, t, d, p)) {
            best = gain;
            choice.d = d;
            choice.p = p;
          }
        };
        for (int d = 0; d < D; ++d) {
          if (!model_.allowed[size_t(i) * D + d])
            continue;
          consider(d, t);
          if (model_.anyStockpile && model_.stockpiled[d])
            for (int p = t + 1; p < T; ++p)
              if (model_.stockAllowed(i, d, p))
                consider(d, p);
        }
        if (choice.d >= 0)
          options.push_back({best, choice});
      }
      std::sort(options.begin(), options.end(),
                [](const auto& a, const auto& b) { return a.first > b.first; });
      double bestTotal = 1e-9 * std::max(1.0, std::fabs(current));
      Placement chosen{i, t0, d0, p0};
      double chosenGain = 0.0; // of the value, penalties of the soft rows included
      for (const auto& [gain, option] : options) {
        if (gain + atStake <= bestTotal)
          break;
        if (option.t == t0 && option.d == d0 && option.p == p0)
          continue;
        double total = gain;
        if (option.t != t0)
          total -= shapes_.costIf(i, option.t, nb);
        if (total > bestTotal) {
          bestTotal = total;
          chosen = option;
          chosenGain = gain;
        }
      }
      if (chosen.t >= 0)
        ListScheduler::add(model_, s_, i, chosen.t, chosen.d, chosen.p, 1.0);
      if (chosen.t != t0 || chosen.d != d0 || chosen.p != p0) {
        s_.value += chosenGain;
        s_.period[i] = chosen.t;
        s_.destination[i] = static_cast<std::int16_t>(chosen.t >= 0 ? chosen.d : 0);
        s_.processed[i] = chosen.t >= 0 ? chosen.p : -1;
        if (chosen.t != t0)
          for (std::int32_t j : nb)
            shapes_.refresh(j);
        ++moves;
      }
    }
    return moves;
  }

  // Brings every other cell of a rectangle through a breaking block to the period the rule
  // asks for: all to the block's period (width), or those mined later to it (floor).
  // For every block that breaks a rule, the cheapest of the moves that may mend it: a
  // rectangle through it completed in its own period or in a neighbouring region's period,
  // the block joining a neighbouring region, a floor rectangle completed by its period.
  // The moves that may mend block i, the fewest blocks moved first: a rectangle through it
  // completed in its own period or in a neighbouring region's period, the block or the
  // narrow piece it belongs to joining a neighbouring region or leaving the schedule, a
  // floor rectangle completed by its period. `fresh`: judge i by the schedule as it stands
  // rather than by the flags.
  void mendsFor(std::int32_t i, bool fresh, std::vector<Mend>& out) {
    out.clear();
    const int t = s_.period[i];
    if (t < 0 || shapes_.gridOf(i) < 0)
      return;
    const bool wide = fresh ? shapes_.widthOk(i) : shapes_.wide(i);
    const bool floorGood = fresh ? shapes_.floorOk(i) : shapes_.floorGood(i);
    const Grid& g = shapes_.grids()[shapes_.gridOf(i)];
    // Cells of `cells` not yet where `target` wants them; -1 when one can never be.
    auto moversOf = [&](const std::vector<std::int64_t>& cells, int target, bool floor) {
      int count = 0;
      for (std::int64_t c : cells) {
        const std::int32_t a = g.at[c];
        if (a == kNever)
          return -1;
        if (a == kAir)
          continue;
        const int q = s_.period[a];
        count += target < 0 ? q >= 0 : floor ? !(q >= 0 && q <= target) : q != target;
      }
      return count;
    };
    auto consider = [&](const std::vector<std::int64_t>& cells, int target, bool floor) {
      const int movers = moversOf(cells, target, floor);
      if (movers > 0)
        out.push_back({movers, target, floor, cells});
    };
    if (!wide) {
      shapes_.narrowPiece(i, piece_);
      shapes_.periodsAround(i, targets_);
      for (int u : targets_) {
        for (const Rectangle& r : g.rules->widthShapes[u])
          shapes_.rectanglesThrough(i, r, [&](const std::vector<std::int64_t>& cells, const Grid&) {
            consider(cells, u, false);
          });
        if (u != t) {
          consider({shapes_.cellOf(i)}, u, false);
          consider(piece_, u, false);
        }
      }
      if (!keepMined_)
        consider(piece_, -1, false);
    }
    if (!floorGood)
      shapes_.rectanglesThrough(i, g.rules->bottomShape[t], [&](const std::vector<std::int64_t>& cells, const Grid&) {
        consider(cells, t, true);
      });
    std::stable_sort(out.begin(), out.end(), [](const Mend& a, const Mend& b) { return a.movers < b.movers; });
  }

  // Tries the cheapest mends of every block that breaks a rule.
  long long fillPass() {
    long long moves = 0;
    std::vector<Mend> mends;
    narrowIn_.assign(model_.T, {});
    for (std::int32_t i = 0; i < model_.activeCount(); ++i)
      if (s_.period[i] >= 0 && shapes_.gridOf(i) >= 0 && !shapes_.wide(i))
        narrowIn_[s_.period[i]].push_back(i);
    for (std::int32_t i = 0; i < model_.activeCount(); ++i) {
      if ((i & 63) == 0 && timeUp())
        return moves;
      if (s_.period[i] < 0 || shapes_.gridOf(i) < 0 || (shapes_.wide(i) && shapes_.floorGood(i)))
        continue;
      mendsFor(i, false, mends);
      for (size_t k = 0; k < mends.size() && k < kFillTries; ++k)
        if (fill(i, mends[k])) {
          ++moves;
          break;
        }
    }
    return moves;
  }

  // A mend under way: the blocks it touched with what their breaches cost before, the
  // placements it changed (to undo them), the value before.
  struct Trial {
    std::vector<std::int32_t> touched;
    double costBefore = 0.0;
    std::vector<Placement> changed;
    double valueBefore = 0.0;
  };

  // Moves the cells of a mend to its period (floor: only those mined later or not at all;
  // -1: out of the schedule), with the predecessors that are not mined by then and the mined
  // successors of a block moving later. False when that is not possible; what it did moved
  // is in the trial.
  // `overfill`: a block that fits no destination goes to its best one all the same (the
  // caller makes room or undoes the trial).
  bool apply(std::int32_t anchor, const Mend& mend, Trial& trial, bool force, bool overfill = false) {
    const Grid& g = shapes_.grids()[shapes_.gridOf(anchor)];
    const int t = mend.target;
    std::vector<std::int32_t> movers;
    auto enlist = [&](std::int32_t a) {
      if (!marked_[a]) {
        marked_[a] = 1;
        movers.push_back(a);
      }
    };
    bool possible = true;
    for (std::int64_t c : mend.cells) {
      const std::int32_t a = g.at[c];
      if (a == kAir)
        continue;
      if (a == kNever) {
        possible = false;
        break;
      }
      const int q = s_.period[a];
      if (t < 0 ? q >= 0 : !(mend.floor ? (q >= 0 && q <= t) : q == t))
        enlist(a);
    }
    for (size_t k = 0; k < movers.size() && possible; ++k) {
      const std::int32_t a = movers[k];
      const int q = s_.period[a];
      if (t >= 0)
        for (std::int64_t e = model_.predStart[a]; e < model_.predStart[a + 1]; ++e) {
          const int pq = s_.period[model_.preds[e]];
          if (pq < 0 || pq > t)
            enlist(model_.preds[e]);
        }
      if (q >= 0 && (t < 0 || q < t))
        for (std::int64_t e = model_.succStart[a]; e < model_.succStart[a + 1]; ++e) {
          const int sq = s_.period[model_.succs[e]];
          if (sq >= 0 && (t < 0 || sq < t))
            enlist(model_.succs[e]);
        }
      if (q >= 0 && !model_.fitsWithout(s_.used, a, q, s_.destination[a], s_.processed[a]))
        possible = false;
      if (movers.size() > (force ? 20 * kLargestFill : kLargestFill))
        possible = false;
    }
    for (std::int32_t a : movers)
      marked_[a] = 0;
    if (!possible || movers.empty())
      return false;
    // What the blocks around cost before anything of this trial moved near them.
    for (std::int32_t a : movers) {
      shapes_.neighbourhood(a, nb_);
      for (std::int32_t j : nb_)
        if (!touched_[j]) {
          touched_[j] = 1;
          trial.touched.push_back(j);
          trial.costBefore += shapes_.cost(j);
        }
    }
    for (std::int32_t a : movers) {
      const Placement was{a, s_.period[a], s_.destination[a], s_.processed[a]};
      trial.changed.push_back(was);
      if (was.t >= 0)
        ListScheduler::remove(model_, s_, a);
      if (t < 0)
        continue; // out of the schedule
      // Its own destination when it has one that fits, else the best that fits.
      int chosen = -1, unfit = -1;
      double best = -std::numeric_limits<double>::infinity(), bestUnfit = best;
      for (int d = 0; d < model_.D; ++d) {
        if (!model_.allowed[size_t(a) * model_.D + d])
          continue;
        const double v = model_.v(a, t, d) + (d == was.d && was.t >= 0 ? 1e-9 : 0.0);
        if (!model_.fits(s_.used, a, t, d, t)) {
          if (v > bestUnfit)
            bestUnfit = v, unfit = d;
          continue;
        }
        if (v > best) {
          best = v;
          chosen = d;
        }
      }
      if (chosen < 0 && overfill)
        chosen = unfit;
      if (chosen < 0)
        return false;
      ListScheduler::place(model_, s_, a, t, chosen, t);
    }
    return true;
  }

  // What a trial gained: value less the breaches' cost around.
  double gain(const Trial& trial) const {
    double costAfter = 0.0;
    for (std::int32_t j : trial.touched)
      costAfter += shapes_.freshCost(j);
    return (s_.value - trial.valueBefore) - (costAfter - trial.costBefore);
  }

  // Keeps (refreshing the flags) or undoes a trial.
  void close(Trial& trial, bool keep) {
    if (!keep)
      for (size_t k = trial.changed.size(); k-- > 0;) {
        const Placement& was = trial.changed[k];
        if (s_.period[was.block] >= 0)
          ListScheduler::remove(model_, s_, was.block);
        if (was.t >= 0)
          ListScheduler::place(model_, s_, was.block, was.t, was.d, was.p);
      }
    for (std::int32_t j : trial.touched) {
      touched_[j] = 0;
      if (keep)
        shapes_.refresh(j);
    }
  }

  // A mend, kept when the value less the breaches' cost improves. When it does not, the
  // blocks it left breaking a rule get their cheapest mends in turn (a short chain), and the
  // whole is kept when it improves. `force`: kept whenever it can be made.
  bool fill(std::int32_t anchor, const Mend& mend, bool force = false) {
    Trial trial;
    trial.valueBefore = s_.value;
    const std::vector<double> before = s_.used;
    if (!apply(anchor, mend, trial, force, room_ && !force)) {
      close(trial, false);
      return false;
    }
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(trial.valueBefore));
    if (room_ && !force && !rowsHold(before)) {
      // Only a mend that gains by itself is worth the search for room.
      const bool kept = gain(trial) > tolerance && makeRoom(trial, anchor, before, tolerance);
      close(trial, kept);
      return kept;
    }
    if (force || gain(trial) > tolerance) {
      close(trial, true);
      return true;
    }
    std::vector<Mend> next;
    for (int step = 0; chain_ && step < kChain; ++step) {
      // A block near the trial that breaks a rule now and did not before.
      std::int32_t worse = -1;
      for (std::int32_t j : trial.touched)
        if (shapes_.freshCost(j) > shapes_.cost(j)) {
          worse = j;
          break;
        }
      if (worse < 0)
        break;
      mendsFor(worse, true, next);
      bool applied = false;
      for (size_t k = 0; k < next.size() && k < 2 && !applied; ++k) {
        const size_t mark = trial.changed.size();
        applied = apply(worse, next[k], trial, false);
        if (!applied)
          undoSince(trial, mark); // this step only
      }
      if (!applied)
        break;
      if (gain(trial) > tolerance) {
        close(trial, true);
        return true;
      }
    }
    close(trial, false);
    return false;
  }

  // Every hard row within its bounds, or no further out than in `before`.
  bool rowsHold(const std::vector<double>& before) const {
    for (size_t row = 0; row < s_.used.size(); ++row) {
      const double now = s_.used[row], hi = model_.upper[row], lo = model_.lower[row];
      if (now > hi + 1e-9 * std::max(1.0, std::fabs(hi)) && now > before[row] + 1e-9 * std::max(1.0, std::fabs(before[row])))
        return false;
      if (now < lo - 1e-9 * std::max(1.0, std::fabs(lo)) && now < before[row] - 1e-9 * std::max(1.0, std::fabs(before[row])))
        return false;
    }
    return true;
  }

  // The first period with a hard row the trial pushed out of its bounds, or -1.
  int overfilled(const std::vector<double>& before) const {
    for (int t = 0; t < model_.T; ++t)
      for (int r = 0; r < model_.R; ++r) {
        const size_t row = size_t(r) * model_.T + t;
        const double now = s_.used[row], hi = model_.upper[row], lo = model_.lower[row];
        if ((now > hi + 1e-9 * std::max(1.0, std::fabs(hi)) && now > before[row]) ||
            (now < lo - 1e-9 * std::max(1.0, std::fabs(lo)) && now < before[row]))
          return t;
      }
    return -1;
  }

  // Undoes the placements a trial changed after the first `mark`.
  void undoSince(Trial& trial, size_t mark) {
    Trial step{std::vector<std::int32_t>(), 0.0,
               std::vector<Placement>(trial.changed.begin() + mark, trial.changed.end()), 0.0};
    trial.changed.resize(mark);
    close(step, false);
  }

  // Where capacity binds, a mend that brings a narrow piece into a neighbouring region's
  // period overfills it. Room is made by a second mend that takes tonnes out of that
  // period (to the period the piece left, another with room, or out of the schedule): a
  // mend of a block narrow there, or a rectangle of a neighbouring period completed through
  // a block of it near the piece (the boundary between two regions shifted by a panel).
  // True when the rows hold and the whole gains; otherwise the trial is as the first mend
  // left it.
  bool makeRoom(Trial& trial, std::int32_t anchor, const std::vector<double>& before, double tolerance) {
    const int u = overfilled(before);
    if (u < 0)
      return false;
    auto moved = [&](std::int32_t j) {
      return std::any_of(trial.changed.begin(), trial.changed.end(),
                         [j](const Placement& c) { return c.block == j; });
    };
    // A mend of j that takes tonnes out of u, kept when the whole holds and gains.
    std::vector<Mend> next;
    auto tryMends = [&](std::int32_t j) {
      int used = 0;
      for (size_t q = 0; q < next.size() && used < 2; ++q) {
        if (next[q].target == u)
          continue;
        ++used;
        const size_t mark = trial.changed.size();
        if (apply(j, next[q], trial, false, true) && rowsHold(before) && gain(trial) > tolerance)
          return true;
        undoSince(trial, mark);
      }
      return false;
    };
    // Blocks narrow in u.
    if (!narrowIn_.empty() && !narrowIn_[u].empty()) {
      const std::vector<std::int32_t>& candidates = narrowIn_[u];
      int tried = 0;
      const size_t first = roomCursor_++ % candidates.size();
      for (size_t k = 0; k < candidates.size() && tried < kRoomTries; ++k) {
        const std::int32_t j = candidates[(first + k) % candidates.size()];
        if (s_.period[j] != u || shapes_.widthOk(j) || moved(j))
          continue;
        ++tried;
        mendsFor(j, true, next);
        if (tryMends(j))
          return true;
      }
    }
    // Blocks of u near the anchor on its bench that border another period's region: a
    // rectangle of that period through them completed (a boundary shifted by a panel).
    const Grid& g = shapes_.grids()[shapes_.gridOf(anchor)];
    const std::int64_t c = shapes_.cellOf(anchor);
    const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
    const std::int64_t bench = c - c % g.layer;
    int tried = 0;
    for (int yy = std::max(0, y - kRoomReach); yy <= std::min(g.ny - 1, y + kRoomReach) && tried < kRoomTries; ++yy)
      for (int xx = std::max(0, x - kRoomReach); xx <= std::min(g.nx - 1, x + kRoomReach) && tried < kRoomTries; ++xx) {
        const std::int32_t j = g.at[bench + std::int64_t(yy) * g.nx + xx];
        if (j < 0 || s_.period[j] != u || moved(j))
          continue;
        shapes_.periodsAround(j, targets_);
        next.clear();
        for (int w : targets_) {
          if (w == u || w < 0)
            continue;
          for (const Rectangle& r : g.rules->widthShapes[w])
            shapes_.rectanglesThrough(j, r, [&](const std::vector<std::int64_t>& cells, const Grid&) {
              int movers = 0;
              for (std::int64_t e : cells) {
                const std::int32_t a = g.at[e];
                if (a == kNever) {
                  movers = -1;
                  break;
                }
                movers += a >= 0 && s_.period[a] != w;
              }
              if (movers > 0)
                next.push_back({movers, w, false, cells});
            });
        }
        if (next.empty())
          continue;
        ++tried;
        std::stable_sort(next.begin(), next.end(), [](const Mend& a, const Mend& b) { return a.movers < b.movers; });
        if (tryMends(j))
          return true;
      }
    return false;
  }

public:
  // A floor still too narrow goes to the period its block below is mined in (it is then no
  // floor), with what depends on it; where that is not possible, or nothing below is ever
  // mined, it leaves the schedule with every block mined below it that depends on it.
  void repairFloors() {
    std::vector<std::int32_t> nb, gone;
    std::vector<std::uint8_t> marked(model_.activeCount(), 0);
    // Every move takes blocks to later periods or out: the rounds end.
    for (bool clean = false; !clean;) {
      shapes_.refreshAll();
      clean = true;
      for (std::int32_t c = 0; c < model_.activeCount(); ++c) {
        if (s_.period[c] < 0 || shapes_.floorOk(c))
          continue;
        clean = false;
        // Later: to the first period a rectangle around it is mined by, or its block below.
        const Grid& g = shapes_.grids()[shapes_.gridOf(c)];
        const int t = s_.period[c];
        int later = shapes_.below(c) >= 0 && s_.period[shapes_.below(c)] > t ? s_.period[shapes_.below(c)] : kLater;
        shapes_.rectanglesThrough(c, g.rules->bottomShape[t], [&](const std::vector<std::int64_t>& cells, const Grid&) {
          int open = 0;
          for (std::int64_t x : cells)
            if (x != shapes_.cellOf(c))
              open = std::max(open, shapes_.periodOf(g, x) == kAir ? 0 : shapes_.periodOf(g, x));
          later = std::min(later, open);
        });
        bool postponed = false;
        for (int u = std::max(later, t + 1); u < model_.T && !postponed; ++u)
          postponed = fill(c, Mend{1, u, false, {shapes_.cellOf(c)}}, true);
        if (postponed)
          continue;
        gone.clear();
        gone.push_back(c);
        marked[c] = 1;
        for (size_t k = 0; k < gone.size(); ++k) {
          const std::int32_t x = gone[k];
          for (std::int64_t e = model_.succStart[x]; e < model_.succStart[x + 1]; ++e) {
            const std::int32_t y = model_.succs[e];
            if (s_.period[y] >= 0 && !marked[y]) {
              marked[y] = 1;
              gone.push_back(y);
            }
          }
        }
        for (std::int32_t x : gone) {
          ListScheduler::remove(model_, s_, x);
          marked[x] = 0;
        }
        for (std::int32_t x : gone) {
          shapes_.neighbourhood(x, nb);
          for (std::int32_t j : nb)
            shapes_.refresh(j);
        }
      }
    }
    if (model_.S > 0)
      ListScheduler::recompute(model_, s_);
  }

private:
  const ScheduleModel& model_;
  ActiveSchedule& s_;
  RunControl& control_;
  double deadline_;
  Shapes shapes_;
  std::vector<std::uint8_t> marked_, touched_;
  std::vector<std::int32_t> nb_;
  std::vector<int> targets_;
  std::vector<std::int64_t> piece_;
  std::vector<std::vector<std::int32_t>> narrowIn_; // per period, blocks narrow when the pass began
  size_t roomCursor_ = 0;
  bool chain_ = false;
  bool keepMined_ = false;
  bool room_ = true; // mends may overfill a period and make room there
};

} // namespace

bool ShapeSearch::applies(const Problem& problem) {
  for (const ShapeGrid& g : problem.shapeGrids)
    for (int t = 0; t < problem.periodCount; ++t) {
      if (wider(g.bottomShape[t]))
        return true;
      for (const Rectangle& r : g.widthShapes[t])
        if (wider(r))
          return true;
    }
  return false;
}

bool ShapeSearch::widthApplies(const Problem& problem) {
  for (const ShapeGrid& g : problem.shapeGrids)
    for (const auto& shapes : g.widthShapes)
      for (const Rectangle& r : shapes)
        if (wider(r))
          return true;
  return false;
}

void ShapeSearch::widenPit(const Problem& problem, std::vector<std::uint8_t>& pit) {
  std::vector<BlockIndex> added;
  for (const ShapeGrid& g : problem.shapeGrids) {
    int reachX = 0, reachY = 0;
    ruleReach(g, true, reachX, reachY);
    if (reachX == 0 && reachY == 0)
      continue;
    const std::int64_t layer = std::int64_t(g.nx) * g.ny;
    std::vector<BlockIndex> blockAt(size_t(layer) * g.nz, -1);
    for (size_t k = 0; k < g.blocks.size(); ++k)
      blockAt[g.cells[k]] = g.blocks[k];
    for (size_t k = 0; k < g.blocks.size(); ++k) {
      if (!pit[g.blocks[k]])
        continue;
      const std::int64_t c = g.cells[k];
      const int x = int(c % g.nx), y = int((c / g.nx) % g.ny);
      const std::int64_t bench = c - c % layer;
      for (int yy = std::max(0, y - reachY); yy <= std::min(g.ny - 1, y + reachY); ++yy)
        for (int xx = std::max(0, x - reachX); xx <= std::min(g.nx - 1, x + reachX); ++xx) {
          const BlockIndex b = blockAt[bench + std::int64_t(yy) * g.nx + xx];
          if (b >= 0 && !pit[b]) {
            pit[b] = 2; // marked apart from the pit until every block is looked at
            added.push_back(b);
          }
        }
    }
  }
  std::vector<BlockIndex> preds;
  for (size_t k = 0; k < added.size(); ++k) {
    preds.clear();
    problem.precedence->appendPredecessors(added[k], preds);
    for (BlockIndex p : preds)
      if (!pit[p]) {
        pit[p] = 2;
        added.push_back(p);
      }
  }
  for (BlockIndex b : added)
    pit[b] = 1;
}

void ShapeSearch::run(const ScheduleModel& model, ActiveSchedule& s, RunControl& control,
                      double secondsBudget, const Options& options) {
  if (!applies(*model.problem))
    return;
  const bool width = widthApplies(*model.problem);
  const double start = control.elapsedSeconds();
  if (width && options.groups) {
    ActiveSchedule grouped = s;
    WidthGroups::Pieces pieces;
    if (WidthGroups::schedule(model, grouped, control, WidthGroups::Options(), &pieces)) {
      auto state = [&] {
        return std::to_string(std::llround(grouped.value)) + " (" +
               std::to_string(std::llround(WidthRepair::narrowTonnes(model, grouped))) + " narrow tonnes)";
      };
      const std::string built = state();
      ShapeCuts::improve(model, pieces.of, pieces.count, pieces.destination, grouped, control,
                         start + secondsBudget * kPieceSearchShare, options.threads, options.seed);
      const std::string searched = state();
      Search search(model, grouped, control, start + secondsBudget);
      search.polish();
      search.repairFloors();
      control.info("Width groups: value " + built + ", searched on the pieces " + searched + ", polished " + state());
      s = std::move(grouped);
      return;
    }
  }
  if (width && options.cuts) {
    // Built to the width rather than mended: a schedule of wide cuts grown from s, then
    // value moves that keep it wide.
    ActiveSchedule cut = s;
    if (ShapeCuts::schedule(model, cut, control, start + secondsBudget * kCutShare, options.threads,
                            options.seed)) {
      Search search(model, cut, control, start + secondsBudget);
      search.polish();
      search.repairFloors();
      s = std::move(cut);
      return;
    }
  }
  if (width && options.sweep) {
    ActiveSchedule swept = s;
    if (WidthSweep::schedule(model, swept, control, options.sweepOptions)) {
      const std::string built = std::to_string(std::llround(swept.value)) + " (" +
                                std::to_string(std::llround(WidthRepair::narrowTonnes(model, swept))) + " narrow tonnes)";
      // The mend's share counts from the end of the sweep, which may itself take seconds.
      WidthSweep::mend(model, swept, control,
                       std::min(start + secondsBudget,
                                control.elapsedSeconds() + std::max(kLeastMendSeconds, secondsBudget * kPieceSearchShare)));
      const std::string mended = std::to_string(std::llround(swept.value)) + " (" +
                                 std::to_string(std::llround(WidthRepair::narrowTonnes(model, swept))) + " narrow tonnes)";
      const double end = start + secondsBudget;
      WidthExchange::Options exchange = options.exchangeOptions;
      if (exchange.threads == 0)
        exchange.threads = options.threads;
      if (options.exchange)
        WidthExchange::run(model, swept, control,
                           std::min(end, control.elapsedSeconds() + secondsBudget * options.exchangeShare), exchange);
      // The polish makes most of the width (on the tutorial model 50 -> 17 Mt narrow after
      // the mend): exchanges after it only take the time it leaves.
      const bool after = options.exchangeAfterPolish;
      // The targeted mend of the periods short of the width takes the end of the time.
      const double targetFrom =
          options.target ? std::max(control.elapsedSeconds(),
                                    end - std::max(kLeastTargetSeconds, secondsBudget * options.targetShare))
                         : end;
      Search search(model, swept, control, after ? end : targetFrom);
      search.polish(options.sweepOptions.keepMined, options.polishRounds);
      if (after) {
        exchange.price = options.exchangeAfterPrice;
        WidthExchange::run(model, swept, control, end, exchange);
      }
      const std::string polished = std::to_string(std::llround(swept.value)) + " (" +
                                   std::to_string(std::llround(WidthRepair::narrowTonnes(model, swept))) + " narrow tonnes)";
      if (options.target) {
        const double targetEnd = std::max(end, control.elapsedSeconds() + kLeastTargetSeconds);
        // The first stage brings most periods a little over the share, which gives the last
        // one room to move narrow tonnes into; under the automatic limit it seldom runs dry,
        // so the last stage has a share of the time of its own. Time left once both run dry
        // goes to further rounds: the last stage's changes open new ones to the first (on a
        // whole run's schedule 0.70 -> 0.31 Mt, then every period at the share).
        const double share = options.targetFinal ? 1.0 - options.targetFinalShare : 1.0;
        for (int round = 0; round < 4 && control.elapsedSeconds() < targetEnd; ++round) {
          long long kept =
              WidthTarget::run(model, swept, control,
                               control.elapsedSeconds() + share * (targetEnd - control.elapsedSeconds()),
                               options.targetOptions);
          if (!options.targetFinal)
            break;
          if (control.elapsedSeconds() < targetEnd)
            kept += WidthTarget::run(model, swept, control, targetEnd, options.targetFinalOptions);
          if (kept == 0)
            break;
        }
      }
      search.repairFloors();
      control.info("Width sweep: value " + built + ", mended " + mended + ", polished " + polished +
                   (options.target ? ", periods short of the width mended " + std::to_string(std::llround(swept.value)) +
                                         " (" + std::to_string(std::llround(WidthRepair::narrowTonnes(model, swept))) +
                                         " narrow tonnes)"
                                   : std::string()));
      s = std::move(swept);
      return;
    }
  }
  // The width repair runs last and takes a small share.
  Search search(model, s, control, start + secondsBudget * (width ? 1.0 - kRepairShare : 1.0));
  search.run();
  if (width) {
    const double before = s.value, narrowBefore = WidthRepair::narrowTonnes(model, s);
    const bool held = WidthRepair::run(model, s, control, kRepairOptions, start + secondsBudget);
    control.info("Width repair: " + std::to_string(std::llround(narrowBefore)) + " -> " +
                 std::to_string(std::llround(WidthRepair::narrowTonnes(model, s))) +
                 " narrow tonnes, value " + std::to_string(std::llround(before)) + " -> " +
                 std::to_string(std::llround(s.value)) + (held ? "" : " (rows would break: kept as it was)"));
  }
  search.repairFloors();
}

} // namespace optcore
