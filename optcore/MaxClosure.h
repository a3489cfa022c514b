#pragma once

#include "optcore/Precedence.h"
#include "optcore/RunControl.h"

#include <cstdint>
#include <stdexcept>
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
/// and a current-slot pointer per node. Exact integer arithmetic; memory about 45 bytes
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

  std::vector<std::int32_t> parent_;
  std::vector<std::uint8_t> parentIsPredecessor_; // tree edge is the arc node -> parent
  std::vector<std::int64_t> flow_;                // on the parent edge, along the arc
  std::vector<std::int64_t> excess_;              // positive excess, negative deficit (roots)
  std::vector<std::int32_t> label_;
  std::vector<std::int32_t> nextSlot_;
  std::vector<std::int32_t> firstChild_, nextSibling_, previousSibling_, scanChild_;
  std::vector<std::int64_t> labelCount_;
  std::vector<std::vector<std::int32_t>> strongRoots_; // by label; stale entries skipped
  std::vector<std::int32_t> stack_;
  std::int32_t lowestLabel_ = 0;
};

// Looks for a merger arc from the label-l top of root's tree to a node labelled l-1;
// every node whose label-l subtree holds none is relabelled l+1 (post-order).
template <class Graph>
bool PseudoflowSolver::processRoot(const Graph& graph, RunControl* control, std::int32_t root) {
  const std::int32_t l = label_[root];
  stack_.clear();
  stack_.push_back(root);
  scanChild_[root] = -2; // not yet scanned
  const std::int32_t* label = label_.data();
  while (!stack_.empty()) {
    std::int32_t u = stack_.back();
    if (scanChild_[u] == -2) {
      if (l > 0) {
        const int slots = graph.slotCount(u);
        for (int s = nextSlot_[u]; s < slots; ++s) {
          std::int32_t p = graph.predecessor(u, s);
          // Every node of this tree, and of any strong tree, is labelled >= l, so a node
          // labelled l-1 is weak and never the tree edge itself.
          if (p >= 0 && label[p] == l - 1) {
            nextSlot_[u] = s;
            merge(root, u, p);
            return true;
          }
        }
        nextSlot_[u] = slots;
        if (control)
          control->poll();
      }
      scanChild_[u] = firstChild_[u];
    }
    // Descend into the next child that still carries label l.
    std::int32_t c = scanChild_[u];
    while (c >= 0 && label[c] != l)
      c = nextSibling_[c];
    if (c >= 0) {
      scanChild_[u] = nextSibling_[c];
      scanChild_[c] = -2;
      stack_.push_back(c);
      continue;
    }
    stack_.pop_back();
    setLabel(u, l + 1);
    nextSlot_[u] = 0;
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
