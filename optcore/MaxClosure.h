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

/// Maximum-weight closure by Hochbaum's pseudoflow algorithm, lowest-label variant with
/// gap termination. "Closure" follows the graph's predecessor relation: a node in the
/// closure has all its predecessors in it. Arcs are never stored: the solver walks the
/// graph's slots, keeps only the normalized tree (one parent edge per node with its flow)
/// and a current-slot pointer per node. Exact integer arithmetic; memory about 52 bytes
/// per node. Not thread-safe; one solver may be reused for graphs of any size.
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
    std::uint8_t parentIsPredecessor = 0; // the tree edge is the arc node -> parent
  };

  void reset(std::int32_t n, const std::vector<std::int64_t>& weights);
  ClosureResult closureOf(std::int32_t threshold, const std::vector<std::int64_t>& weights) const;
  void addChild(std::int32_t parent, std::int32_t child);
  void removeChild(std::int32_t child);
  void setLabel(std::int32_t node, std::int32_t label);
  void addStrongRoot(std::int32_t root);
  template <class Graph>
  bool processRoot(const Graph& graph, RunControl* control, std::int32_t root);
  void merge(std::int32_t root, std::int32_t strongNode, std::int32_t weakNode);
  /// The lowest strong root to process next, or -1 with threshold set (-1: empty closure).
  std::int32_t nextRoot(std::int32_t& threshold);

  std::vector<Node> node_;
  std::vector<std::int32_t> label_; // apart: the slot walks read only labels
  std::vector<std::int64_t> labelCount_;
  std::vector<std::vector<std::int32_t>> strongRoots_; // by label; stale entries skipped
  std::vector<std::int32_t> stack_;
  std::int32_t lowestLabel_ = 0;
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
        // Every node of this tree, and of any strong tree, is labelled >= l, so a node
        // labelled l-1 is weak and never the tree edge itself.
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
  std::int32_t threshold = -1; // closure = nodes labelled >= threshold; -1: no strong node
  for (std::int32_t r; (r = nextRoot(threshold)) >= 0;)
    processRoot(graph, control, r);
  return closureOf(threshold, weights);
}

} // namespace optcore
