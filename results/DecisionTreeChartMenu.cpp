// The attribute menu of DecisionTreeChartGenerator and the slot its entries call.

#include "results/DecisionTreeChartGenerator.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kFinancial = QStringLiteral("Financial");
const QString kMaterialFlow = QStringLiteral("Material Flow");
const QString kGeometric = QStringLiteral("Geometric");
const QString kOthers = QStringLiteral("Others");

// Ids other than "npv" carry a period after the attribute's name, so they are matched by prefix:
// "miningWidth3" falls under Geometric and "production2d0gore" under Material Flow. An id no test
// knows lands in Others instead of being dropped.
QString groupOf(const QString& id)
{
    if (id == QLatin1String("npv"))
        return kFinancial;
    if (id.startsWith(QLatin1String("production")))
        return kMaterialFlow;
    for (const char* prefix : {"miningWidth", "miningLength", "bottomWidth", "verticalAdvanceRate"})
        if (id.startsWith(QLatin1String(prefix)))
            return kGeometric;
    return kOthers;
}

}  // namespace

QMenu* DecisionTreeChartGenerator::buildAttributeMenu(const QString& currentAttributeId)
{
    // Created without a parent, so the caller has to delete it; the submenus and actions belong to
    // the menu and go with it.
    auto* menu = new QMenu;
    using Entry = std::pair<QString, QString>;  // id, label
    QMap<QString, std::vector<Entry>> groups;
    for (auto it = attributes_.cbegin(); it != attributes_.cend(); ++it) {
        // A parameter with one value across the scenarios has nothing to compare.
        if (it.key() != QLatin1String("npv") && it->distinctValues < 2)
            continue;
        groups[groupOf(it.key())].emplace_back(it.key(), it->label);
    }

    auto addEntries = [&](QMenu* target, std::vector<Entry> entries) {
        // Sorted by the label the user reads; entries with equal labels keep the order in which
        // they were collected.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.second < b.second; });
        for (const Entry& entry : entries) {
            QAction* action = target->addAction(entry.second);
            // The id travels in the action, because labels need not be unique; onAttributeSelected
            // reads it back from there.
            action->setData(QVariant(entry.first));
            action->setCheckable(true);
            action->setChecked(entry.first == currentAttributeId);
            connect(action, &QAction::triggered, this, &DecisionTreeChartGenerator::onAttributeSelected);
        }
    };

    // Taking the group out, not just reading it, leaves the other groups alone in the map for the
    // separator test below.
    const std::vector<Entry> financial = groups.take(kFinancial);
    addEntries(menu, financial);
    const bool othersPresent = std::any_of(groups.cbegin(), groups.cend(), [](const auto& g) { return !g.empty(); });
    if (!financial.empty() && othersPresent)
        menu->addSeparator();
    // This list fixes the order of the submenus. An absent group yields an empty vector and gets
    // no submenu.
    for (const QString& name : {kMaterialFlow, kGeometric, kOthers}) {
        const std::vector<Entry> entries = groups.value(name);
        if (!entries.empty())
            addEntries(menu->addMenu(name), entries);
    }
    return menu;
}

void DecisionTreeChartGenerator::onAttributeSelected()
{
    // Called directly rather than through a signal, sender() is null and nothing is emitted.
    if (auto* action = qobject_cast<QAction*>(sender()))
        emit chartGenerated(action->data().toString());
}
