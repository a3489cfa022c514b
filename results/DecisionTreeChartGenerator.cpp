/*
 * Finds out which parameters the scenarios of a decision tree have and how many distinct values
 * each one takes, and reads the scenarios' NPVs. computeAttributes() keeps the scenarios with a
 * result, settles a name for each set of group destinations, then records constraints and
 * capacities period by period into attributes_. Database reads run inside attempt(), so a failure
 * is logged and becomes a default or a skipped value. Groups are matched across scenarios by their
 * destination ids, not by their own ids.
 */
#include "results/DecisionTreeChartGenerator.h"

#include "data/oldbWrapper.h"
#include "results/ChartReads.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using chartreads::attempt;
using chartreads::fromUtf8;
using oldb::Id;

namespace {

// Stands for "no NPV". Unlike NaN it compares equal to itself, so it can be tested with ==, and it
// orders below every finite value.
constexpr double kNoNpv = -std::numeric_limits<double>::infinity();

/// The membership key, or none when the group cannot be read (unlike the empty key
/// of a group without destinations).
std::optional<QString> membershipKey(oldb::IScenario& scenario, Id groupId)
{
    std::optional<std::vector<Id>> ids =
        attempt("get group destinations", [&] { return scenario.getGroupDestinationIds(groupId); });
    if (!ids)
        return std::nullopt;
    // Sorting by number makes the key independent of the order in which the ids arrive: 12, 3, 7
    // gives "3_7_12".
    std::sort(ids->begin(), ids->end());
    QStringList parts;
    for (Id id : *ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char('_'));
}

/// Value texts per attribute id; a value counts once per distinct text at six
/// significant digits.
class AttributeCollector {
public:
    // Keeps a reference to the map, which must outlive the collector. The map should start empty,
    // because the counts come from texts_ alone.
    explicit AttributeCollector(QMap<QString, ChartAttribute>& attributes) : attributes_(attributes) {}

    void record(const QString& id, const QString& label, const QString& text)
    {
        // The first record under an id fixes its label; later ones only add to the set of texts,
        // whose size becomes the count.
        auto known = texts_.find(id);
        if (known == texts_.end()) {
            texts_.insert(id, QSet<QString>{text});
            attributes_.insert(id, ChartAttribute{id, label, 1});
            return;
        }
        known->insert(text);
        attributes_[id].distinctValues = known->size();
    }

    void record(const QString& id, const QString& label, double value)
    {
        // 1234567 and 1234568 both become "1.23457e+06" and so count as one value.
        record(id, label, QString::number(value, 'g', 6));
    }

private:
    QMap<QString, ChartAttribute>& attributes_;
    QHash<QString, QSet<QString>> texts_;
};

}  // namespace

DecisionTreeChartGenerator::DecisionTreeChartGenerator(QObject* parent, SharedProject project)
    : QObject(parent), project_(std::move(project))
{
    palette_.addColor(QColor(0, 0, 255));
    palette_.addColor(QColor(0, 255, 255));
    palette_.addColor(QColor(0, 255, 0));
    palette_.addColor(QColor(255, 255, 0));
    palette_.addColor(QColor(255, 0, 0));
}

std::shared_ptr<oldb::IProject> DecisionTreeChartGenerator::database() const
{
    if (!project_)
        return nullptr;
    QSharedPointer<oldbWrapper> wrapper = project_->getDatabase();
    return wrapper ? wrapper->project : nullptr;
}

QList<Id> DecisionTreeChartGenerator::scenarioIdsOfTree(Id treeId)
{
    QList<Id> kept;
    std::shared_ptr<oldb::IProject> db = database();
    // An unknown tree id ends here in an empty list, before getTree() is called; a check that
    // fails counts as no tree.
    if (!db || !attempt("get tree", [&] { return db->hasTree(treeId); }).value_or(false))
        return kept;
    std::shared_ptr<oldb::ITree> tree = attempt("get tree", [&] { return db->getTree(treeId); }).value_or(nullptr);
    if (!tree)
        return kept;
    const std::vector<Id> ids = attempt("get scenarios", [&] { return tree->getScenarioIds({}); }).value_or(std::vector<Id>{});
    // A scenario whose info cannot be read counts as having no result and is left out, while the
    // others are kept.
    for (Id id : ids)
        if (attempt("get scenario", [&] { return tree->getScenario(id)->getInfo().hasResult; }).value_or(false))
            kept << id;
    return kept;
}

double DecisionTreeChartGenerator::scenarioNpv(Id treeId, Id scenarioId)
{
    if (!project_)
        return kNoNpv;
    return attempt("get scenario NPV",
                   [&] {
                       SharedScenario scenario = project_->getScenario(treeId, scenarioId);
                       if (!scenario)
                           return kNoNpv;
                       // The load runs only while the NPV is still the sentinel; a value already
                       // known is returned at once.
                       if (scenario->reportNpv() == kNoNpv)
                           scenario->reportFile();  // loads the result's NPV; the path is not needed
                       return scenario->reportNpv();
                   })
        .value_or(kNoNpv);
}

QString DecisionTreeChartGenerator::groupMembershipKey(const std::shared_ptr<oldb::IScenario>& scenario, Id groupId)
{
    if (!scenario)
        return QString();
    // An unreadable group and one without destinations look the same to the caller here;
    // membershipKey() keeps them apart.
    return membershipKey(*scenario, groupId).value_or(QString());
}

Id DecisionTreeChartGenerator::findGroupByMembership(const std::shared_ptr<oldb::IScenario>& scenario,
                                                     const QString& key)
{
    if (!scenario)
        return 0;
    const std::vector<Id> groups =
        attempt("get groups", [&] { return scenario->getGroupIds(); }).value_or(std::vector<Id>{});
    // An unreadable group has no key, and an empty optional never equals a string, so a search for
    // the empty key matches only a group that truly has no destinations.
    for (Id group : groups)
        if (membershipKey(*scenario, group) == key)
            return group;
    return 0;
}

void DecisionTreeChartGenerator::computeAttributes(Id treeId)
{
    // Cleared before the checks, so a tree without results leaves no attributes of an earlier tree
    // behind.
    attributes_.clear();
    const QList<Id> ids = scenarioIdsOfTree(treeId);
    if (ids.isEmpty())
        return;
    AttributeCollector collector(attributes_);
    // The fixed text keeps this entry's count at 1 whatever the NPVs are. It is recorded ahead of
    // the tree read, so it is there even if that read fails.
    collector.record(QStringLiteral("npv"), QStringLiteral("Cumulative NPV"), QStringLiteral("0.0"));

    std::shared_ptr<oldb::IProject> db = database();
    std::shared_ptr<oldb::ITree> tree =
        db ? attempt("get tree", [&] { return db->getTree(treeId); }).value_or(nullptr) : nullptr;
    // A tree that is not null implies that project_ and db are set, which the code below relies on
    // when it dereferences them.
    if (!tree)
        return;
    const Id model = Id(project_->currentModelId());
    std::vector<std::shared_ptr<oldb::IScenario>> scenarios;
    // A scenario that cannot be opened becomes a null entry, which both loops below skip.
    for (Id id : ids)
        scenarios.push_back(attempt("get scenario", [&] { return tree->getScenario(id); }).value_or(nullptr));

    // The first scenario in tree order that has a group with given destinations names it.
    QHash<QString, QString> groupNames;
    // This pass ends before any capacity is recorded, so the same destinations carry one label
    // even where scenarios name the group differently. It also takes names from scenarios without
    // the current model.
    for (const auto& scenario : scenarios) {
        if (!scenario)
            continue;
        const std::vector<Id> groups =
            attempt("get groups", [&] { return scenario->getGroupIds(); }).value_or(std::vector<Id>{});
        for (Id group : groups) {
            const std::optional<QString> key = membershipKey(*scenario, group);
            if (!key || groupNames.contains(*key))
                continue;
            // If the name cannot be read the key stays free, and a later group with the same
            // destinations can still supply it.
            if (auto name = attempt("get group settings", [&] { return scenario->getGroupSettings(group).name; }))
                groupNames.insert(*key, fromUtf8(*name));
        }
    }

    // Holds only names that were read; a destination that failed is tried again, and logged again,
    // at its next use.
    QHash<Id, QString> destinationNames;
    auto destinationName = [&](Id id) -> std::optional<QString> {
        auto known = destinationNames.constFind(id);
        if (known != destinationNames.constEnd())
            return *known;
        // Throwing for a null destination sends it down the same logged path as a failed read.
        std::optional<std::string> name = attempt("get destination", [&] {
            std::shared_ptr<oldb::IDestination> destination = db->getDestination(id);
            if (!destination)
                throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "no destination " + std::to_string(id));
            return destination->getInfo().name;
        });
        if (!name)
            return std::nullopt;
        return *destinationNames.insert(id, fromUtf8(*name));
    };

    // Scenarios without the current model add no values, because the constraint settings below are
    // looked up by period and model.
    for (const auto& scenario : scenarios) {
        if (!scenario || !attempt("get scenario model", [&] { return scenario->hasModel(model); }).value_or(false))
            continue;
        const std::vector<oldb::Period> periodFroms =
            attempt("get period ranges", [&] { return scenario->getPeriodFroms(); }).value_or(std::vector<oldb::Period>{});
        const std::vector<Id> destinations =
            attempt("get destinations", [&] { return scenario->getDestinationIds(); }).value_or(std::vector<Id>{});
        // Keys do not depend on the period, so they are read once per scenario and reused for each
        // period.
        std::vector<std::pair<Id, std::optional<QString>>> groups;
        for (Id group : attempt("get groups", [&] { return scenario->getGroupIds(); }).value_or(std::vector<Id>{}))
            groups.emplace_back(group, membershipKey(*scenario, group));

        for (oldb::Period from : periodFroms) {
            // The period's start is part of every id, which makes each period a parameter of its
            // own: start 3 gives "miningWidth3".
            const QString period = QString::number(from);
            // The four values come from one read, so a failure drops all four for this period; the
            // capacities below are still collected.
            if (auto geometry = attempt("get geometric constraints", [&] {
                    return scenario->getOperationalConstraintSettings(oldb::PeriodOperationalKey{from, model});
                })) {
                collector.record(QStringLiteral("miningWidth") + period, QStringLiteral("Mining Width - Period ") + period,
                                 geometry->miningWidth);
                collector.record(QStringLiteral("miningLength") + period,
                                 QStringLiteral("Mining Length - Period ") + period, geometry->miningLength);
                collector.record(QStringLiteral("bottomWidth") + period, QStringLiteral("Bottom Width - Period ") + period,
                                 geometry->bottomWidth);
                collector.record(QStringLiteral("verticalAdvanceRate") + period,
                                 QStringLiteral("Vertical Advance - Period ") + period, geometry->verticalAdvance);
            }
            for (Id destination : destinations) {
                const std::optional<QString> name = destinationName(destination);
                if (!name)
                    continue;
                const std::optional<double> capacity = attempt("get production", [&] {
                    return scenario->getProduction(oldb::PeriodRouteKey{from, oldb::RouteType::DESTINATION, destination});
                });
                if (!capacity)
                    continue;
                // Start 2 and destination 5 give "production2d5g0". The group form further down
                // has 0 after the d and the membership key after the g, as in "production2d0g3_7".
                collector.record(
                    QStringLiteral("production%1d%2g%3").arg(period, QString::number(destination), QStringLiteral("0")),
                    QStringLiteral("Production - Period %1, %2").arg(period, *name), *capacity);
            }
            for (const auto& [group, key] : groups) {
                // A key that no scenario could name would give a label without a name.
                if (!key || !groupNames.contains(*key))
                    continue;
                // The init capture is needed because a C++17 lambda cannot capture a structured
                // binding by its name alone.
                const std::optional<double> capacity = attempt("get production", [&, group = group] {
                    return scenario->getProduction(oldb::PeriodRouteKey{from, oldb::RouteType::GROUP, group});
                });
                if (!capacity)
                    continue;
                // The arg() overload with several strings substitutes in one pass, so a "%1"
                // inside a group's name is not taken for a placeholder.
                collector.record(QStringLiteral("production%1d0g%2").arg(period, *key),
                                 QStringLiteral("Production - Period %1, %2").arg(period, groupNames.value(*key)),
                                 *capacity);
            }
        }
    }
}
