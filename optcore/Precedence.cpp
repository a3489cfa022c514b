#include "optcore/Precedence.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace optcore {

void Precedence::appendPredecessors(BlockIndex b, std::vector<BlockIndex>& out) const {
  int n = slotCount(b);
  for (int s = 0; s < n; ++s) {
    BlockIndex p = predecessor(b, s);
    if (p >= 0)
      out.push_back(p);
  }
}

std::int64_t Precedence::arcCount() const {
  std::int64_t count = 0;
  for (BlockIndex b = 0; b < blockCount(); ++b) {
    int n = slotCount(b);
    for (int s = 0; s < n; ++s)
      count += predecessor(b, s) >= 0 ? 1 : 0;
  }
  return count;
}

ExplicitPrecedence::ExplicitPrecedence(const std::vector<std::vector<BlockIndex>>& lists)
    : blockCount_(static_cast<BlockIndex>(lists.size())) {
  rowStart_.reserve(lists.size() + 1);
  rowStart_.push_back(0);
  for (BlockIndex b = 0; b < blockCount_; ++b) {
    for (BlockIndex p : lists[b]) {
      if (p < 0 || p >= blockCount_)
        throw std::invalid_argument("predecessor " + std::to_string(p) + " of block " +
                                    std::to_string(b) + " is not a block");
      if (p == b)
        throw std::invalid_argument("block " + std::to_string(b) + " is its own predecessor");
      predecessors_.push_back(p);
    }
    rowStart_.push_back(static_cast<std::int64_t>(predecessors_.size()));
  }
}

ExplicitPrecedence::ExplicitPrecedence(BlockIndex blockCount, std::vector<std::int64_t> rowStart,
                                       std::vector<BlockIndex> predecessors)
    : blockCount_(blockCount), rowStart_(std::move(rowStart)),
      predecessors_(std::move(predecessors)) {
  if (rowStart_.size() != static_cast<size_t>(blockCount_) + 1 || rowStart_.front() != 0 ||
      rowStart_.back() != static_cast<std::int64_t>(predecessors_.size()))
    throw std::invalid_argument("precedence rows disagree with the number of blocks");
  for (BlockIndex p : predecessors_)
    if (p < 0 || p >= blockCount_)
      throw std::invalid_argument("predecessor " + std::to_string(p) + " is not a block");
}

CompositePrecedence::CompositePrecedence(std::vector<std::shared_ptr<const Precedence>> parts)
    : parts_(std::move(parts)) {
  offsets_.push_back(0);
  for (const auto& p : parts_) {
    if (!p)
      throw std::invalid_argument("a part of the precedence is missing");
    offsets_.push_back(offsets_.back() + p->blockCount());
  }
}

size_t CompositePrecedence::partOf(BlockIndex b) const {
  return static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), b) -
                             offsets_.begin()) - 1;
}

} // namespace optcore
