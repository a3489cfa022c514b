/*
 * Prices each block at its best allowed destination, then lets UltimatePit solve a
 * single-destination copy of the problem under a falling charge per tonne. The first pit that
 * holds a block becomes its rank. Ranks are then mapped to shells by the tonnage that lies in
 * earlier pits, and blocks outside the last pit stay unscheduled.
 */
#include "optcore/bridge/Pushbacks.h"

#include "optcore/UltimatePit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace optcore::bridge {

Schedule Pushbacks::build(const Problem& problem, int pushbacks, RunControl& control)
{
    const BlockIndex n = problem.blockCount;
    const int D = problem.destinationCount;
    const int range = problem.rangeOfPeriod.empty() ? 0 : problem.rangeOfPeriod[0];
    const auto& values = problem.valueRanges[range];
    std::vector<double> best(n, 0.0);
    std::vector<DestinationIndex> bestDest(n, 0);
    double lambdaMax = 0.0;
    for (BlockIndex b = 0; b < n; ++b) {
        int chosen = -1;
        for (int d = 0; d < D; ++d)
            if (problem.destinationAllowed(b, d) && (chosen < 0 || values[size_t(b) * D + d] > values[size_t(b) * D + chosen]))
                chosen = d;
        if (chosen < 0) throw std::invalid_argument("block " + std::to_string(b) + " has no allowed destination");
        best[b] = values[size_t(b) * D + chosen];
        bestDest[b] = DestinationIndex(chosen);
        if (problem.tonnage[b] > 0) lambdaMax = std::max(lambdaMax, best[b] / problem.tonnage[b]);
    }

    // Pits for falling lambda; the last has no penalty (the ultimate pit).
    const int pits = std::max(2 * pushbacks, 12);
    Problem pit;
    pit.blockCount = n;
    pit.destinationCount = 1;
    pit.precedence = problem.precedence;
    pit.valueRanges.resize(1);
    std::vector<int> rank(n, pits);
    for (int k = 0; k < pits; ++k) {
        control.checkCancel();
        // The charge starts at lambdaMax and falls geometrically to 2% of it at the last pit but
        // one. With 12 pits, k = 0 gives lambdaMax, k = 10 gives 0.02 lambdaMax and k = 11 gives
        // 0.
        const double lambda = k + 1 == pits ? 0.0 : lambdaMax * std::pow(0.02, double(k) / (pits - 2));
        auto& w = pit.valueRanges[0];
        w.resize(n);
        for (BlockIndex b = 0; b < n; ++b) w[b] = best[b] - lambda * problem.tonnage[b];
        PitResult r = UltimatePit::solve(pit, control);
        if (r.status != RunStatus::Ok) throw std::runtime_error("a nested pit failed: " + r.message);
        // A rank equal to pits means that no pit has held the block so far, so the earliest pit
        // wins.
        for (BlockIndex b = 0; b < n; ++b)
            if (r.pit[b] && rank[b] == pits) rank[b] = k;
        control.progress(double(k + 1) / pits);
    }

    // Shells of about equal tonnage; a pit is never split, so nesting keeps precedence.
    std::vector<double> tonnesOfPit(pits, 0.0);
    double total = 0.0;
    for (BlockIndex b = 0; b < n; ++b)
        if (rank[b] < pits) {
            tonnesOfPit[rank[b]] += problem.tonnage[b];
            total += problem.tonnage[b];
        }
    std::vector<int> shellOfPit(pits, 0);
    double before = 0.0;
    for (int k = 0; k < pits; ++k) {
        // Pits of 30, 30 and 40 tonnes with two pushbacks have 0, 30 and 60 tonnes before them,
        // which gives shells 0, 0 and 1.
        int shell = total > 0 ? int(std::floor(before / total * pushbacks)) : 0;
        // An empty pit after the last tonne would come out as shell number pushbacks, so the upper
        // clamp is needed.
        shellOfPit[k] = std::clamp(shell, k ? shellOfPit[k - 1] : 0, pushbacks - 1);
        before += tonnesOfPit[k];
    }
    Schedule s = Schedule::empty(n);
    for (BlockIndex b = 0; b < n; ++b)
        if (rank[b] < pits) {
            s.period[b] = shellOfPit[rank[b]];
            s.destination[b] = bestDest[b];
        }
    return s;
}

}  // namespace optcore::bridge
