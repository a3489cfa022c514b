#pragma once

#include "optcore/Problem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace optcore {

/// A malformed MineLib file; the message names the file and line ("kd.cpit:17: ...").
class MineLibError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The three MineLib problem types.
enum class MineLibType { Upit, Cpit, Pcpsp };

/// What MineLib publishes for an instance (currency units of the instance).
struct MineLibPublished {
  double upit = 0, cpitBest = 0, cpitLp = 0, pcpspBest = 0, pcpspLp = 0;
};

/// Reads and writes the MineLib file formats (Espinoza et al. 2013) into the core's
/// Problem: UPIT becomes one period and one destination, CPIT one destination with its
/// resource rows, PCPSP several destinations. Values stay undiscounted; the discount
/// follows MineLib's convention (period t from 0 worth 1/(1+rate)^t).
class MineLibReader {
public:
  static MineLibType parseType(const std::string& text); ///< "upit", "cpit", "pcpsp"
  static const char* typeName(MineLibType type);

  /// NAME.prec: `block n p1 ... pn`, every block once. Large files are parsed in stretches
  /// on `threads` threads (0: the machine's, up to 8).
  static std::shared_ptr<ExplicitPrecedence> readPrecedence(const std::string& path,
                                                            BlockIndex blockCount,
                                                            int threads = 0);
  /// NAME.blocks: `id x y z ...`; returns the integer coordinates per id (x, y, z).
  static std::vector<std::array<int, 3>> readBlockCoordinates(const std::string& path);
  /// NAME.upit / .cpit / .pcpsp; the precedence is attached afterwards by the caller.
  static Problem readProblem(const std::string& path, MineLibType expected);
  /// Block count from a problem file's header, without reading the rest.
  static BlockIndex readBlockCount(const std::string& path);

  /// UPIT solution: one block id per line.
  static std::vector<BlockIndex> readPitSolution(const std::string& path, BlockIndex blockCount);
  /// CPIT/PCPSP solution: `block destination period fraction`; fractions must be 0 or 1.
  static Schedule readScheduleSolution(const std::string& path, BlockIndex blockCount);

  /// The published values of instance `name` (case does not matter) from a benchmark
  /// folder's README.md table `| name | UPIT optimum | CPIT best | CPIT LP bound | PCPSP best |
  /// PCPSP LP bound |` (thousands separated by commas); nothing when the file or the row is
  /// missing.
  static std::optional<MineLibPublished> readPublished(const std::string& readmePath,
                                                       const std::string& name);
  static void writePitSolution(const std::string& path, const std::vector<std::uint8_t>& pit);
  static void writeScheduleSolution(const std::string& path, const Schedule& schedule);
};

} // namespace optcore
