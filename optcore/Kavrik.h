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
/// Runs to the end and stores the result in the project. 0 or -6: success; -5: the
/// estimated number of periods is too high; anything else: failure. A cancelled or
/// failed run leaves the project untouched.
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
/// The legacy scenario file version the engine reads.
int getKvscnSupportedVersion();
/// Rewrites a legacy scenario file (or project) at source into the supported version at target.
bool convertToSupportedVersion(const char* sourcePath, const char* targetPath);
