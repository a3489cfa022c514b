#include "optcore/MaxClosure.h"

#include "optcore/SlopePrecedence.h"

#include <cmath>
#include <stdexcept>

namespace optcore {

WeightScaling WeightScaling::choose(const std::vector<double>& weights) {
  double total = 0.0;
  for (double w : weights) {
    if (!std::isfinite(w))
      throw std::invalid_argument("closure weight is not a finite number");
    total += std::fabs(w);
  }
  const double limit = std::ldexp(1.0, 61);
  WeightScaling s;
  s.scale = 1e6;
  while (s.scale > 1e-12 && total * s.scale + weights.size() >= limit)
    s.scale /= 10.0;
  return s;
}

std::int64_t WeightScaling::toInteger(double w) const {
  return static_cast<std::int64_t>(std::llround(w * scale));
}

std::vector<std::int64_t> WeightScaling::toIntegers(const std::vector<double>& weights) const {
  std::vector<std::int64_t> out(weights.size());
  for (size_t i = 0; i < weights.size(); ++i)
    out[i] = toInteger(weights[i]);
  return out;
}

void PseudoflowSolver::addChild(std::int32_t parent, std::int32_t child) {
  parent_[child] = parent;
  previousSibling_[child] = -1;
  nextSibling_[child] = firstChild_[parent];
  if (firstChild_[parent] >= 0)
    previousSibling_[firstChild_[parent]] = child;
  firstChild_[parent] = child;
}

void PseudoflowSolver::removeChild(std::int32_t child) {
  std::int32_t p = parent_[child];
  if (previousSibling_[child] >= 0)
    nextSibling_[previousSibling_[child]] = nextSibling_[child];
  else
    firstChild_[p] = nextSibling_[child];
  if (nextSibling_[child] >= 0)
    previousSibling_[nextSibling_[child]] = previousSibling_[child];
  parent_[child] = -1;
  nextSibling_[child] = previousSibling_[child] = -1;
}

void PseudoflowSolver::setLabel(std::int32_t node, std::int32_t label) {
  --labelCount_[label_[node]];
  if (static_cast<size_t>(label) >= labelCount_.size())
    labelCount_.resize(label + 1, 0);
  ++labelCount_[label];
  label_[node] = label;
}

void PseudoflowSolver::addStrongRoot(std::int32_t root) {
  std::int32_t l = label_[root];
  if (static_cast<size_t>(l) >= strongRoots_.size())
    strongRoots_.resize(l + 1);
  strongRoots_[l].push_back(root);
  if (l < lowestLabel_)
    lowestLabel_ = l;
}

// Hangs the strong tree below weakNode through the arc strongNode -> weakNode and pushes
// the root's excess along the path to the weak root, splitting where an edge carrying
// flow against the push runs dry.
void PseudoflowSolver::merge(std::int32_t root, std::int32_t strongNode, std::int32_t weakNode) {
  // Re-root the strong tree at strongNode by reversing the path strongNode .. root.
  std::int32_t node = strongNode;
  std::int32_t newParent = weakNode;
  std::uint8_t newIsPredecessor = 1;
  std::int64_t newFlow = 0;
  while (node >= 0) {
    std::int32_t oldParent = parent_[node];
    std::uint8_t oldIsPredecessor = parentIsPredecessor_[node];
    std::int64_t oldFlow = flow_[node];
    if (oldParent >= 0)
      removeChild(node);
    addChild(newParent, node);
    parentIsPredecessor_[node] = newIsPredecessor;
    flow_[node] = newFlow;
    newParent = node;
    newIsPredecessor = oldIsPredecessor ? 0 : 1;
    newFlow = oldFlow;
    node = oldParent;
  }
  // Push the excess from the old root to the new root.
  node = root;
  while (parent_[node] >= 0) {
    std::int64_t delta = excess_[node];
    if (delta == 0)
      return;
    std::int32_t p = parent_[node];
    if (parentIsPredecessor_[node]) {
      flow_[node] += delta; // the arc node -> p has infinite capacity
      excess_[p] += delta;
      excess_[node] = 0;
    } else if (flow_[node] >= delta) {
      flow_[node] -= delta;
      excess_[p] += delta;
      excess_[node] = 0;
    } else {
      std::int64_t f = flow_[node];
      flow_[node] = 0;
      excess_[p] += f;
      excess_[node] = delta - f;
      removeChild(node);
      addStrongRoot(node);
      nextSlot_[p] = 0; // the arc p -> node left the tree and may serve a merger again
    }
    node = p;
  }
  if (excess_[node] > 0)
    addStrongRoot(node);
}

void PseudoflowSolver::reset(std::int32_t n, const std::vector<std::int64_t>& weights) {
  parent_.assign(n, -1);
  parentIsPredecessor_.assign(n, 0);
  flow_.assign(n, 0);
  excess_.assign(weights.begin(), weights.end());
  label_.assign(n, 0);
  nextSlot_.assign(n, 0);
  firstChild_.assign(n, -1);
  nextSibling_.assign(n, -1);
  previousSibling_.assign(n, -1);
  scanChild_.assign(n, -1);
  labelCount_.assign(2, 0);
  strongRoots_.assign(2, {});
  lowestLabel_ = 1;
  // Simple initialisation: every node its own tree, source and sink arcs saturated.
  // Strong (positive) nodes start at label 1, weak ones at 0.
  for (std::int32_t v = 0; v < n; ++v) {
    if (excess_[v] > 0) {
      label_[v] = 1;
      strongRoots_[1].push_back(v);
    }
    ++labelCount_[label_[v]];
  }
}

std::int32_t PseudoflowSolver::nextRoot(std::int32_t& threshold) {
  for (;;) {
    while (static_cast<size_t>(lowestLabel_) < strongRoots_.size() &&
           strongRoots_[lowestLabel_].empty())
      ++lowestLabel_;
    if (static_cast<size_t>(lowestLabel_) >= strongRoots_.size())
      return -1;
    auto& bucket = strongRoots_[lowestLabel_];
    std::int32_t r = bucket.back();
    bucket.pop_back();
    if (parent_[r] >= 0 || excess_[r] <= 0 || label_[r] != lowestLabel_)
      continue; // stale entry
    const std::int32_t l = lowestLabel_;
    if (l >= 1 && labelCount_[l - 1] == 0) {
      // Gap: no node is labelled l-1, so no residual path leads from the strong nodes
      // (all labelled >= l) to any deficit (label 0). Nodes labelled >= l form the closure.
      threshold = l;
      return -1;
    }
    return r;
  }
}

ClosureResult PseudoflowSolver::closureOf(std::int32_t threshold,
                                          const std::vector<std::int64_t>& weights) const {
  const std::int32_t n = static_cast<std::int32_t>(label_.size());
  ClosureResult result;
  result.inClosure.assign(n, 0);
  if (threshold >= 0) {
    for (std::int32_t v = 0; v < n; ++v)
      if (label_[v] >= threshold) {
        result.inClosure[v] = 1;
        result.value += weights[v];
      }
  }
  return result;
}

ClosureResult PseudoflowSolver::solve(const Precedence& graph,
                                      const std::vector<std::int64_t>& weights,
                                      RunControl* control) {
  const Precedence* g = &graph;
  if (auto* composite = dynamic_cast<const CompositePrecedence*>(g))
    if (const Precedence* part = composite->onlyPart())
      g = part;
  if (auto* slope = dynamic_cast<const SlopePrecedence*>(g))
    return solveGraph(*slope, weights, control);
  return solveGraph(*g, weights, control);
}

} // namespace optcore
