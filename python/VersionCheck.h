#pragma once
// The import-time check that the running interpreter is the release the module was
// built for. Plain C++ so that it can be tested without an interpreter.

#include <string>

namespace pyoldb {

/// True when `running` (the interpreter's version text, such as "3.11.2 (main, ...)")
/// belongs to the release `compiled` ("3.11"): it starts with it and the next character
/// is not a digit, so "3.110" is another release.
bool versionMatches(const std::string& compiled, const std::string& running);

/// The ImportError text for a refused interpreter.
std::string versionMismatchMessage(const std::string& compiled, const std::string& running);

}  // namespace pyoldb
