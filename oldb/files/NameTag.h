#pragma once
// Short forms of names: a hash that tells names apart, and where a name may be cut.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace oldb {

/// FNV-1a of the bytes, 32 bits.
uint32_t hash32(std::string_view text);

/// hash32 as 8 lowercase hex digits.
std::string hashTag(std::string_view text);

/// The length of the longest start of `text` of at most `bytes` bytes that does not end
/// inside a UTF-8 character.
size_t characterCut(std::string_view text, size_t bytes);

}  // namespace oldb
