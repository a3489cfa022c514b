#pragma once
// The tutorial project: the tutorial block model imported into a project with a plant,
// a dump and a decision tree of scenarios ready to run. Made the same way every time
// from the same CSV.
//
// Scenarios (tree "Decision Tree"), both over one open-ended range of 1-year periods,
// 8 % discount rate, economic values PLANT_VALUE and DUMP_VALUE (mining costs are
// inside them, so the scenarios' own mining cost is 0), density and slope from the
// DENSITY and SLOPE fields, recoveries CU 88 % and AU 70 % at the plant, no stockpile,
// a total mining limit of 40 Mt per year on the group "Total":
//   "Plant 10 Mtpa": plant capacity 10 Mt per year;
//   "Plant 15 Mtpa": plant capacity 15 Mt per year (the expansion case).

#include <string>

namespace tutorial {

inline const char* const TUTORIAL_PROJECT_NAME = "Rivazu_Strategy_Optimization";

/// Imports `csvPath` into `<folder>/Rivazu_Strategy_Optimization.h5` (replacing the
/// file) and sets the scenarios up; returns the project's path. Throws oldb::IException.
std::string writeTutorialProject(const std::string& csvPath, const std::string& folder);

}  // namespace tutorial
