#include "data/PeriodRows.h"

#include "data/ConstraintsRanges.h"
#include "data/ScenarioWrapper.h"

PeriodRows PeriodRows::read(ScenarioWrapper& scenario)
{
    PeriodRows rows;
    rows.starts_ = scenario.getPeriodFroms();
    if (rows.starts_.empty()) {
        // An empty list is also what a failed read gives: tell them apart by whether
        // the scenario can be reached at all.
        try {
            scenario.getScenario();
            rows.placeholder_ = true;
        } catch (...) {
        }
    }
    return rows;
}

bool PeriodRows::readForWriting(const QSharedPointer<ScenarioWrapper>& scenario, ConstraintsRanges* ranges, int row,
                                PeriodRows* rows)
{
    *rows = read(*scenario);
    if (!rows->contains(row))
        return false;
    if (!rows->isPlaceholder())
        return true;
    // Without the scenario state's ranges back-end (a back-end used on its own) one of
    // our own stores the range the same way.
    const bool stored = ranges ? ranges->ensureFirstRange() : ConstraintsRanges(nullptr, scenario).ensureFirstRange();
    if (!stored)
        return false;
    *rows = read(*scenario);
    return !rows->isPlaceholder() && rows->contains(row);
}
