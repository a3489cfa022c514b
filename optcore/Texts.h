#pragma once

#include <sstream>
#include <string>

namespace optcore {

/// A sum of money for the status texts: whole units, no exponent.
inline std::string money(double x) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(0);
  s << x;
  return s.str();
}

} // namespace optcore
