#pragma once
// The bridge benches' command lines: positional arguments, then "--flag value" pairs
// and value-less switches.
// --help or -h anywhere prints the usage on stdout (exit 0); an unknown flag or a flag
// without its value prints the mistake and the usage on stderr (exit 2).

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace benchargs {

/// The exit code for a run that ends with the usage.
inline int usage(const char* text, std::FILE* out = stderr)
{
    std::fputs(text, out);
    return out == stderr ? 2 : 0;
}

inline bool wantsHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

/// Hands each "--flag value" pair from argv[first] on to `take`, and each flag of
/// `switches`, which takes no value, with a null value. Returns -1 once every pair was
/// taken, else the exit code to end with.
inline int readFlags(int argc, char** argv, int first, const char* program, const char* usageText,
                     std::initializer_list<const char*> flags,
                     const std::function<void(const std::string& flag, const char* value)>& take,
                     std::initializer_list<const char*> switches = {})
{
    if (wantsHelp(argc, argv))
        return usage(usageText, stdout);
    for (int i = first; i < argc; i += 2) {
        const std::string a = argv[i];
        bool known = false, isSwitch = false;
        for (const char* f : flags)
            known = known || a == f;
        for (const char* f : switches)
            isSwitch = isSwitch || a == f;
        if (isSwitch) {
            take(a, nullptr);
            --i;  // the next word is a flag again
            continue;
        }
        if (!known) {
            std::fprintf(stderr, "%s: unknown option %s\n", program, a.c_str());
            return usage(usageText);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value\n", program, a.c_str());
            return usage(usageText);
        }
        take(a, argv[i + 1]);
    }
    return -1;
}

}  // namespace benchargs
