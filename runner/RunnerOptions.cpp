/*
 * Walks the command line letter by letter, resuming where the last call stopped by means of a word
 * index and a letter index. Plain options are only stored; a path, a version request, a mistake or
 * the end goes back to the caller. Ids are read as 64-bit numbers, which isUsableId() checks
 * separately.
 */
#include "runner/RunnerOptions.h"

#include <limits>

namespace runner {

namespace {
bool takesArgument(char c)
{
    return c == 'h' || c == 's' || c == 't' || c == 'l';
}
}  // namespace

OptionReader::OptionReader(std::vector<std::string> words) : words_(std::move(words)) {}

OptionEvent OptionReader::next()
{
    for (;;) {
        if (letter_ == 0) {
            if (word_ >= words_.size())
                return {OptionEvent::End, {}};
            const std::string& w = words_[word_];
            if (w.empty() || (w[0] != '-' && w[0] != '/') || w == "-" || w == "--")
                return {OptionEvent::End, {}};
            letter_ = 1;
        }
        const std::string& w = words_[word_];
        if (letter_ >= w.size()) {
            ++word_;
            letter_ = 0;
            continue;
        }
        const char c = w[letter_++];
        if (!takesArgument(c)) {
            switch (c) {
            case 'v':
                return {OptionEvent::Version, {}};
            case 'd':
                options_.debug = true;
                continue;
            case 'u':
                options_.upgrade = true;
                continue;
            default:
                return {OptionEvent::Usage, {}};
            }
        }
        std::string argument;
        // "-ha.h5" and "-h a.h5" read alike. The next word is taken even if it starts with a dash,
        // so "-l -l" is a single -l.
        if (letter_ < w.size()) {
            argument = w.substr(letter_);
        } else if (word_ + 1 < words_.size()) {
            argument = words_[++word_];
        } else {
            return {OptionEvent::Usage, {}};
        }
        ++word_;
        letter_ = 0;
        switch (c) {
        case 'h':
            options_.projectPath = argument;
            return {OptionEvent::ProjectPath, argument};
        case 's':
            options_.scenarioId = readId(argument);
            break;
        case 't':
            options_.treeId = readId(argument);
            break;
        case 'l':
            options_.list = true;
            break;
        }
    }
}

uint64_t readId(const std::string& text)
{
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow wraps: 1844674407370955161 can still
        // take a 5, giving exactly the maximum, but not a 6.
        if (value > (max - digit) / 10)
            return max;
        value = value * 10 + digit;
    }
    return value;
}

bool isUsableId(uint64_t id)
{
    // Compared at full width: 4294967297 cut to 32 bits would pass for id 1.
    return id != 0 && id < 4294967295ull;
}

}  // namespace runner
