#pragma once
// What the new-project import tells the planner beyond the fields and the grid: the
// reader's notes on its guesses, the first row a grid does not fit, and a coarser block
// size most rows follow. Kept apart from oldb.h so that few files depend on it.

#include "oldb/IGrid.h"
#include "oldb/IProgress.h"
#include "oldb/IVariable.h"
#include "oldb/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace oldb {

/// As parseCsvVariables; `warnings` receives the reader's notes on what it guessed (each
/// also goes out as a status text), such as a column read as text because of a cell that
/// is no number, with the line and column of that cell.
std::vector<std::shared_ptr<IVariable>> parseCsvVariables(const std::string& path, ProgressCallbacks* callbacks,
                                                          std::vector<std::string>& warnings);

/// A block size coarser than a grid's that most rows follow along one axis: a few rows
/// off that pattern made the finer size the common step of all.
struct GridSpacingHint {
    int axis = 0;              ///< 0 X, 1 Y, 2 Z (of the grid's own frame)
    double spacing = 0.0;      ///< the coarser block size, metres
    double share = 0.0;        ///< share of the rows on its grid lines, 0..1
    int64_t firstRowOff = -1;  ///< first row (from 0) off those lines
};

/// The first row (from 0) that lacks a coordinate or fits no cell of `grid` (the rule of
/// isValidGrid); without a grid only a missing coordinate counts; -1 when there is none.
/// IException 3 for unusable coordinate fields, 9 when aborted. `progress` may be null.
int64_t firstRowOffGrid(const Vector3v& coords, std::shared_ptr<IGrid> grid,
                        std::shared_ptr<IProgress> progress = nullptr);

/// Per axis of the grid, a coarser block size that at least 90 % of the rows follow, when
/// some rows lie off it; empty when the rows follow the grid's own sizes.
std::vector<GridSpacingHint> parseCoarserSpacings(const Vector3v& coords, std::shared_ptr<IGrid> grid);

}  // namespace oldb
