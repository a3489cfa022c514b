#pragma once

#include "optcore/Precedence.h"

#include <cstdint>
#include <vector>

namespace optcore {

class RunControl;

/// Result of a maximum-weight closure.
struct ClosureResult {
  std::vector<std::uint8_t> inClosure; ///< 1 for every node of the closure
  std::int64_t value = 0;              ///< sum of the (scaled) weights of the closure
};

/// How real weights become the solver's integers: w_int = round(w * scale). The scale is
/// the largest power of ten up to 10^6 for which the sum of |w_int| stays below 2^61, so
/// no excess or flow can overflow int64. The closure is exactly optimal for the rounded
/// weights; its true value differs from the optimum by at most nodes / (2 * scale).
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
  ClosureResult solve(const Precedence& graph, const std::vector<std::int64_t>& weights,
                      RunControl* control = nullptr);

private:
  void addChild(std::int32_t parent, std::int32_t child);
  void removeChild(std::int32_t child);
  void setLabel(std::int32_t node, std::int32_t label);
  void addStrongRoot(std::int32_t root);
  bool processRoot(std::int32_t root);
  void merge(std::int32_t root, std::int32_t strongNode, std::int32_t weakNode);

  const Precedence* graph_ = nullptr;
  RunControl* control_ = nullptr;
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

} // namespace optcore
