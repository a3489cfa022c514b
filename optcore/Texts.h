#pragma once

#include "oldb/NumberText.h"

#include <string>

namespace optcore {

/// A sum of money for the status texts: whole units, no exponent.
inline std::string money(double x) { return oldb::numberText(x, std::chars_format::fixed, 0); }

/// As printf's "%.<decimals>f" in the "C" locale.
inline std::string fixed(double x, int decimals) { return oldb::numberText(x, std::chars_format::fixed, decimals); }

} // namespace optcore
