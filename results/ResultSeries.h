#pragma once
// The chartable quantities of one scenario's stored result: production, stock, grade,
// metal, average and sum per destination and group, the NPV and the cumulative NPV, each
// as one chart record under a unique key, with the tree group it is listed in.

#include "data/ScenarioData.h"
#include "results/DecisionTreeChartData.h"

#include <QMap>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

class ModelFileWrapper;

/// Built once from a result and never refreshed. A quantity that cannot be read whole
/// (an indicator that is absent, holds text, or has not one value per period) is left
/// out with a debug line: without simulations its series, with simulations only that
/// statistic row (the series goes when no row is left). Integer columns are read as
/// doubles. Nothing throws. GUI thread only (it reads through the scenario's wrappers).
class ResultSeries {
public:
    /// The seven groups of the series tree, in the tree's order.
    enum Group { ProductionGroup, StockGroup, GradeGroup, MetalGroup, AverageGroup, SumGroup, NpvGroup, GroupCount };
    /// "Production", "Stock", "Grade", "Metal", "Average", "Sum", "NPV".
    static QString groupText(int group);

    /// One series as the tree lists it.
    struct Item {
        QString key;
        QString label;
        int group = ProductionGroup;
    };

    /// Builds every series of the result; nothing when the result is null.
    ResultSeries(SharedScenario scenario, std::shared_ptr<oldb::IResult> result);

    /// Every series by key (Qt's string order).
    const QMap<QString, DecisionTreeChartData>& series() const { return series_; }
    /// The series in the order they were built, which is the tree's order within a group;
    /// a key built twice keeps its first place.
    const QVector<Item>& items() const { return items_; }

    /// "%1 %2 %3" of the upper-case kind, the variable and the place, simplified; above
    /// 99 characters its first 49, "~" and its last 49.
    static QString composeLabel(const QString& kind, const QString& variableName, const QString& place);

private:
    struct Variable {
        oldb::Id id = 0;
        QString name;
        oldb::VariableUnit unit = oldb::VariableUnit::UNDEFINED;
    };

    void buildProduction();
    void buildStock();
    void buildGrade();
    void buildMetal();
    void buildAverage();
    void buildSum();
    void buildNpv();
    void buildCumulativeNpv();

    /// One series of the families read by key (all but stock and cumulative NPV); false
    /// when nothing of it could be read.
    bool buildSeries(DecisionTreeChartData& series, const QString& label, const QString& kind,
                     const oldb::ResultIndicatorKey& key, const QString& yTitle, bool simulations);
    QString seriesLabel(const QString& kind, oldb::Id destinationId, oldb::Id groupId,
                        const QString& variableName) const;
    /// The column's values divided by the divisor; none when the column is absent, holds
    /// anything but numbers or has not one value per period.
    std::optional<QVector<double>> readIndicatorValues(const oldb::ResultIndicatorKey& key, double divisor) const;
    bool hasSimulations();
    /// The series' frame: title, period labels and axis titles, no rows.
    DecisionTreeChartData frame(const QString& key, const QString& title, const QString& yTitle) const;
    void store(const QString& key, const DecisionTreeChartData& series, int group);
    /// The scenario's first model when the scenario holds it; null otherwise.
    QSharedPointer<ModelFileWrapper> attachedModel();
    /// The scenario's variables of that type on its first model, with names and units.
    QVector<Variable> variablesOfType(oldb::VariableType type);
    bool isProcess(oldb::Id destinationId) const;
    void buildPerVariable(const QString& kind, oldb::ResultIndicatorType indicator, oldb::VariableType type,
                          bool groups, bool processesOnly, int group);

    SharedScenario scenario_;
    std::shared_ptr<oldb::IResult> result_;
    uint64_t periods_ = 0;
    std::optional<bool> simulations_;
    oldb::Id modelId_ = 0;
    QMap<QString, DecisionTreeChartData> series_;
    QVector<Item> items_;
};
