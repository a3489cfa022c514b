#pragma once

#include "optcore/Precedence.h"
#include "optcore/RunControl.h"
#include "optcore/SlopePrecedence.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace optcore {

/// Result of a maximum-weight closure.
struct ClosureResult {
  std::vector<std::uint8_t> inClosure; ///< 1 for every node of the closure
  std::int64_t value = 0;              ///< sum of the (scaled) weights of the closure
};

/// How real weights become the solver's integers: w_int = round(w * scale). The scale is
/// the largest power of ten up to 10^6 for which the sum of |w_int| stays below 2^61, so
/// no excess or flow can overflow int64. The closure is exactly optimal for the rounded
/// weights; its true value differs from the optimum by at most nodes / scale.
struct WeightScaling {
  double scale = 1.0;
  static WeightScaling choose(const std::vector<double>& weights);
  std::int64_t toInteger(double w) const;
  std::vector<std::int64_t> toIntegers(const std::vector<double>& weights) const;
};

/// Maximum-weight closure by Hochbaum's pseudoflow algorithm with the gap rule. "Closure"
/// follows the graph's predecessor relation: a node in the closure has all its predecessors
/// in it. Arcs are never stored: the solver walks the graph's slots, keeps only the
/// normalized tree (one parent edge per node with its flow) and a current-slot pointer per
/// node. Exact integer arithmetic; memory about 61 bytes per node. Not thread-safe; one
/// solver may be reused for graphs of any size.
///
/// The result is the smallest maximum closure (the nodes the final residual graph reaches
/// from the excesses), whatever the order in which roots were processed.
class PseudoflowSolver {
public:
  /// weights.size() must equal graph.blockCount(). Polls control (may throw Interrupted).
  /// Slope patterns are walked without virtual calls.
  ClosureResult solve(const Precedence& graph, const std::vector<std::int64_t>& weights,
                      RunControl* control = nullptr);
  /// The same for a graph whose type the caller knows: a final class is walked inline.
  template <class Graph>
  ClosureResult solveGraph(const Graph& graph, const std::vector<std::int64_t>& weights,
                           RunControl* control = nullptr);

  /// Highest strong label first, freezing everything above a label nobody holds any more
  /// (the default), or lowest first, ending at the first gap below the lowest strong root.
  /// Both give the same closure; the lowest-first rule is kept as the tests' cross-check
  /// and for measuring the two side by side.
  void setHighestLabelFirst(bool on) { highest_ = on; }

  /// What the last solve did (for benches).
  struct Stats {
    std::int64_t relabels = 0;
    std::int64_t gaps = 0;   ///< gaps that froze nodes (highest label first)
    std::int64_t frozen = 0; ///< nodes frozen by them
  };
  const Stats& stats() const { return stats_; }

private:
  // What the tree walk and the push touch of a node, side by side: one cache line instead
  // of one per array on the long paths of a merger.
  struct Node {
    std::int64_t excess = 0; // positive excess, negative deficit (roots only)
    std::int64_t flow = 0;   // on the parent edge, along the arc
    std::int32_t parent = -1;
    std::int32_t firstChild = -1, nextSibling = -1, previousSibling = -1, scanChild = -1;
    std::int32_t nextSlot = 0;
    // A lower bound on the least label over the node's predecessors (labels never fall):
    // a node whose bound is above l-1 cannot merge at label l, and its slots are not walked.
    std::int32_t minPredecessorLabel = 0;
    // Highest label first: the other nodes of the same label (a list per label).
    std::int32_t nextOfLabel = -1, previousOfLabel = -1;
    std::uint8_t parentIsPredecessor = 0; // the tree edge is the arc node -> parent
  };
  // Label of a frozen node: above every label, never counted, never processed.
  static constexpr std::int32_t kFrozen = std::numeric_limits<std::int32_t>::max() - 1;

  void reset(std::int32_t n, const std::vector<std::int64_t>& weights);
  template <class Graph>
  ClosureResult smallestClosure(const Graph& graph, const std::vector<std::int64_t>& weights);
  void addChild(std::int32_t parent, std::int32_t child);
  void removeChild(std::int32_t child);
  void setLabel(std::int32_t node, std::int32_t label);
  void linkLabel(std::int32_t node, std::int32_t label);
  void unlinkLabel(std::int32_t node, std::int32_t label);
  void addStrongRoot(std::int32_t root);
  template <class Graph>
  bool processRoot(const Graph& graph, RunControl* control, std::int32_t root);
  void merge(std::int32_t root, std::int32_t strongNode, std::int32_t weakNode);
  /// The lowest strong root to process next, or -1 (done).
  std::int32_t nextLowestRoot();
  /// The highest strong root to process next, or -1 (done).
  std::int32_t nextHighestRoot();
  void freezeAbove(std::int32_t label);

  std::vector<Node> node_;
  std::vector<std::int32_t> label_; // apart: the slot walks read only labels
  std::vector<std::int64_t> labelCount_;
  // Highest label first: the nodes of each label in a list, to find those above a gap.
  std::vector<std::int32_t> labelHead_;
  std::int32_t topLabel_ = 0; // no node below kFrozen is labelled higher
  std::vector<std::vector<std::int32_t>> strongRoots_; // by label; stale entries skipped
  std::vector<std::int32_t> stack_;
  std::int32_t lowestLabel_ = 0, highestLabel_ = 0;
  bool highest_ = true;
  std::vector<std::uint8_t> mark_; // the closure's search
  Stats stats_;
};

namespace detail {
// f(slot, predecessor) over u's slots from `from` until f says true; a slope pattern walks
// its cells inline.
template <class Graph, class F>
int walkPredecessors(const Graph& graph, std::int32_t u, int from, F&& f) {
  if constexpr (std::is_same_v<Graph, SlopePrecedence>) {
    return graph.walk(u, from, f);
  } else {
    const int slots = graph.slotCount(u);
    for (int s = from; s < slots; ++s) {
      const std::int32_t p = graph.predecessor(u, s);
      if (p >= 0 && f(s, p))
        return s;
    }
    return slots;
  }
}
} // namespace detail

// Looks for a merger arc from the label-l top of root's tree to a node labelled l-1;
// every node whose label-l subtree holds none is relabelled l+1 (post-order).
template <class Graph>
bool PseudoflowSolver::processRoot(const Graph& graph, RunControl* control, std::int32_t root) {
  const std::int32_t l = label_[root];
  stack_.clear();
  stack_.push_back(root);
  Node* node = node_.data();
  node[root].scanChild = -2; // not yet scanned
  const std::int32_t* label = label_.data();
  while (!stack_.empty()) {
    const std::int32_t u = stack_.back();
    Node& nu = node[u];
    if (nu.scanChild == -2) {
      if (l > 0 && nu.minPredecessorLabel <= l - 1) {
        // Labels never fall from a root to its leaves, so no node of this tree is below l:
        // a node labelled l-1 lies in another tree (weak, or with the lowest root first
        // always weak, since every strong node is labelled at least l then).
        const int from = nu.nextSlot;
        std::int32_t weak = -1;
        std::int32_t least = from > 0 ? l : std::numeric_limits<std::int32_t>::max();
        int s = from;
        const std::int64_t* offsets = nullptr;
        int slots = 0;
        if constexpr (std::is_same_v<Graph, SlopePrecedence>)
          offsets = graph.fixedOffsets(u, slots);
        if (offsets) {
          // Most blocks of a large grid: a tight loop over fixed offsets.
          const std::int32_t* around = label + u;
          for (; s < slots; ++s) {
            const std::int32_t lp = around[offsets[s]];
            if (lp == l - 1) {
              weak = std::int32_t(u + offsets[s]);
              break;
            }
            least = std::min(least, lp);
          }
        } else {
          s = detail::walkPredecessors(graph, u, from, [&](int, std::int32_t p) {
            const std::int32_t lp = label[p];
            if (lp != l - 1) {
              least = std::min(least, lp);
              return false;
            }
            weak = p;
            return true;
          });
        }
        nu.nextSlot = s;
        if (weak >= 0) {
          merge(root, u, weak);
          // Merges may follow each other for seconds: a deadline on the clock is looked at.
          if (control)
            control->tick();
          return true;
        }
        nu.minPredecessorLabel = least;
        if (control)
          control->poll();
      }
      nu.scanChild = nu.firstChild;
    }
    // Descend into the next child that still carries label l.
    std::int32_t c = nu.scanChild;
    while (c >= 0 && label[c] != l)
      c = node[c].nextSibling;
    if (c >= 0) {
      nu.scanChild = node[c].nextSibling;
      node[c].scanChild = -2;
      stack_.push_back(c);
      continue;
    }
    stack_.pop_back();
    setLabel(u, l + 1);
    ++stats_.relabels;
    nu.nextSlot = 0;
  }
  addStrongRoot(root);
  return false;
}

template <class Graph>
ClosureResult PseudoflowSolver::solveGraph(const Graph& graph,
                                           const std::vector<std::int64_t>& weights,
                                           RunControl* control) {
  const std::int64_t n64 = graph.blockCount();
  if (static_cast<std::int64_t>(weights.size()) != n64)
    throw std::invalid_argument("closure weights disagree with the number of nodes");
  reset(static_cast<std::int32_t>(n64), weights);
  if (highest_) {
    for (std::int32_t r; (r = nextHighestRoot()) >= 0;) {
      const std::int32_t l = label_[r];
      if (!processRoot(graph, control, r) && labelCount_[l] == 0)
        freezeAbove(l);
    }
  } else {
    for (std::int32_t r; (r = nextLowestRoot()) >= 0;)
      processRoot(graph, control, r);
  }
  return smallestClosure(graph, weights);
}

// The nodes the residual graph reaches from the excesses: closed under residual arcs, so
// under predecessors; it holds every excess and (by optimality) no deficit, so it is a
// maximum closure, and every maximum closure contains it.
template <class Graph>
ClosureResult PseudoflowSolver::smallestClosure(const Graph& graph,
                                                const std::vector<std::int64_t>& weights) {
  const std::int32_t n = static_cast<std::int32_t>(node_.size());
  mark_.assign(n, 0);
  std::uint8_t* mark = mark_.data();
  stack_.clear();
  ClosureResult result;
  for (std::int32_t v = 0; v < n; ++v)
    if (node_[v].parent < 0 && node_[v].excess > 0) {
      mark[v] = 1;
      stack_.push_back(v);
    }
  auto reach = [&](std::int32_t x) {
    if (!mark[x]) {
      mark[x] = 1;
      stack_.push_back(x);
    }
  };
  while (!stack_.empty()) {
    const std::int32_t b = stack_.back();
    stack_.pop_back();
    const Node& nb = node_[b];
    if (nb.parent < 0 && nb.excess < 0)
      throw std::logic_error("maximum closure: an excess still reaches a deficit");
    result.value += weights[b];
    detail::walkPredecessors(graph, b, 0, [&](int, std::int32_t p) {
      reach(p);
      return false;
    });
    // Tree edges residual from b: towards the parent unless it is the arc parent -> b
    // without flow; towards a child unless it is the arc child -> b without flow.
    if (nb.parent >= 0 && (nb.parentIsPredecessor || nb.flow > 0))
      reach(nb.parent);
    for (std::int32_t c = nb.firstChild; c >= 0; c = node_[c].nextSibling)
      if (!node_[c].parentIsPredecessor || node_[c].flow > 0)
        reach(c);
  }
  result.inClosure.assign(mark_.begin(), mark_.end());
  return result;
}

} // namespace optcore
