#pragma once
// The console runner: lists the trees and scenarios of a project, or optimises one.

#include <ostream>
#include <string>
#include <vector>

namespace runner {

/// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;  ///< usage, input, initialisation errors, and listings
inline constexpr int kExitRunFailed = 2;  ///< the engine accepted the run but it failed

/// Runs the command line (words after the program name); progress and listings go to
/// `out`, errors to `err`. Never throws.
int runKavrik(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

/// Copies the project to `<path>.backup` and checks the copy byte for byte. False (and
/// no backup left behind) when the copy cannot be made or differs.
bool backupProject(const std::string& projectPath, const std::string& backupPath);

}  // namespace runner
