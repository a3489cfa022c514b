/*
 * Turns the indicator columns of a scenario's result into chart series, stored by key and listed
 * as items under display groups. The constructor does all the work: it reads the number of
 * periods, then runs the builders one after the other, and their order is the order of the items.
 * The builders read through readIndicatorValues, which gives nothing for a column that is absent,
 * of the wrong length or not numeric, so a gap in the result costs a row or a series and not the
 * whole set. Builders that work per variable also depend on modelId_, which attachedModel sets on
 * the way.
 */
#include "results/ResultSeries.h"

#include "data/FailureText.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"

#include <QColor>
#include <QDebug>

#include <variant>

using oldb::Id;
using oldb::ResultIndicatorKey;
using oldb::ResultIndicatorType;
using oldb::ResultType;
using oldb::RouteType;

namespace {

const QString kPeriod = QStringLiteral("Period");
const QString kTonnage = QStringLiteral("Tonnage (Mt)");
const QString kStockTonnage = QStringLiteral("Tonnage (MT)");
const QString kNpvTitle = QStringLiteral("NPV (M$)");
// The two lengths belong together: 49 characters, a "~" and 49 more make exactly 99.
constexpr int kMaxLabel = 99;
constexpr int kLabelHalf = 49;

// Names an indicator in the log texts. The order is indicator type, result type, route type, route
// id, model id, variable id.
QString keyText(const ResultIndicatorKey& key)
{
    return QStringLiteral("{%1, %2, %3, %4, %5, %6}")
        .arg(int(key.indicatorType))
        .arg(int(key.resultType))
        .arg(int(key.routeType))
        .arg(key.routeId)
        .arg(key.modelId)
        .arg(key.variableId);
}

// Appends to four lists that must stay equally long, because the chart looks up name, bar flag and
// colour by row index. A kind of 1 draws bars; 0 draws a line or single markers.
void addRow(DecisionTreeChartData& series, const QString& name, QVector<double> values, int kind, const QColor& color)
{
    series.series << std::move(values);
    series.pointLabels << QVector<QString>{name};
    series.barSeries << kind;
    series.colors << color;
}

}  // namespace

// The texts are indexed by the group number, so their order must follow the group enumeration. A
// number outside it gives an empty string.
QString ResultSeries::groupText(int group)
{
    static const QString texts[GroupCount] = {QStringLiteral("Production"), QStringLiteral("Stock"),
                                              QStringLiteral("Grade"),      QStringLiteral("Metal"),
                                              QStringLiteral("Average"),    QStringLiteral("Sum"),
                                              QStringLiteral("NPV")};
    return group >= 0 && group < GroupCount ? texts[group] : QString();
}

QString ResultSeries::composeLabel(const QString& kind, const QString& variableName, const QString& place)
{
    // simplified() closes the gap an empty part leaves: "grade", "" and "Mill" give "GRADE Mill"
    // with one space.
    const QString text = QStringLiteral("%1 %2 %3").arg(kind.toUpper(), variableName, place).simplified();
    if (text.size() <= kMaxLabel)
        return text;
    // A text of 120 characters keeps its first 49 and last 49, so both the kind at the front and
    // the place at the end stay readable; the 22 in between are dropped.
    return text.left(kLabelHalf) + QLatin1Char('~') + text.right(kLabelHalf);
}

ResultSeries::ResultSeries(SharedScenario scenario, std::shared_ptr<oldb::IResult> result)
    : scenario_(std::move(scenario)), result_(std::move(result))
{
    // Without a result or a scenario the object stays empty, and the builders below may use both
    // pointers unchecked.
    if (!result_ || !scenario_)
        return;
    try {
        // Must come before the builders, which compare each column's length with it and create one
        // label per period. If it cannot be read, no series is built.
        periods_ = result_->getInfo().nPeriods;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error reading the result's periods: ") + failure::currentText();
        return;
    }
    buildProduction();
    buildStock();
    buildGrade();
    buildMetal();
    buildAverage();
    buildSum();
    buildNpv();
    buildCumulativeNpv();
}

// ---------------------------------------------------------------- reading

std::optional<QVector<double>> ResultSeries::readIndicatorValues(const ResultIndicatorKey& key, double divisor) const
{
    // All or nothing: either one number per period, already divided, or nullopt with the reason in
    // the debug output. Exceptions from the result end here, so the builders need no handling of
    // their own.
    try {
        std::shared_ptr<oldb::IColumn> column = result_->readIndicator(key);
        if (!column) {
            qDebug().noquote() << QStringLiteral("Indicator %1 is absent").arg(keyText(key));
            return std::nullopt;
        }
        const uint64_t size = column->getInfo().size;
        // The values carry no period of their own, only their position, so a column of another
        // length could not be matched to the labels.
        if (size != periods_) {
            qDebug().noquote()
                << QStringLiteral("Indicator %1 holds %2 values for %3 periods").arg(keyText(key)).arg(size).arg(periods_);
            return std::nullopt;
        }
        QVector<double> values;
        values.reserve(int(size));
        for (uint64_t i = 0; i < size; ++i) {
            const oldb::Data value = column->getData(i);
            if (const auto* d = std::get_if<double>(&value)) {
                values << *d / divisor;
            } else if (const auto* n = std::get_if<int32_t>(&value)) {
                // Converted before the division, which is then done in floating point: 1500 over
                // 1000 gives 1.5.
                values << double(*n) / divisor;
            } else {
                qDebug().noquote() << QStringLiteral("Indicator %1 holds no numbers").arg(keyText(key));
                // One value of another type discards the whole column, since leaving it out would
                // shift the later values to wrong periods.
                return std::nullopt;
            }
        }
        return values;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error reading indicator %1: ").arg(keyText(key)) + failure::currentText();
        return std::nullopt;
    }
}

// Tells whether the model's variables hold several columns, which decides between one row and the
// five statistic rows in buildSeries. One such variable is enough. The answer is kept, so the many
// calls from the builders scan the variables once.
bool ResultSeries::hasSimulations()
{
    if (simulations_)
        return *simulations_;
    // Stored before the search, so that a missing model is remembered as "no" too.
    simulations_ = false;
    QSharedPointer<ModelFileWrapper> model = attachedModel();
    if (!model)
        return false;
    for (Id id : scenario_->getScenarioWrapper()->getVariableIds(model->getModelId())) {
        // The scenario's list can name a variable the model does not hold; asking first skips it.
        if (!model->hasVariable(id))
            continue;
        std::shared_ptr<oldb::IVariable> variable = model->getVariable(id);
        try {
            if (variable && variable->getInfo().nColumns > 1) {
                simulations_ = true;
                break;
            }
        } catch (...) {
            // An unreadable variable is logged and the search goes on with the next.
            qDebug().noquote() << QStringLiteral("Error reading variable %1: ").arg(id) + failure::currentText();
        }
    }
    return *simulations_;
}

// Gives the scenario's first model, or null if the scenario has no settings for it. As a side
// effect it records modelId_, which the indicator keys of the per-variable series need.
QSharedPointer<ModelFileWrapper> ResultSeries::attachedModel()
{
    QSharedPointer<ModelFileWrapper> model = scenario_->getModel(0);
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    if (!model || !wrapper || !wrapper->hasModel(model->getModelId()))
        return nullptr;
    modelId_ = model->getModelId();
    return model;
}

// Lists the variables of one type with id, name and unit. Without an attached model the list is
// empty, and a variable that is null or cannot be read is left out.
QVector<ResultSeries::Variable> ResultSeries::variablesOfType(oldb::VariableType type)
{
    QVector<Variable> out;
    QSharedPointer<ModelFileWrapper> model = attachedModel();
    if (!model)
        return out;
    // modelId_ is current here because attachedModel has just set it.
    for (Id id : scenario_->getScenarioWrapper()->getVariableIdsByType(modelId_, type)) {
        std::shared_ptr<oldb::IVariable> variable = model->getVariable(id);
        if (!variable)
            continue;
        try {
            const oldb::VariableInfo info = variable->getInfo();
            out << Variable{id, QString::fromStdString(info.name), info.unit};
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error reading variable %1: ").arg(id) + failure::currentText();
        }
    }
    return out;
}

// A destination that is missing or cannot be read counts as no process, so the stock and metal
// series skip it.
bool ResultSeries::isProcess(Id destinationId) const
{
    std::shared_ptr<oldb::IDestination> destination = scenario_->getScenarioWrapper()->getDestination(destinationId);
    if (!destination)
        return false;
    try {
        return destination->getInfo().type == oldb::DestinationType::PROCESS;
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Error reading destination %1: ").arg(destinationId) + failure::currentText();
        return false;
    }
}

// ---------------------------------------------------------------- series

QString ResultSeries::seriesLabel(const QString& kind, Id destinationId, Id groupId, const QString& variableName) const
{
    // An id of 0 stands for "not given", and the destination goes before the group. With neither,
    // the place stays empty and composeLabel drops the gap.
    QString place;
    if (destinationId != 0)
        place = scenario_->getDestinationName(destinationId);
    else if (groupId != 0)
        place = scenario_->getGroupName(groupId);
    return composeLabel(kind, variableName, place);
}

// Creates a series with titles and period labels but no rows. The labels count from 1, so three
// periods read "1", "2", "3".
DecisionTreeChartData ResultSeries::frame(const QString& key, const QString& title, const QString& yTitle) const
{
    DecisionTreeChartData series;
    series.key = key;
    series.title = title;
    series.xTitle = kPeriod;
    series.yTitle = yTitle;
    for (uint64_t p = 1; p <= periods_; ++p)
        series.labels << QString::number(p);
    return series;
}

// Storing a key again replaces its data but adds no second item; the listed item keeps its first
// title, group and position.
void ResultSeries::store(const QString& key, const DecisionTreeChartData& series, int group)
{
    const bool known = series_.contains(key);
    series_.insert(key, series);
    if (!known)
        items_ << Item{key, series.title, group};
}

bool ResultSeries::buildSeries(DecisionTreeChartData& series, const QString& label, const QString& kind,
                               const ResultIndicatorKey& key, const QString& yTitle, bool simulations)
{
    // The caller has set nothing but the key. It is read into the new frame before the assignment
    // replaces the rest of the series.
    series = frame(series.key, label, yTitle);
    const double divisor = ResultSeriesKind::divisor(kind);
    if (!simulations) {
        // Without simulations the key is read as handed in. Its absence fails the series, and the
        // caller then stores nothing.
        std::optional<QVector<double>> values = readIndicatorValues(key, divisor);
        if (!values)
            return false;
        addRow(series, QStringLiteral("Expected"), *values, 0, QColor(Qt::black));
        return true;
    }
    struct Row {
        const char* name;
        ResultType type;
        Qt::GlobalColor color;
    };
    // The order here becomes the order of the rows, and so of the table columns and plots. Colours
    // pair the bounds: red for MIN and MAX, dark grey for P90 and P10, black for the expected
    // value.
    static const Row rows[] = {{"MIN", ResultType::MIN, Qt::red},
                               {"P90", ResultType::P90, Qt::darkGray},
                               {"EXPECTED", ResultType::EXPECTED, Qt::black},
                               {"P10", ResultType::P10, Qt::darkGray},
                               {"MAX", ResultType::MAX, Qt::red}};
    for (const Row& row : rows) {
        ResultIndicatorKey rowKey = key;
        rowKey.resultType = row.type;
        // A missing statistic costs its own row alone: with just EXPECTED and MAX present, the
        // series has two rows. It fails only when all five are missing.
        if (std::optional<QVector<double>> values = readIndicatorValues(rowKey, divisor))
            addRow(series, QString::fromLatin1(row.name), *values, 0, QColor(row.color));
    }
    return !series.series.isEmpty();
}

// Builds one series per destination, then one per group. They need no variable, so the model and
// variable ids in the key are left at their defaults.
void ResultSeries::buildProduction()
{
    const QString& kind = ResultSeriesKind::Production;
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    for (Id dest : wrapper->getDestinationIds()) {
        DecisionTreeChartData series;
        // The prefix keeps destination and group series apart when their ids are equal:
        // "prod_dest_3" and "prod_group_3".
        series.key = QStringLiteral("prod_dest_%1").arg(dest);
        if (buildSeries(series, seriesLabel(kind, dest, 0, QString()), kind,
                        oldb::indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::DESTINATION, dest), kTonnage,
                        hasSimulations()))
            store(series.key, series, ProductionGroup);
    }
    for (Id group : wrapper->getGroupIds()) {
        DecisionTreeChartData series;
        series.key = QStringLiteral("prod_group_%1").arg(group);
        if (buildSeries(series, seriesLabel(kind, 0, group, QString()), kind,
                        oldb::indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::GROUP, group), kTonnage,
                        hasSimulations()))
            store(series.key, series, ProductionGroup);
    }
}

void ResultSeries::buildStock()
{
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    const oldb::EconomicSettings economics = wrapper->getEconomicSettings();
    // A NaN cost counts as a cost: only two plain zeros mean no stockpiling.
    if (economics.rehandlingStock == 0.0 && economics.miningCost == 0.0)
        return;
    const double divisor = ResultSeriesKind::divisor(ResultSeriesKind::Stock);
    // Takes its vector by value and returns the divided copy, so that the flows stay in tonnes for
    // the running total below.
    auto divided = [divisor](QVector<double> values) {
        for (double& value : values)
            value /= divisor;
        return values;
    };
    for (Id dest : wrapper->getDestinationIds()) {
        if (!isProcess(dest))
            continue;
        const QString key = QStringLiteral("stock_dest_%1").arg(dest);
        // In tonnes first: a pile emptied to the tonne sums to zero, not to a rounding rest.
        const auto in = readIndicatorValues(
            oldb::indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::DESTINATION, dest, 0, 0, ResultType::STOCK_IN), 1.0);
        const auto out = readIndicatorValues(
            oldb::indicatorKey(ResultIndicatorType::PRODUCTION, RouteType::DESTINATION, dest, 0, 0, ResultType::STOCK_OUT), 1.0);
        // The stocked row needs both flows.
        if (!in || !out)
            continue;
        DecisionTreeChartData series = frame(key, seriesLabel(ResultSeriesKind::Stock, dest, 0, QString()), kStockTonnage);
        // The two flows are bars (kind 1); the stocked amount further down is a line over them
        // (kind 0).
        addRow(series, QStringLiteral("STOCK IN"), divided(*in), 1, QColor(146, 208, 80, 255));
        addRow(series, QStringLiteral("STOCK OUT"), divided(*out), 1, QColor(Qt::red));
        QVector<double> stocked;
        double running = 0.0;
        for (int i = 0; i < in->size(); ++i) {
            // Inflows 5, 3, 0 and outflows 0, 4, 4 leave 5, 4, 0 in stock. The total itself is
            // never divided, only the value written to the row.
            running += in->at(i) - out->at(i);
            stocked << running / divisor;
        }
        addRow(series, QStringLiteral("STOCKED"), stocked, 0, QColor(Qt::black));
        store(key, series, StockGroup);
    }
}

// Common builder for grade, metal, average and sum: one series per pair of destination and
// variable and, with `groups`, per pair of group and variable. `processesOnly` limits the
// destinations, and `group` is the display group for the items, not a group of the scenario.
void ResultSeries::buildPerVariable(const QString& kind, ResultIndicatorType indicator, oldb::VariableType type,
                                    bool groups, bool processesOnly, int group)
{
    // Has to run before any key is made, since it also brings modelId_ up to date.
    const QVector<Variable> variables = variablesOfType(type);
    if (variables.isEmpty())
        return;
    // The key prefix equals the kind except for averages, which give keys such as
    // "avg_dest_3_var_5". The label still uses the full kind.
    const QString prefix = kind == ResultSeriesKind::Average ? QStringLiteral("avg") : kind;
    // A grade carries the unit of its variable, so its title differs per variable; the other kinds
    // have one title for all of them.
    auto yTitle = [&](const Variable& variable) {
        if (kind == ResultSeriesKind::Grade)
            return QStringLiteral("%1 (%2)").arg(variable.name, getVariableUnitName(variable.unit));
        if (kind == ResultSeriesKind::Metal)
            return QStringLiteral("Metal (%1)").arg(QStringLiteral("kt"));
        return kind == ResultSeriesKind::Sum ? QStringLiteral("Sum") : QStringLiteral("Average");
    };
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    for (Id dest : wrapper->getDestinationIds()) {
        // Tested once per destination, before the loop over the variables.
        if (processesOnly && !isProcess(dest))
            continue;
        for (const Variable& variable : variables) {
            DecisionTreeChartData series;
            series.key = QStringLiteral("%1_dest_%2_var_%3").arg(prefix).arg(dest).arg(variable.id);
            if (buildSeries(series, seriesLabel(kind, dest, 0, variable.name), kind,
                            oldb::indicatorKey(indicator, RouteType::DESTINATION, dest, modelId_, variable.id),
                            yTitle(variable), hasSimulations()))
                store(series.key, series, group);
        }
    }
    if (!groups)
        return;
    for (Id routeGroup : wrapper->getGroupIds()) {
        for (const Variable& variable : variables) {
            DecisionTreeChartData series;
            series.key = QStringLiteral("%1_group_%2_var_%3").arg(prefix).arg(routeGroup).arg(variable.id);
            if (buildSeries(series, seriesLabel(kind, 0, routeGroup, variable.name), kind,
                            oldb::indicatorKey(indicator, RouteType::GROUP, routeGroup, modelId_, variable.id),
                            yTitle(variable), hasSimulations()))
                store(series.key, series, group);
        }
    }
}

// Covers all destinations and the groups as well.
void ResultSeries::buildGrade()
{
    buildPerVariable(ResultSeriesKind::Grade, ResultIndicatorType::GRADE, oldb::VariableType::AVERAGE, true, false,
                     GradeGroup);
}

// Uses the same variables as the grades, but for process destinations alone and without groups.
void ResultSeries::buildMetal()
{
    buildPerVariable(ResultSeriesKind::Metal, ResultIndicatorType::METAL, oldb::VariableType::AVERAGE, false, true,
                     MetalGroup);
}

void ResultSeries::buildAverage()
{
    buildPerVariable(ResultSeriesKind::Average, ResultIndicatorType::AVERAGE, oldb::VariableType::AVERAGE, true,
                     false, AverageGroup);
}

// The one per-variable builder that takes variables of type SUM rather than AVERAGE.
void ResultSeries::buildSum()
{
    buildPerVariable(ResultSeriesKind::Sum, ResultIndicatorType::SUM, oldb::VariableType::SUM, true, false, SumGroup);
}

// NPV belongs to the scenario as a whole, so its key has no route and there is at most one series.
void ResultSeries::buildNpv()
{
    DecisionTreeChartData series;
    series.key = ResultSeriesKind::Npv;
    if (buildSeries(series, QStringLiteral("NPV"), ResultSeriesKind::Npv, oldb::indicatorKey(ResultIndicatorType::NPV),
                    kNpvTitle, hasSimulations()))
        store(series.key, series, NpvGroup);
}

// Adds up the NPV per period. It reads the key as indicatorKey makes it and not the five
// statistics, so it has one row even when the model has simulations.
void ResultSeries::buildCumulativeNpv()
{
    const QString& key = ResultSeriesKind::CumulativeNpv;
    // The values come back divided, so the running sum is in the unit of the axis title. Without
    // an NPV column no series is stored.
    const auto npv = readIndicatorValues(oldb::indicatorKey(ResultIndicatorType::NPV), ResultSeriesKind::divisor(key));
    if (!npv)
        return;
    DecisionTreeChartData series = frame(key, QStringLiteral("Cumulative NPV"), kNpvTitle);
    QVector<double> cumulative;
    double running = 0.0;
    for (double value : *npv) {
        // Values of -10, 4 and 8 become -10, -6 and 2.
        running += value;
        cumulative << running;
    }
    addRow(series, QStringLiteral("Cumulative NPV (M$)"), cumulative, 0, QColor(Qt::black));
    store(key, series, NpvGroup);
}
