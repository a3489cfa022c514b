#pragma once
// One scenario parameter that the chart generator compares across a tree's scenarios.

#include <QString>

struct ChartAttribute {
    /// "npv", "miningWidth1", "production3d0g4_7", ...: also its key in the generator's map.
    QString attributeId;
    /// Menu text and chart title, e.g. "Mining Width - Period 1".
    QString label;
    /// Distinct value texts (six significant digits) across the collected scenarios.
    int distinctValues = 0;
};
