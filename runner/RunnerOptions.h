#pragma once
// Command line of the console runner.

#include <cstdint>
#include <string>
#include <vector>

namespace runner {

/// The options as read, before any is acted on.
struct RunnerOptions {
    std::string projectPath;
    uint64_t scenarioId = 0;  ///< as typed; 0 until -s is met
    uint64_t treeId = 0;      ///< as typed; 0 until -t is met
    bool list = false;
    bool debug = false;
    bool upgrade = false;
};

/// One step of reading the command line: options take effect in the order met
/// (-h checks its path at once, -v ends at once), so the reader hands them out one by one.
struct OptionEvent {
    enum Kind { ProjectPath, Version, Usage, End } kind = End;
    std::string path;  ///< for ProjectPath
};

/// Reads option words: "-" or "/" starts an option word whose letters are options; an
/// option with an argument takes the rest of its word, else the whole next word.
/// Reading stops at the first non-option word, at "-" or "--", and at the end.
class OptionReader {
public:
    explicit OptionReader(std::vector<std::string> words);
    /// The next event that needs acting on; plain options are stored in options().
    OptionEvent next();
    const RunnerOptions& options() const { return options_; }

private:
    std::vector<std::string> words_;
    size_t word_ = 0;
    size_t letter_ = 0;  ///< position in the current option word; 0 = between words
    RunnerOptions options_;
};

/// Leading decimal digits of a text as a 64-bit number; no digits read as 0, and a
/// number too large for 64 bits reads as the largest value (an invalid id either way).
uint64_t readId(const std::string& text);
/// True when a typed id fits the database's 32-bit ids and names something.
bool isUsableId(uint64_t id);

}  // namespace runner
