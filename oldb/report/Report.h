#pragma once
// Report files of a scenario's result and the result folder they go to.

#include "oldb/oldb.h"

#include <optional>
#include <string>
#include <vector>

namespace oldb {

/// Maps one name (project, tree or scenario) to a single safe path component, so that
/// a folder built from names can never leave the folder it is built under. Names that
/// are already safe come back unchanged. Otherwise "/", "\\", control characters and
/// invalid UTF-8 become "_", "", "." and ".." become underscores, and a name longer than
/// 120 bytes is cut at a character boundary; every changed name ends in "~" and 8 hex
/// digits of a hash of the original, so two different names never share a component.
/// Pure function, thread-safe. The desktop builds its result paths with it as well.
std::string safePathComponent(const std::string& name);

/// Absolute result folder of a scenario, THE rule every writer and reader of report
/// files follows: the folder of the project file, then the safe component of the
/// project name, of the tree and of the scenario, joined by "/". Trees (within the
/// project) and scenarios (within their tree) that share a safe name get folders of
/// their own: the one with the lowest id keeps the plain name, every other one is
/// "<id>_<safe name>" (so the name after the first "_" is still the scenario's), and a
/// plain name that equals such a numbered form is numbered too. The folder of a
/// scenario may thus change when a namesake is created, renamed or erased; it is always
/// unique at the time of the call. Does not create it. IException 4 for an unknown tree
/// or scenario.
std::string resultFolder(P project, const ScenarioKey& key);

/// Makes the missing folders of the absolute result folder `folder` (resultFolder) and
/// returns them, outermost first. Each shows nobody more than the project file at
/// `projectFilePath` does (search where reading is given); an existing part may be a
/// folder or a link of the planner's own to one, never a link somebody else put there.
/// IException 2 when the project file cannot be read or a folder cannot be made.
std::vector<std::string> makeResultFolder(const std::string& folder, const std::string& projectFilePath);

/// Whether exportResult writes a file of this name into the result folder of a scenario
/// whose safe path component is `stem` (for some choices and result). Pure function.
bool isReportFileName(const std::string& fileName, const std::string& stem);

/// The name of the report file that a temporary file of an export (of this version or
/// an earlier one) becomes; nothing for any other name. Pure function.
std::optional<std::string> reportFileOfTemporary(const std::string& fileName);

/// Writes the report of the scenario's stored result into its result folder (created
/// when missing): "<scenario>.xlsx" (summary, one sheet per indicator family with the
/// periods as rows, the scenario's parameters), unless its ReportFileChoices leave it
/// out the schedule "MinedBlocks.csv" or "AllBlocks.csv" (ReportsSettings.fileBlocks;
/// with ReportFileChoices.indexColumns the grid index columns "Index", "I", "J", "K",
/// 0-based) and, with ReportsSettings.fileSurfaces,
/// "TopographySurface.csv", "Surface-<n>.csv" per period and "UltimatePitSurface.csv".
/// "<scenario>" is the scenario's safe path component. The folders it makes and the files
/// it writes show nobody more than the project file does (makeResultFolder); every file
/// is made new under a name of its own and renamed into place, never through a name
/// somebody else put there. The schedule lists the blocks of
/// every model of the scenario (column "Model"); the surface files are those of its first
/// model. "<scenario>_ReportFiles.csv" lists the files an export wrote and the
/// scenario's id; the next export of the same scenario removes the listed files it does
/// not write again (another block choice, fewer periods) and nothing else, so files of
/// other scenarios and of the user are never touched. Files are written under temporary
/// names and renamed when complete; existing report files are replaced, and temporary
/// files of the report's own names that a killed export of this host left in the folder
/// are removed; a file of a process that still runs, of another host, of any other name
/// or in the form of earlier versions (which name no host) stays. Indicators that
/// are not stored are left out. IException 5 without a stored result, 2 when a file
/// cannot be written, 9 when cancelled (no partial file is left). Runs on the calling
/// thread; progress 0..1 through `callbacks`.
void exportResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks = nullptr);

}  // namespace oldb
