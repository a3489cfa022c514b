#pragma once
// Legacy scenario files (".kvscn"): reading one into a scenario of a project, and the
// attribute values shared with the project file.

#include "oldb/legacy/XmlDocument.h"
#include "oldb/oldb.h"

#include <string>

namespace oldb::legacy {

/// The newest scenario file version read here (the version the engine's upgrade writes);
/// versions 0 to this one share one layout.
inline constexpr unsigned long SCENARIO_VERSION = 3;

/// A number attribute: decimal, or "inf" / "unlimited" / "-inf". False for other text.
bool parseLegacyNumber(const std::string& text, double& value);
/// "process" (default) or "dump", any letter case; IException 7 otherwise.
DestinationType parseDestinationType(const std::string& file, const XmlElement& e);
/// The "type" attribute: a name of VARIABLES_TYPES_NAMES or the enumeration's own name
/// ("Economic value", "economic", "PREDEFINED_DESTINATIONS"), any letter case.
VariableType parseVariableTypeName(const std::string& file, const XmlElement& e);
/// The "unit" attribute: a name of VARIABLES_UNITS_NAMES or the enumeration's own name.
VariableUnit parseUnitName(const std::string& file, const XmlElement& e);

/// Reads the scenario file into a new scenario of the tree (named after the file,
/// unique in the project) and returns its id. Everything is checked before anything is
/// added; a failure while adding removes the new scenario again.
Id importScenario(P project, Id treeId, const std::string& path, ProgressCallbacks* callbacks);

}  // namespace oldb::legacy
