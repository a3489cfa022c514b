#include "oldb/files/NameTag.h"

#include <charconv>

namespace oldb {

uint32_t hash32(std::string_view text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string hashTag(std::string_view text)
{
    char hex[8];
    const auto r = std::to_chars(hex, hex + sizeof hex, hash32(text), 16);
    return std::string(sizeof hex - (r.ptr - hex), '0') + std::string(hex, r.ptr);
}

size_t characterCut(std::string_view text, size_t bytes)
{
    if (bytes >= text.size()) return text.size();
    size_t cut = bytes;
    // A continuation byte at the cut: the character it belongs to goes whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace oldb
