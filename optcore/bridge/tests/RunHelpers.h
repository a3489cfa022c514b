/*
 * Gives the tests one call that makes an engine handle for a scenario, runs it and copies the
 * outcome into a plain struct that outlives the handle. The error text comes from a call that
 * takes no handle, so it can also explain a handle that was not created.
 */
#pragma once
// Runs the engine's calls the way the optimisation worker does and gathers the outcome.

#include "optcore/Kavrik.h"

#include "oldb/oldb.h"

#include <string>
#include <vector>

namespace optcore::bridge::testing {

inline std::string engineError()
{
    // The first call only asks for the size, which counts the closing zero: a text of 5 characters
    // gives 6, and the last byte is cut off after the copy.
    uint64_t size = getKavrikErrorMessage(nullptr, 0);
    if (size == 0) return {};
    std::string text(size, '\0');
    getKavrikErrorMessage(text.data(), size);
    text.resize(size - 1);
    return text;
}

struct RunOutcome {
    bool created = false;
    // Stays 1 when no handle was created, so a check for 0 fails then too.
    int code = 1;
    std::string error;
    std::vector<std::string> warnings;
    uint64_t periods = 0;
};

inline RunOutcome runEngine(oldb::P project, const oldb::ScenarioKey& key, int mode = KavrikMode::PlainRun,
                            oldb::ProgressCallbacks* callbacks = nullptr)
{
    RunOutcome out;
    Kavrik* k = createKavrikH5(project, key.treeId, key.scenarioId, callbacks, mode);
    if (!k) {
        out.error = engineError();
        return out;
    }
    out.created = true;
    out.code = runMineOptimization(k, callbacks);
    out.error = engineError();
    // Periods and warnings are read through the handle, so they are copied before it is destroyed.
    out.periods = getKavrikNPeriods(k);
    for (uint64_t i = 0; i < getKavrikNWarnings(k); ++i) {
        uint64_t size = getKavrikWarning(k, i, nullptr, 0);
        std::string text(size, '\0');
        getKavrikWarning(k, i, text.data(), size);
        text.resize(size ? size - 1 : 0);
        out.warnings.push_back(text);
    }
    destroyKavrik(k);
    return out;
}

// The scenario of that name in any tree, or {0, 0}.
inline oldb::ScenarioKey scenarioNamed(const oldb::P& project, const std::string& name)
{
    for (oldb::Id t : project->getTreeIds())
        for (oldb::Id s : project->getTree(t)->getScenarioIds())
            if (project->getTree(t)->getScenario(s)->getSettings().name == name) return {t, s};
    return {0, 0};
}

inline bool anyContains(const std::vector<std::string>& texts, const std::string& part)
{
    for (auto& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace optcore::bridge::testing
