#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace optcore {

/// Index of a block in a Problem, 0-based. 32 bits keep per-block arrays small on
/// models of tens of millions of blocks.
using BlockIndex = std::int32_t;

/// Which blocks must be mined before a block (its immediate predecessors, "antecedents").
/// Predecessors are exposed through numbered slots so that a pattern-based source can
/// generate them on the fly: slot s of block b is a predecessor or -1 when empty
/// (for example outside the grid). Implementations are immutable and thread-safe to read.
class Precedence {
public:
  virtual ~Precedence() = default;
  virtual BlockIndex blockCount() const = 0;
  /// Number of slots of block b; an upper bound on its predecessors.
  virtual int slotCount(BlockIndex b) const = 0;
  /// Predecessor in slot s of block b, or -1.
  virtual BlockIndex predecessor(BlockIndex b, int slot) const = 0;

  /// Appends all predecessors of b to out (convenience; allocates).
  void appendPredecessors(BlockIndex b, std::vector<BlockIndex>& out) const;
  /// Total number of arcs; walks every slot, so costs a full pass.
  std::int64_t arcCount() const;
};

/// Predecessor lists stored explicitly (compressed rows), as read from a MineLib .prec file.
class ExplicitPrecedence : public Precedence {
public:
  /// lists[b] holds the predecessors of b; throws std::invalid_argument on an index out of
  /// range or a block listed as its own predecessor.
  explicit ExplicitPrecedence(const std::vector<std::vector<BlockIndex>>& lists);
  ExplicitPrecedence(BlockIndex blockCount, std::vector<std::int64_t> rowStart,
                     std::vector<BlockIndex> predecessors);

  BlockIndex blockCount() const override { return blockCount_; }
  int slotCount(BlockIndex b) const override {
    return static_cast<int>(rowStart_[b + 1] - rowStart_[b]);
  }
  BlockIndex predecessor(BlockIndex b, int slot) const override {
    return predecessors_[rowStart_[b] + slot];
  }

private:
  BlockIndex blockCount_ = 0;
  std::vector<std::int64_t> rowStart_;
  std::vector<BlockIndex> predecessors_;
};

/// Several precedences side by side: part k's blocks are numbered from its offset on, and
/// no arc joins two parts (block models of one scenario, each with its own grid).
class CompositePrecedence : public Precedence {
public:
  explicit CompositePrecedence(std::vector<std::shared_ptr<const Precedence>> parts);

  BlockIndex blockCount() const override { return offsets_.back(); }
  int slotCount(BlockIndex b) const override {
    const size_t k = partOf(b);
    return parts_[k]->slotCount(b - offsets_[k]);
  }
  BlockIndex predecessor(BlockIndex b, int slot) const override {
    const size_t k = partOf(b);
    const BlockIndex p = parts_[k]->predecessor(b - offsets_[k], slot);
    return p < 0 ? p : p + offsets_[k];
  }

  /// The part itself when there is only one (no renumbering needed), else null.
  const Precedence* onlyPart() const { return parts_.size() == 1 ? parts_[0].get() : nullptr; }

private:
  size_t partOf(BlockIndex b) const;
  std::vector<std::shared_ptr<const Precedence>> parts_;
  std::vector<BlockIndex> offsets_; ///< first block of each part, then the total
};

} // namespace optcore
