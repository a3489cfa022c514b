#pragma once
// Charts across the scenarios of a decision tree: the cumulative NPV of every scenario
// over the years, or the NPV of the scenarios against one parameter that differs
// between them, and the menu of those parameters.

#include "common/ColorGradient.h"
#include "data/ProjectData.h"
#include "results/ChartAttribute.h"
#include "results/DecisionTreeChartData.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class QMenu;

/// Reads the open project afresh on every request and keeps no chart; only the
/// attributes of the last collection stay (titles and menu entries come from them,
/// whatever tree is asked for later). A failed read of the project database costs only
/// the value it was for: the value is left out of the collection, a parameter that
/// cannot be read gives its scenario a NaN x, an NPV that cannot be had minus
/// infinity. Nothing throws. GUI thread only.
class DecisionTreeChartGenerator : public QObject {
    Q_OBJECT
public:
    DecisionTreeChartGenerator(QObject* parent, SharedProject project);

    // ---- scenarios and attributes
    /// The tree's scenarios that have a result, in the tree's order; empty for a tree
    /// the project does not hold.
    QList<oldb::Id> scenarioIdsOfTree(oldb::Id treeId);
    /// NPV of the scenario's result in millions; minus infinity when none can be had.
    /// Opens (and registers in the project) the scenario's state on first use.
    double scenarioNpv(oldb::Id treeId, oldb::Id scenarioId);
    /// Replaces `attributes` by the parameters of the tree's scenarios with a result.
    void computeAttributes(oldb::Id treeId);
    const QMap<QString, ChartAttribute>& attributes() const { return attributes_; }
    /// The group's destination ids ascending, joined with "_" ("3_7_12"; "" for a group
    /// without destinations, and also when the group cannot be read).
    static QString groupMembershipKey(const std::shared_ptr<oldb::IScenario>& scenario, oldb::Id groupId);
    /// The first group, in the scenario's group order, with that membership key; 0 when
    /// there is none.
    static oldb::Id findGroupByMembership(const std::shared_ptr<oldb::IScenario>& scenario, const QString& key);

    // ---- charts
    /// The chart the tree shows first: the parameter whose distinct values reach the
    /// largest share (at least 80 %) of the charted scenarios, else the cumulative NPV.
    /// Recollects the attributes for the tree.
    DecisionTreeChartData autoChart(oldb::Id treeId);
    /// The chart of that attribute id; the cumulative NPV chart for "npv" and any id of
    /// no known kind.
    DecisionTreeChartData chartForAttribute(const QString& attributeId, oldb::Id treeId);
    /// One series per scenario over a common grid of years, lowest NPV blue, highest red.
    DecisionTreeChartData cumulativeNpvChart(oldb::Id treeId);
    /// NPV (y) against one parameter (x), one point per scenario ordered by x, then NPV,
    /// then scenario id; a scenario without the value has a NaN x and comes last.
    /// The empty record for an id that does not fit the builder.
    DecisionTreeChartData miningWidthChart(const QString& attributeId, oldb::Id treeId);
    DecisionTreeChartData miningLengthChart(const QString& attributeId, oldb::Id treeId);
    DecisionTreeChartData bottomWidthChart(const QString& attributeId, oldb::Id treeId);
    DecisionTreeChartData verticalAdvanceChart(const QString& attributeId, oldb::Id treeId);
    /// x in millions of tonnes per period; tick labels show the full capacity.
    DecisionTreeChartData productionChart(const QString& attributeId, oldb::Id treeId);

    /// Moves infinite x values a quarter of the finite range beyond it (2 when the range
    /// is empty), labelled "+infinity" / "-infinity". Unchanged when the vectors are
    /// empty or differ in length.
    static void placeInfiniteValues(QVector<double>& xValues, QVector<QString>& labels);

    /// A new menu without parent of the collected attributes that take more than one
    /// value ("Cumulative NPV" always), grouped "Financial", "Material Flow",
    /// "Geometric", "Others"; the current id is checked. The caller shows and deletes it.
    QMenu* buildAttributeMenu(const QString& currentAttributeId);

public slots:
    /// Emits `chartGenerated` with the id of the triggering menu action.
    void onAttributeSelected();

signals:
    void chartGenerated(QString attributeId);

private:
    struct ParameterKind;
    DecisionTreeChartData parameterChart(const ParameterKind& kind, const QString& attributeId, oldb::Id treeId);
    /// The open project's database object; null while no project is open.
    std::shared_ptr<oldb::IProject> database() const;

    ColorGradient palette_;
    SharedProject project_;
    QMap<QString, ChartAttribute> attributes_;
};
