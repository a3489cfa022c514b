#pragma once
// The report's file choices that ReportsSettings does not hold: whether the block
// schedule file is written at all, and whether it carries the blocks' grid indices.
// Kept with the scenario (saved by its push, copied with it); the desktop's run options
// set them, and every export of the scenario's report follows them.

#include "oldb/oldb.h"

namespace oldb {

struct ReportFileChoices {
    /// "MinedBlocks.csv" or "AllBlocks.csv" (ReportsSettings.fileBlocks) is written.
    bool blockFile = true;
    /// The block file carries the columns "Index", "I", "J", "K" (0-based).
    bool indexColumns = false;
    /// Read only: the scenario was given choices (a desktop that shows its own defaults
    /// for a scenario never given any must not take these defaults for a choice).
    bool chosen = false;
};

/// The scenario's choices; the defaults for a scenario never given any. IException 4
/// for an unknown tree or scenario.
ReportFileChoices getReportFileChoices(P project, const ScenarioKey& key);
void setReportFileChoices(P project, const ScenarioKey& key, const ReportFileChoices& choices);

}  // namespace oldb
