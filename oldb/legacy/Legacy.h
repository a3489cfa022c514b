#pragma once
// Legacy projects: a folder with an XML project file (".kvprj") and XML scenario files
// (".kvscn"), laid out as oldb/legacy/LEGACY_FORMAT.md describes.

#include "oldb/oldb.h"

#include <string>

namespace oldb {

/// The project file a legacy project converts into, beside it: "<folder>/<file name up
/// to its first dot>.h5" (so "Pit.v2.kvprj" gives "Pit.h5"), the folder made absolute;
/// empty when the name has nothing before its first dot. The one rule for that name:
/// callers that check for the file beforehand use it too.
std::string convertedProjectPath(const std::string& oldProjectFilePath);

/// Converts a legacy project into convertedProjectPath(oldProjectFilePath) and returns the
/// new project open: its model (block model CSV placed into the grid),
/// destinations, trees and every scenario. All or nothing: the project is built under a
/// temporary name and appears under its own name only when complete. IException 2 for a
/// file that is missing or unreadable, 3 when the ".h5" exists already, 6 for a format
/// version this library does not read, 7 for malformed XML or CSV, unknown names and
/// paths that leave the project's folder, 9 when cancelled. Runs on the calling thread;
/// progress 0..1 and status texts through `callbacks`.
P convertOldToNewProject(const std::string& oldProjectFilePath, ProgressCallbacks* callbacks = nullptr);

/// Imports a legacy scenario file as a new scenario of the tree and returns its id. The
/// scenario is named after the file's base name (up to its last dot), made unique in the
/// project with " (2)", " (3)", ...; models, destinations and fields are found by name in
/// the project (missing destinations are created with the type the file gives). Nothing
/// is added when the file is refused. IException 2, 4 (unknown tree), 6 or 7 as above.
/// The project keeps the canonical path of the file with the new scenario, for
/// findOldScenario.
Id readOldScenario(P project, Id treeId, const std::string& oldScenarioFilePath);

/// The first scenario, in tree order, that readOldScenario imported from this file (its
/// canonical path: links and ".." resolved); {UNDEFINED_ID, UNDEFINED_ID} when none.
ScenarioKey findOldScenario(P project, const std::string& oldScenarioFilePath);

}  // namespace oldb
