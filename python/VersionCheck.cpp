/*
 * Compares version texts by prefix and words the refusal, with no state and no Python calls.
 */
#include "python/VersionCheck.h"

#include <cctype>

namespace pyoldb {

bool versionMatches(const std::string& compiled, const std::string& running)
{
    // compare stops at the end of running, so a shorter text such as "3.1" or "" is unequal rather
    // than an error.
    if (running.compare(0, compiled.size(), compiled) != 0)
        return false;
    // For "3.11" the character at index 4 decides. The cast is needed because isdigit is undefined
    // for negative char values.
    return running.size() == compiled.size() ||
           !std::isdigit(static_cast<unsigned char>(running[compiled.size()]));
}

std::string versionMismatchMessage(const std::string& compiled, const std::string& running)
{
    return "Python version mismatch: module was compiled for Python " + compiled +
           ", but the interpreter version is incompatible: " + running + ".";
}

}  // namespace pyoldb
