#pragma once
// Text cleaning shared by the report writers and the result folder names.

#include <string>

namespace oldb::report {

/// The text with invalid UTF-8 and control characters (other than tab and line ends)
/// replaced by "_": what an XML cell or a CSV cell may hold.
std::string cleanCellText(const std::string& text);

}  // namespace oldb::report
