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

/// Copies the project into a backup file made for this call and checks the copy byte for
/// byte. The backup is `<path>.backup`, or `<path>.backup.<n>` (n = 1, 2, ...) when that
/// name is taken: nothing that stands at a path already, a link included, is ever
/// touched. It shows nobody more than the project file does. Returns the
/// backup's path, or an empty text with the reason in `problem` (no file of this call is
/// left behind then).
std::string backupProject(const std::string& projectPath, std::string& problem);

}  // namespace runner
