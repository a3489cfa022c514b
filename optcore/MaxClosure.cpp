#include "optcore/MaxClosure.h"

#include "optcore/SlopePrecedence.h"

#include <algorithm>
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
  Node& c = node_[child];
  Node& p = node_[parent];
  c.parent = parent;
  c.previousSibling = -1;
  c.nextSibling = p.firstChild;
  if (p.firstChild >= 0)
    node_[p.firstChild].previousSibling = child;
  p.firstChild = child;
}

void PseudoflowSolver::removeChild(std::int32_t child) {
  Node& c = node_[child];
  if (c.previousSibling >= 0)
    node_[c.previousSibling].nextSibling = c.nextSibling;
  else
    node_[c.parent].firstChild = c.nextSibling;
  if (c.nextSibling >= 0)
    node_[c.nextSibling].previousSibling = c.previousSibling;
  c.parent = -1;
  c.nextSibling = c.previousSibling = -1;
}

void PseudoflowSolver::setLabel(std::int32_t node, std::int32_t label) {
  const std::int32_t old = label_[node];
  --labelCount_[old];
  if (static_cast<size_t>(label) >= labelCount_.size())
    labelCount_.resize(label + 1, 0);
  ++labelCount_[label];
  label_[node] = label;
  if (highest_) {
    unlinkLabel(node, old);
    linkLabel(node, label);
  }
}

void PseudoflowSolver::linkLabel(std::int32_t node, std::int32_t label) {
  if (static_cast<size_t>(label) >= labelHead_.size())
    labelHead_.resize(label + 1, -1);
  const std::int32_t head = labelHead_[label];
  node_[node].nextOfLabel = head;
  node_[node].previousOfLabel = -1;
  if (head >= 0)
    node_[head].previousOfLabel = node;
  labelHead_[label] = node;
  topLabel_ = std::max(topLabel_, label);
}

void PseudoflowSolver::unlinkLabel(std::int32_t node, std::int32_t label) {
  const std::int32_t next = node_[node].nextOfLabel, prev = node_[node].previousOfLabel;
  if (prev >= 0)
    node_[prev].nextOfLabel = next;
  else
    labelHead_[label] = next;
  if (next >= 0)
    node_[next].previousOfLabel = prev;
}

void PseudoflowSolver::addStrongRoot(std::int32_t root) {
  std::int32_t l = label_[root];
  if (static_cast<size_t>(l) >= strongRoots_.size())
    strongRoots_.resize(l + 1);
  strongRoots_[l].push_back(root);
  if (l < lowestLabel_)
    lowestLabel_ = l;
  if (l > highestLabel_)
    highestLabel_ = l;
}

// Hangs the strong tree below weakNode (a node of another tree, labelled one less) through
// the arc strongNode -> weakNode and pushes the root's excess along the path to that tree's
// root, splitting where an edge carrying flow against the push runs dry.
void PseudoflowSolver::merge(std::int32_t root, std::int32_t strongNode, std::int32_t weakNode) {
  // Re-root the strong tree at strongNode by reversing the path strongNode .. root.
  std::int32_t v = strongNode;
  std::int32_t newParent = weakNode;
  std::uint8_t newIsPredecessor = 1;
  std::int64_t newFlow = 0;
  while (v >= 0) {
    Node& nv = node_[v];
    const std::int32_t oldParent = nv.parent;
    const std::uint8_t oldIsPredecessor = nv.parentIsPredecessor;
    const std::int64_t oldFlow = nv.flow;
    if (oldParent >= 0)
      removeChild(v);
    addChild(newParent, v);
    nv.parentIsPredecessor = newIsPredecessor;
    nv.flow = newFlow;
    newParent = v;
    newIsPredecessor = oldIsPredecessor ? 0 : 1;
    newFlow = oldFlow;
    v = oldParent;
  }
  // Push the excess from the old root to the new root.
  v = root;
  while (node_[v].parent >= 0) {
    Node& nv = node_[v];
    const std::int64_t delta = nv.excess;
    if (delta == 0)
      return;
    const std::int32_t p = nv.parent;
    Node& np = node_[p];
    if (nv.parentIsPredecessor) {
      nv.flow += delta; // the arc v -> p has infinite capacity
      np.excess += delta;
      nv.excess = 0;
    } else if (nv.flow >= delta) {
      nv.flow -= delta;
      np.excess += delta;
      nv.excess = 0;
    } else {
      const std::int64_t f = nv.flow;
      nv.flow = 0;
      np.excess += f;
      nv.excess = delta - f;
      removeChild(v);
      addStrongRoot(v);
      np.nextSlot = 0; // the arc p -> v left the tree and may serve a merger again
    }
    v = p;
  }
  if (node_[v].excess > 0)
    addStrongRoot(v);
}

void PseudoflowSolver::reset(std::int32_t n, const std::vector<std::int64_t>& weights) {
  node_.assign(n, Node{});
  label_.assign(n, 0);
  labelCount_.assign(2, 0);
  strongRoots_.assign(2, {});
  lowestLabel_ = 1;
  highestLabel_ = 1;
  stats_ = Stats{};
  // Simple initialisation: every node its own tree, source and sink arcs saturated.
  // Strong (positive) nodes start at label 1, weak ones at 0.
  for (std::int32_t v = 0; v < n; ++v) {
    node_[v].excess = weights[v];
    if (weights[v] > 0) {
      label_[v] = 1;
      strongRoots_[1].push_back(v);
    }
    ++labelCount_[label_[v]];
  }
  labelHead_.clear();
  topLabel_ = 0;
  if (highest_) {
    for (std::int32_t v = n - 1; v >= 0; --v)
      linkLabel(v, label_[v]);
  }
}

std::int32_t PseudoflowSolver::nextHighestRoot() {
  for (;;) {
    if (static_cast<size_t>(highestLabel_) >= strongRoots_.size())
      highestLabel_ = std::int32_t(strongRoots_.size()) - 1;
    while (highestLabel_ >= 0 && strongRoots_[highestLabel_].empty())
      --highestLabel_;
    if (highestLabel_ < 0)
      return -1;
    auto& bucket = strongRoots_[highestLabel_];
    const std::int32_t r = bucket.back();
    bucket.pop_back();
    if (node_[r].parent >= 0 || node_[r].excess <= 0 || label_[r] != highestLabel_)
      continue; // stale entry
    return r;
  }
}

// A label that nobody holds any more cuts the nodes above it off from every deficit (labels
// are valid: a residual arc climbs at most one label down): they are frozen.
void PseudoflowSolver::freezeAbove(std::int32_t label) {
  ++stats_.gaps;
  std::vector<std::int32_t>& frozen = stack_;
  frozen.clear();
  for (std::int32_t l = label + 1; l <= topLabel_; ++l) {
    for (std::int32_t v = labelHead_[l]; v >= 0; v = node_[v].nextOfLabel)
      frozen.push_back(v);
    labelHead_[l] = -1;
    labelCount_[l] = 0;
  }
  topLabel_ = label;
  // The tree edges between the frozen nodes and the rest carry no flow (the frozen set is
  // closed under residual arcs, and no flow enters it): cutting them changes no excess.
  auto cut = [&](std::int32_t child) {
    if (node_[child].flow != 0)
      throw std::logic_error("maximum closure: a frozen tree edge carries flow");
    removeChild(child);
  };
  for (std::int32_t v : frozen) {
    const std::int32_t p = node_[v].parent;
    if (p >= 0 && label_[p] <= label)
      cut(v);
    for (std::int32_t c = node_[v].firstChild; c >= 0;) {
      const std::int32_t next = node_[c].nextSibling;
      if (label_[c] <= label)
        cut(c);
      c = next;
    }
  }
  for (std::int32_t v : frozen)
    label_[v] = kFrozen;
  stats_.frozen += std::int64_t(frozen.size());
}

std::int32_t PseudoflowSolver::nextLowestRoot() {
  for (;;) {
    while (static_cast<size_t>(lowestLabel_) < strongRoots_.size() &&
           strongRoots_[lowestLabel_].empty())
      ++lowestLabel_;
    if (static_cast<size_t>(lowestLabel_) >= strongRoots_.size())
      return -1;
    auto& bucket = strongRoots_[lowestLabel_];
    const std::int32_t r = bucket.back();
    bucket.pop_back();
    if (node_[r].parent >= 0 || node_[r].excess <= 0 || label_[r] != lowestLabel_)
      continue; // stale entry
    const std::int32_t l = lowestLabel_;
    if (l >= 1 && labelCount_[l - 1] == 0) {
      // Gap: no node is labelled l-1, so no residual path leads from the strong nodes
      // (all labelled >= l) to any deficit (label 0): the flow is final.
      return -1;
    }
    return r;
  }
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
