#pragma once
// The engine's calls: one optimisation run of one scenario of an open project.
// All calls of one run are made on one thread; callbacks come only from that thread.

#include "oldb/Types.h"

#include <cstdint>
#include <memory>

namespace oldb {
class IProject;
}

/// One optimisation run; opaque to callers.
class Kavrik;

/// Result codes of runMineOptimization.
namespace KavrikResult {
inline constexpr int Success = 0;
inline constexpr int Failed = -1;
inline constexpr int Cancelled = -2;
inline constexpr int InvalidRun = -3;
inline constexpr int WriteFailed = -4;
inline constexpr int TooManyPeriods = -5;
inline constexpr int SuccessWithViolations = -6;
}  // namespace KavrikResult

/// Run modes.
namespace KavrikMode {
inline constexpr int Unset = -1;
inline constexpr int SuperBestCase = 0;
inline constexpr int Pushbacks = 1;
inline constexpr int PlainRun = 2;
}  // namespace KavrikMode

/// A run of the scenario in the given mode, or null with the reason in
/// getKavrikErrorMessage. The project stays alive while the run holds it.
Kavrik* createKavrikH5(std::shared_ptr<oldb::IProject> project, uint32_t treeId,
                       uint32_t scenarioId, oldb::ProgressCallbacks* callbacks, int mode);
void setDebug(Kavrik* kavrik, bool debug);
/// Runs to the end and stores the result in the project. Result codes (KavrikResult):
/// 0 success; -6 success, but the stored schedule misses a constraint it could not meet
/// (the error text and the warnings say which); -5 the number of periods is too high
/// (more than the engine's limit of 100, or a long open horizon declined through the
/// question callback); -1 bad input or solver failure; -2 cancelled; -3 no run or a run
/// used twice; -4 the result could not be written. A cancelled or failed run leaves no
/// result of this run in the project. A run object runs once.
int runMineOptimization(Kavrik* kavrik, oldb::ProgressCallbacks* callbacks);
uint64_t getKavrikNWarnings(Kavrik* kavrik);
uint64_t getKavrikNPeriods(Kavrik* kavrik);
/// Two-call protocol: with (nullptr, 0) the size needed, terminating zero included;
/// with a buffer of that size, fills it. 0 = no such text.
uint64_t getKavrikWarning(Kavrik* kavrik, uint64_t index, char* buffer, uint64_t size);
/// The last error text of the calling thread, by the same two-call protocol.
uint64_t getKavrikErrorMessage(char* buffer, uint64_t size);
void destroyKavrik(Kavrik* kavrik);
/// Version text of a module (0 the engine, 1 the project database), two-call protocol.
uint64_t getModuleVersion(int selector, char* buffer, uint64_t size);
/// The legacy scenario file version that convertToSupportedVersion writes.
int getKvscnSupportedVersion();
/// Rewrites the file at source into the supported version at target: a project file
/// (HDF5) is copied through the project database into a complete current-layout file; a
/// legacy scenario file (XML, root element "config") gets the supported version. The
/// target is replaced only once the new file is complete; on failure it is untouched and
/// the reason is in getKavrikErrorMessage. Refuses source == target, and a target project
/// with a pending journal (its unfolded changes would be lost).
bool convertToSupportedVersion(const char* sourcePath, const char* targetPath);
