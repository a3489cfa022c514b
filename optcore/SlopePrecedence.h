#pragma once

#include "optcore/Precedence.h"

#include <cstdint>
#include <vector>

namespace optcore {

/// A regular 3-D block grid: cell (i, j, k) with k growing upwards; sizes in metres.
struct BlockGrid {
  int nx = 0, ny = 0, nz = 0;
  double dx = 1.0, dy = 1.0, dz = 1.0;
  std::int64_t cellCount() const { return std::int64_t(nx) * ny * nz; }
  std::int64_t cell(int i, int j, int k) const { return (std::int64_t(k) * ny + j) * nx + i; }
};

/// Offset of a predecessor cell from a block's cell, in cells; dk >= 1 (above).
struct CellOffset {
  int di = 0, dj = 0, dk = 0;
  bool operator==(const CellOffset& o) const { return di == o.di && dj == o.dj && dk == o.dk; }
};

/// Search patterns for a slope angle. A cell above is a predecessor when its centre lies
/// inside the inverted cone of the angle (measured from the horizontal) standing on the
/// block's centre. The minimal pattern keeps only offsets that are not the sum of two
/// other cone offsets; because the cone is closed under addition, chaining the minimal
/// pattern reaches exactly the cone offsets up to `maxLevels` benches.
class SlopePattern {
public:
  /// True when offset o lies in the cone of `slopeDegrees` (0 < slope <= 90) on grid sizes g.
  static bool inCone(const BlockGrid& g, double slopeDegrees, const CellOffset& o);
  /// Every cone offset with 1 <= dk <= maxLevels.
  static std::vector<CellOffset> fullCone(const BlockGrid& g, double slopeDegrees, int maxLevels);
  /// The minimal pattern; throws std::invalid_argument for a slope outside (0, 90].
  static std::vector<CellOffset> minimal(const BlockGrid& g, double slopeDegrees, int maxLevels);
};

/// Precedence generated on the fly from slope angles on a regular grid: no arc is stored,
/// only one minimal pattern per distinct slope. Blocks occupy a subset of the grid's cells;
/// an empty cell counts as air (already mined), so the pattern is exact when the blocks of
/// every column form a contiguous stack from the bottom, as in a full model with air removed.
class SlopePrecedence final : public Precedence {
public:
  /// cellOfBlock[b]: grid cell of block b. slopeDegrees: one angle for all blocks or one per
  /// block. maxLevels: benches over which the pattern is exact (clipped to the grid height).
  SlopePrecedence(const BlockGrid& grid, std::vector<std::int64_t> cellOfBlock,
                  const std::vector<double>& slopeDegrees, int maxLevels = 32);

  BlockIndex blockCount() const override { return static_cast<BlockIndex>(cellOfBlock_.size()); }
  int slotCount(BlockIndex b) const override {
    return static_cast<int>(patterns_[patternOfBlock_[b]].size());
  }
  /// Inline so that the closure solver, which knows this type, walks cells directly: a
  /// block whose pattern stays inside the grid adds a fixed cell offset per slot.
  BlockIndex predecessor(BlockIndex b, int slot) const override {
    const std::uint16_t k = patternOfBlock_[b];
    if (interior_[b])
      return identity_ ? BlockIndex(b + linear_[k][slot])
                       : blockOfCell_[size_t(cellOfBlock_[b] + linear_[k][slot])];
    return predecessorAtBorder(b, slot);
  }

  /// Calls f(slot, predecessor) for the slots of b from `from` on that hold a block, until f
  /// returns true; returns that slot, or the slot count. Near the grid's border the cell is
  /// split into (i, j, k) once per walk instead of once per slot (with a pattern that
  /// reaches 32 benches up, most blocks of a model are near a border).
  template <class F>
  int walk(BlockIndex b, int from, F&& f) const {
    const std::uint16_t q = patternOfBlock_[b];
    const std::int64_t* linear = linear_[q].data();
    const int slots = static_cast<int>(linear_[q].size());
    const std::int64_t c = identity_ ? std::int64_t(b) : cellOfBlock_[b];
    if (interior_[b]) {
      for (int s = from; s < slots; ++s) {
        const BlockIndex p =
            identity_ ? BlockIndex(c + linear[s]) : blockOfCell_[size_t(c + linear[s])];
        if (p >= 0 && f(s, p))
          return s;
      }
      return slots;
    }
    const std::int64_t layer = std::int64_t(grid_.nx) * grid_.ny;
    const int k = static_cast<int>(c / layer);
    const int j = static_cast<int>((c - k * layer) / grid_.nx);
    const int i = static_cast<int>(c - k * layer - std::int64_t(j) * grid_.nx);
    const CellOffset* offset = patterns_[q].data();
    for (int s = from; s < slots; ++s) {
      const CellOffset& o = offset[s];
      if (unsigned(i + o.di) >= unsigned(grid_.nx) || unsigned(j + o.dj) >= unsigned(grid_.ny) ||
          k + o.dk >= grid_.nz)
        continue;
      const BlockIndex p =
          identity_ ? BlockIndex(c + linear[s]) : blockOfCell_[size_t(c + linear[s])];
      if (p >= 0 && f(s, p))
        return s;
    }
    return slots;
  }

  /// For a block of a full grid whose pattern stays inside it: slot s holds block
  /// b + offsets[s], and no slot is empty. Null for any other block.
  const std::int64_t* fixedOffsets(BlockIndex b, int& slots) const {
    if (!identity_ || !interior_[b])
      return nullptr;
    const std::vector<std::int64_t>& linear = linear_[patternOfBlock_[b]];
    slots = static_cast<int>(linear.size());
    return linear.data();
  }

  const BlockGrid& grid() const { return grid_; }
  const std::vector<CellOffset>& pattern(BlockIndex b) const {
    return patterns_[patternOfBlock_[b]];
  }

private:
  BlockIndex predecessorAtBorder(BlockIndex b, int slot) const;
  BlockGrid grid_;
  std::vector<std::int64_t> cellOfBlock_;
  std::vector<BlockIndex> blockOfCell_;
  std::vector<std::uint16_t> patternOfBlock_;
  std::vector<std::vector<CellOffset>> patterns_;
  std::vector<std::vector<std::int64_t>> linear_; ///< per pattern: cell offsets of its slots
  std::vector<std::uint8_t> interior_;            ///< per block: every slot inside the grid
  bool identity_ = false;                         ///< every cell holds its own block
};

} // namespace optcore
