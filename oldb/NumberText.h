#pragma once
// Numbers as text with a "." whatever locale the process has: Qt and users' scripts set
// it, and a decimal comma must never reach a file, a stored text or a parsed value.
// Header only: the engine's core, which does not link the database, uses it too.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace oldb {

namespace detail {
template <class... Format>
std::string charsOf(double value, Format... format)
{
    // Most texts fit this buffer, and the string made of it needs no allocation.
    char buffer[32];
    if (const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format...); r.ec == std::errc())
        return std::string(buffer, r.ptr);
    std::string out(sizeof buffer * 4, '\0');
    for (;;) {
        const auto r = std::to_chars(out.data(), out.data() + out.size(), value, format...);
        if (r.ec == std::errc()) {
            out.resize(static_cast<size_t>(r.ptr - out.data()));
            return out;
        }
        out.resize(out.size() * 4);  // a fixed form of a huge value
    }
}
}  // namespace detail

/// The shortest text that reads back as the very same double ("0.1", "2.5e-07", "nan",
/// "-inf").
inline std::string numberText(double value) { return detail::charsOf(value); }

/// The text a number is stored as where that text is the value (a text field's cell, a
/// CSV export), into [first, last), which must hold 32 characters; returns the end.
/// Whole numbers up to 2^53 in magnitude keep all their digits ("100000", "-3",
/// "9007199254740992"), as rock codes and labels are read; the shortest form would make
/// 100000 "1e+05". Other values take the shortest text that reads back as the same double
/// ("0.1", "2.5e-07", "1e-04", "1e+300"); "-0", "inf" and "-inf" as numberText. A NaN is
/// "nan" whatever its sign bit, which 0/0 sets on x86 and which means nothing.
inline char* storedNumberChars(char* first, char* last, double value)
{
    constexpr double kWholeLimit = 9007199254740992.0;  // 2^53: each whole number up to it is a double
    if (std::isnan(value)) value = std::fabs(value);
    if (value != 0 && std::fabs(value) <= kWholeLimit && std::trunc(value) == value)
        return std::to_chars(first, last, static_cast<long long>(value)).ptr;
    return std::to_chars(first, last, value).ptr;
}

/// storedNumberChars as a string.
inline std::string storedNumberText(double value)
{
    char buffer[32];
    return std::string(buffer, storedNumberChars(buffer, buffer + sizeof buffer, value));
}

/// As printf's "%.<precision>g" (general) or "%.<precision>f" (fixed) in the "C" locale.
inline std::string numberText(double value, std::chars_format format, int precision)
{
    return detail::charsOf(value, format, precision);
}

/// The number that the whole text spells ("2.5", "-1e-3", "+7", "inf", "nan"), white space
/// before it allowed as the C library's readers allow it; nothing for an empty text, a decimal comma,
/// anything after the number, or a value beyond the doubles.
inline std::optional<double> readNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos) ++i;
    if (i < text.size() && text[i] == '+' && (i + 1 == text.size() || text[i + 1] != '-')) ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    return value;
}

}  // namespace oldb
