#pragma once
// Small text checks shared by the readers.

#include <string_view>

namespace oldb {

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);

}  // namespace oldb
