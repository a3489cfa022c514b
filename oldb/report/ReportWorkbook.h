#pragma once
// The spreadsheet of a scenario's result.

#include "oldb/oldb.h"

#include <sys/types.h>

#include <string>

namespace oldb::report {

/// Writes the workbook to `path` (through a temporary file): sheets "Summary", one per
/// stored indicator family ("NPV", "Production", "Stock", "Grade", "Metal", "Average",
/// "Sum"; periods as rows, one column per route, field and statistic) and "Parameters".
/// It gets the permissions `mode`. IException 2 when it cannot be written.
void writeWorkbook(P project, ITree& tree, IScenario& scenario, IResult& result, uint64_t minedBlocks,
                   const std::string& path, mode_t mode);

}  // namespace oldb::report
