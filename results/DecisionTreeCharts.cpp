// The chart builders of DecisionTreeChartGenerator: the choice of a tree's first chart,
// the parameter charts and the cumulative NPV chart.

#include "results/DecisionTreeChartGenerator.h"

#include "common/NumberTexts.h"
#include "data/oldbWrapper.h"
#include "results/ChartReads.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

using chartreads::attempt;
using chartreads::fromUtf8;
using oldb::Id;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMillion = 1000000.0;
/// Grid positions and curve points closer than this (in years) are one position.
constexpr double kSameYear = 1e-6;

/// -1, 0 or 1, with NaN after every number (two NaNs tie), so that sorting by it is a
/// strict weak order.
int compareNanLast(double a, double b)
{
    const bool aNaN = std::isnan(a), bNaN = std::isnan(b);
    // (NaN, 3) gives 1, (3, NaN) gives -1 and (NaN, NaN) gives 0. The plain comparison below would
    // call NaN equal to any number, which breaks the ordering std::sort requires.
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

/// Whether one of the scenario's period ranges holds the period, as the database
/// assigns periods to ranges: ranges run on from 1, the last one open unless its last
/// period is set.
bool holdsPeriod(oldb::IScenario& scenario, oldb::Period period)
{
    // The starts are taken to be in ascending order, so the first and last of them decide
    // everything except the end of the last range.
    const std::vector<oldb::Period> froms = scenario.getPeriodFroms();
    if (froms.empty() || period < froms.front())
        return false;
    if (period < froms.back())
        return true;
    // With starts 1 and 5 and an end of 8, period 3 has already returned true, 8 is held and 9 is
    // not. An end that is undefined, 0 or below 5 counts as open, so 9 would then be held too.
    const oldb::Period to = scenario.getPeriodSettings(froms.back()).to;
    return to == oldb::UNDEFINED_PERIOD || to == 0 || to < froms.back() || period <= to;
}

/// A scenario's cumulative NPV in millions over its years, from (0, 0); empty when its
/// NPV column cannot be read. It ends before the first period whose timeframe or NPV
/// cannot be read: later points could not be placed in time.
struct Curve {
    // The two vectors run in parallel: readCurve appends to both together, so they have equal
    // length, and the years never decrease.
    std::vector<double> years;
    std::vector<double> npv;

    double at(double x) const
    {
        // Nothing is extrapolated: outside the curve's own years the answer is NaN. An empty curve
        // has to be caught first, since front() and back() need an element.
        if (years.empty() || x < years.front() - kSameYear || x > years.back() + kSameYear)
            return kNaN;
        // A point of the curve itself is returned unchanged before any interpolation. Where
        // periods of zero length put several points on one year, the first of them is returned.
        for (size_t j = 0; j < years.size(); ++j)
            if (std::fabs(years[j] - x) <= kSameYear)
                return npv[j];
        for (size_t i = 0; i + 1 < years.size(); ++i) {
            if (years[i] <= x && x <= years[i + 1]) {
                // Linear between neighbours: from 10 at year 2 to 20 at year 4, year 3 gives 10 +
                // 1 / 2 * 10 = 15. The test on the span keeps the division away from zero.
                const double span = years[i + 1] - years[i];
                if (std::fabs(span) < 1e-9)
                    return npv[i];
                return npv[i] + (x - years[i]) / span * (npv[i + 1] - npv[i]);
            }
        }
        return kNaN;
    }
};

Curve readCurve(const std::shared_ptr<oldb::IScenario>& scenario)
{
    Curve curve;
    if (!scenario)
        return curve;
    // A failed read and a missing column both end up as a null pointer here, and the curve then
    // stays empty, without even its starting point.
    std::shared_ptr<oldb::IColumn> column = attempt("read NPV indicator", [&] {
                                                 std::shared_ptr<oldb::IResult> result = scenario->getResult();
                                                 if (!result)
                                                     throw oldb::IException(oldb::ErrorCode::NOT_FOUND, "no result");
                                                 oldb::ResultIndicatorKey key;
                                                 key.indicatorType = oldb::ResultIndicatorType::NPV;
                                                 key.resultType = oldb::ResultType::EXPECTED;
                                                 key.routeType = oldb::RouteType::NONE;
                                                 return result->readIndicator(key);
                                             }).value_or(nullptr);
    if (!column)
        return curve;
    // An unreadable size counts as 0, which leaves a curve holding just the point (0, 0).
    const uint64_t size = attempt("read NPV indicator", [&] { return column->getInfo().size; }).value_or(0);
    double years = 0.0, total = 0.0;
    curve.years.push_back(years);
    curve.npv.push_back(total);
    for (uint64_t j = 0; j < size; ++j) {
        // Column entries count from 0 and periods from 1, so entry j belongs to period j + 1.
        const std::optional<double> timeframe = attempt("read timeframe", [&] {
            return scenario->getPeriodSettings(oldb::Period(j + 1)).timeframe;
        });
        // Years per period: anything but a finite number of 0 or more cannot be placed.
        if (!timeframe || !std::isfinite(*timeframe) || *timeframe < 0.0 || years + *timeframe > 1e12)
            break;
        // The column may deliver doubles or 32-bit integers. Any other type throws inside attempt,
        // which leaves the value empty and ends the curve at the previous point.
        const std::optional<double> value = attempt("read NPV indicator", [&] {
            const oldb::Data data = column->getData(j);
            if (const auto* d = std::get_if<double>(&data))
                return *d;
            if (const auto* i = std::get_if<int32_t>(&data))
                return double(*i);
            throw oldb::IException(oldb::ErrorCode::UNSUPPORTED_FORMAT, "NPV value is not a number");
        });
        if (!value)
            break;
        // Reached only when both reads succeeded, so the vectors stay equal in length. Timeframes
        // 1 and 0.5 with NPVs 2,000,000 and -500,000 give the points (0, 0), (1, 2) and (1.5,
        // 1.5).
        years += *timeframe;
        total += *value / kMillion;
        curve.years.push_back(years);
        curve.npv.push_back(total);
    }
    return curve;
}

QString yearLabel(double x)
{
    // Whole years are written without decimals even when summing left a tiny remainder: 3.0000004
    // becomes "3", while 2.5 becomes "2.50".
    const double whole = std::round(x);
    if (std::fabs(x - whole) <= kSameYear)
        return QString::number(qint64(whole));
    return QString::number(x, 'f', 2);
}

// Plain functions of one signature, so that their addresses fit ParameterKind::geometry and
// parameterChart can read whichever setting it was given.
double miningWidthOf(const oldb::OperationalConstraintSettings& s) { return s.miningWidth; }
double miningLengthOf(const oldb::OperationalConstraintSettings& s) { return s.miningLength; }
double bottomWidthOf(const oldb::OperationalConstraintSettings& s) { return s.bottomWidth; }
double verticalAdvanceOf(const oldb::OperationalConstraintSettings& s) { return s.verticalAdvance; }

}  // namespace

/// What one parameter chart reads and how it is titled.
struct DecisionTreeChartGenerator::ParameterKind {
    QString pattern;  ///< the whole id must match; captures period (and destination, key)
    QString xTitle;
    /// The geometric value charted; null for the production capacity.
    double (*geometry)(const oldb::OperationalConstraintSettings&);
};

DecisionTreeChartData DecisionTreeChartGenerator::autoChart(Id treeId)
{
    // Has to come before the loop and the chart builders, which take the distinct counts and the
    // chart's title from attributes_.
    computeAttributes(treeId);
    const int charted = scenarioIdsOfTree(treeId).size();
    // With one scenario or none, no parameter can be compared between scenarios.
    if (charted <= 1)
        return cumulativeNpvChart(treeId);
    QString bestId;
    double bestShare = 0.0;
    for (auto it = attributes_.cbegin(); it != attributes_.cend(); ++it) {
        if (it.key() == QLatin1String("npv"))
            continue;
        // The share of scenarios that a parameter tells apart. Among 5 scenarios, 4 distinct
        // values give 0.8 and the parameter's chart is chosen; 3 give 0.6 and the cumulative NPV
        // is shown. Since the best share starts at 0, bestId is set whenever the threshold is
        // reached.
        const double share = double(it->distinctValues) / double(charted);
        if (share > bestShare) {  // a tie keeps the earlier id
            bestShare = share;
            bestId = it.key();
        }
    }
    return bestShare >= 0.8 ? chartForAttribute(bestId, treeId) : cumulativeNpvChart(treeId);
}

// Only the prefix is looked at here. An id with an unknown prefix falls back to the cumulative
// chart, whereas one with a known prefix but a malformed rest gets an empty chart from
// parameterChart.
DecisionTreeChartData DecisionTreeChartGenerator::chartForAttribute(const QString& attributeId, Id treeId)
{
    if (attributeId == QLatin1String("npv"))
        return cumulativeNpvChart(treeId);
    if (attributeId.startsWith(QLatin1String("production")))
        return productionChart(attributeId, treeId);
    if (attributeId.startsWith(QLatin1String("miningWidth")))
        return miningWidthChart(attributeId, treeId);
    if (attributeId.startsWith(QLatin1String("miningLength")))
        return miningLengthChart(attributeId, treeId);
    if (attributeId.startsWith(QLatin1String("bottomWidth")))
        return bottomWidthChart(attributeId, treeId);
    if (attributeId.startsWith(QLatin1String("verticalAdvanceRate")))
        return verticalAdvanceChart(attributeId, treeId);
    return cumulativeNpvChart(treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::miningWidthChart(const QString& attributeId, Id treeId)
{
    // Built once, on the first call. "miningWidth3" matches with 3 as the period, the pattern's
    // single capture.
    static const ParameterKind kind{QStringLiteral("miningWidth(\\d+)"), QStringLiteral("Mining Width"), &miningWidthOf};
    return parameterChart(kind, attributeId, treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::miningLengthChart(const QString& attributeId, Id treeId)
{
    static const ParameterKind kind{QStringLiteral("miningLength(\\d+)"), QStringLiteral("Mining Length"),
                                    &miningLengthOf};
    return parameterChart(kind, attributeId, treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::bottomWidthChart(const QString& attributeId, Id treeId)
{
    static const ParameterKind kind{QStringLiteral("bottomWidth(\\d+)"), QStringLiteral("Bottom Width"), &bottomWidthOf};
    return parameterChart(kind, attributeId, treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::verticalAdvanceChart(const QString& attributeId, Id treeId)
{
    static const ParameterKind kind{QStringLiteral("verticalAdvanceRate(\\d+)"), QStringLiteral("Vertical Advance"),
                                    &verticalAdvanceOf};
    return parameterChart(kind, attributeId, treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::productionChart(const QString& attributeId, Id treeId)
{
    // "production2d0gore" yields period 2, destination 0 and key "ore". The last capture takes the
    // whole rest, so a key may itself contain a "g". The null getter is what sends parameterChart
    // down its production branch.
    static const ParameterKind kind{QStringLiteral("production(\\d+)d(\\d+)g(.+)"), QStringLiteral("Production"),
                                    nullptr};
    return parameterChart(kind, attributeId, treeId);
}

DecisionTreeChartData DecisionTreeChartGenerator::parameterChart(const ParameterKind& kind, const QString& attributeId,
                                                                 Id treeId)
{
    // Anchored at both ends, so "miningWidth3x" is refused instead of being read as period 3.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(kind.pattern));
    const QRegularExpressionMatch match = pattern.match(attributeId);
    if (!match.hasMatch())
        return {};
    // Captures too large for a period or an id name nothing the project can hold.
    bool periodOk = false, destinationOk = true;
    // The conversion reports overflow through its flag, and the range tests below run on the wide
    // type, before the casts to Period and Id could cut a number down to a different, valid one.
    const qulonglong period = match.captured(1).toULongLong(&periodOk);
    // The geometric patterns capture a period and nothing more, so destination and key are left at
    // neutral values for them.
    const qulonglong destination = kind.geometry ? 0 : match.captured(2).toULongLong(&destinationOk);
    const QString key = kind.geometry ? QString() : match.captured(3);
    if (!periodOk || !destinationOk || period > std::numeric_limits<oldb::Period>::max()
        || destination > std::numeric_limits<Id>::max())
        return {};

    // Without a project or an open database the tree stays null. The points are still made, but
    // their x stays NaN and their names empty.
    const Id model = project_ ? Id(project_->currentModelId()) : 0;
    QSharedPointer<oldbWrapper> wrapper = project_ ? project_->getDatabase() : nullptr;
    std::shared_ptr<oldb::ITree> tree = wrapper && wrapper->project ? wrapper->getTree(treeId) : nullptr;

    struct Point {
        Id id;
        double x;
        double npv;
        QString name;
    };
    std::vector<Point> points;
    for (Id id : scenarioIdsOfTree(treeId)) {
        // NaN means "no value" for both coordinates. A scenario that cannot be read keeps its
        // point, and the sort below moves it behind the others.
        Point point{id, kNaN, kNaN, QString()};
        std::shared_ptr<oldb::IScenario> scenario =
            tree ? attempt("get scenario", [&] { return tree->getScenario(id); }).value_or(nullptr) : nullptr;
        if (scenario) {
            // Read before the NPV: opening the scenario's state may attach models to it.
            point.x = attempt("read chart parameter", [&] {
                          const auto p = oldb::Period(period);
                          if (kind.geometry) {
                              // A scenario that lacks the project's current model, or whose ranges
                              // do not reach the period, has no value for this parameter and
                              // yields NaN.
                              if (!scenario->hasModel(model) || !holdsPeriod(*scenario, p))
                                  return kNaN;
                              return kind.geometry(scenario->getOperationalConstraintSettings({p, model}));
                          }
                          if (!holdsPeriod(*scenario, p))
                              return kNaN;
                          // Destination 0 means that the production is set for a group. The group
                          // is looked up by its key in each scenario separately, so its id may
                          // differ from one scenario to the next; none found yields NaN.
                          if (destination != 0) {
                              if (!scenario->hasDestination(Id(destination)))
                                  return kNaN;
                              return scenario->getProduction({p, oldb::RouteType::DESTINATION, Id(destination)});
                          }
                          const Id group = findGroupByMembership(scenario, key);
                          return group ? scenario->getProduction({p, oldb::RouteType::GROUP, group}) : kNaN;
                      }).value_or(kNaN);
            point.name = fromUtf8(attempt("get scenario", [&] { return scenario->getInfo().name; }).value_or(std::string()));
        }
        point.npv = scenarioNpv(treeId, id);
        points.push_back(point);
    }
    // Ascending x, then NPV, then id. The id settles remaining ties, because std::sort does not
    // keep equal elements in order and the bars could otherwise change places between two
    // drawings.
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        if (const int byX = compareNanLast(a.x, b.x))
            return byX < 0;
        if (const int byNpv = compareNanLast(a.npv, b.npv))
            return byNpv < 0;
        return a.id < b.id;
    });

    DecisionTreeChartData chart;
    chart.key = attributeId;
    chart.title = attributes_.value(attributeId).label;
    chart.xTitle = kind.xTitle;
    chart.yTitle = QStringLiteral("NPV (M$)");
    QVector<double> values;
    QVector<QString> names;
    QVector<int> ids;
    for (const Point& point : points) {
        // Production is plotted in millions but labelled with the full number: 2,500,000 stands at
        // 2.5. Geometric values are plotted as they are.
        chart.xValues << (kind.geometry ? point.x : point.x / kMillion);
        chart.labels << doubleToText(point.x);
        values << point.npv;
        names << point.name;
        ids << int(point.id);
    }
    // One series, whose values, names and ids share the order and length of xValues. An index into
    // any of them therefore refers to the same scenario.
    chart.series << values;
    chart.pointLabels << names;
    chart.pointScenarioIds << ids;
    chart.barSeries << 0;
    chart.colors << QColor(Qt::black);
    // Must follow the loop, since the place for an infinite value depends on the finite values of
    // the whole chart.
    placeInfiniteValues(chart.xValues, chart.labels);
    return chart;
}

DecisionTreeChartData DecisionTreeChartGenerator::cumulativeNpvChart(Id treeId)
{
    QSharedPointer<oldbWrapper> wrapper = project_ ? project_->getDatabase() : nullptr;
    // A default chart without series is the answer when there is no open project or the tree is
    // not in it.
    if (!wrapper || !wrapper->project || !wrapper->hasTree(treeId))
        return {};
    std::shared_ptr<oldb::ITree> tree = wrapper->getTree(treeId);

    struct Entry {
        Id id;
        double npv;
        QString name;
        Curve curve;
    };
    std::vector<Entry> entries;
    for (Id id : scenarioIdsOfTree(treeId)) {
        Entry entry{id, kNaN, QString(), Curve()};
        std::shared_ptr<oldb::IScenario> scenario =
            tree ? attempt("get scenario", [&] { return tree->getScenario(id); }).value_or(nullptr) : nullptr;
        if (scenario) {
            // Name, curve and NPV are read independently: an entry whose curve is empty still gets
            // its series, made up of NaN.
            entry.name = fromUtf8(attempt("get scenario", [&] { return scenario->getInfo().name; }).value_or(std::string()));
            entry.curve = readCurve(scenario);
        }
        entry.npv = scenarioNpv(treeId, id);
        entries.push_back(std::move(entry));
    }
    // Ascending NPV, with unreadable ones last. This order also sets the colours below, and the id
    // keeps it fixed when NPVs are equal.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int byNpv = compareNanLast(a.npv, b.npv))
            return byNpv < 0;
        return a.id < b.id;
    });

    DecisionTreeChartData chart;
    chart.key = QStringLiteral("npv");
    chart.title = QStringLiteral("Cumulative NPV by Scenario");
    chart.xTitle = QStringLiteral("Years");
    chart.yTitle = QStringLiteral("Cumulative NPV (M$)");

    // Grid keys in millionths of a year, so that equal years of two curves meet.
    std::set<long long> grid;
    // readCurve stops before a curve passes 1e12 years, so the product is at most 1e18 and fits a
    // long long.
    for (const Entry& entry : entries)
        for (double t : entry.curve.years)
            grid.insert(std::llround(t * kMillion));
    // The set yields its keys in ascending order without duplicates; 1500000 turns back into year
    // 1.5.
    for (long long key : grid) {
        const double x = double(key) / kMillion;
        chart.xValues << x;
        chart.labels << yearLabel(x);
    }

    const int n = int(entries.size());
    for (int i = 0; i < n; ++i) {
        const Entry& entry = entries[size_t(i)];
        QVector<double> values;
        // Each curve is evaluated at every grid year, including those contributed by other curves.
        // One that ends at year 5 gives NaN for year 6, so the series stay aligned with xValues.
        for (double x : chart.xValues)
            values << entry.curve.at(x);
        chart.series << values;
        chart.pointLabels << QVector<QString>(values.size(), entry.name);
        chart.pointScenarioIds << QVector<int>(values.size(), int(entry.id));
        chart.barSeries << 0;
        // Spreads the palette from 0 for the first entry to 1 for the last: three entries get 0,
        // 0.5 and 1. The max avoids dividing by zero when there is a single entry.
        chart.colors << palette_.colorAt(double(i) / double(std::max(n - 1, 1)));
    }
    return chart;
}

void DecisionTreeChartGenerator::placeInfiniteValues(QVector<double>& xValues, QVector<QString>& labels)
{
    // Both vectors are edited at the same index below, so lists of unequal length are left
    // untouched.
    if (xValues.isEmpty() || xValues.size() != labels.size())
        return;
    bool anyFinite = false;
    // These starting values serve only when no x is finite: the margin is then 0.25 * 2 = 0.5 and
    // the infinities go to 1.5 and -1.5.
    double largest = 1.0, smallest = -1.0;
    for (double x : xValues) {
        if (!std::isfinite(x))
            continue;
        largest = anyFinite ? std::max(largest, x) : x;
        smallest = anyFinite ? std::min(smallest, x) : x;
        anyFinite = true;
    }
    // For 10, 30 and +infinity the margin is 0.25 * 20 = 5, which places the infinite bar at 35.
    // When the finite values coincide, say at 10, there is no spread to scale and the fixed 2
    // gives 12 or 8. NaN is neither finite nor infinite and stays as it is.
    const double margin = largest - smallest > 1e-6 ? 0.25 * (largest - smallest) : 2.0;
    for (int i = 0; i < xValues.size(); ++i) {
        if (!std::isinf(xValues[i]))
            continue;
        const bool above = xValues[i] > 0;
        xValues[i] = above ? largest + margin : smallest - margin;
        labels[i] = above ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    }
}
