/*
 * Builds a scenario's report as one spreadsheet: a summary, a sheet for each family of result
 * indicators that has keys, and the scenario's parameters. writeWorkbook sorts the result's
 * indicator keys into families, fills a Book held in memory through the text and number helpers,
 * and has the library write it out in Book::close. Names turns ids into the names shown, and the
 * sheets stand in the order of the calls. The file takes shape in a PendingFile's private folder,
 * so Book::close must come before commit, which moves the complete file to its final name. An
 * exception before that leaves an existing report as it was.
 */
#include "oldb/report/ReportWorkbook.h"

#include "oldb/report/ReportFiles.h"
#include "oldb/report/Text.h"

#include <xlsxwriter.h>

#include <clocale>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace oldb::report {

namespace {

constexpr size_t MAX_CELL_TEXT = 32767;  // the format's limit per cell

// The spreadsheet library words the numbers it writes (cells, widths, margins) with printf,
// which follows the process's locale: Qt and users' scripts may have set a decimal comma.
// The thread that writes the workbook takes "C" numbers for the while; the process's
// locale stays as it is for the other threads.
class PointNumbersOnThisThread {
public:
    // When a locale cannot be made, the thread keeps the one it has and point_ stays empty, which
    // tells the destructor that there is nothing to undo.
    PointNumbersOnThisThread()
    {
        // A copy, because newlocale may not take LC_GLOBAL_LOCALE itself as its base. It also
        // keeps the other categories, such as the character set, as the process has them.
        locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (base == locale_t(0)) return;
        // On success newlocale takes base over, so base must not be freed afterwards; on failure
        // base is still ours and is freed below.
        point_ = newlocale(LC_NUMERIC_MASK, "C", base);
        if (point_ == locale_t(0)) {
            freelocale(base);
            return;
        }
        previous_ = uselocale(point_);
    }
    ~PointNumbersOnThisThread()
    {
        if (point_ == locale_t(0)) return;
        // The order matters: a locale must not be freed while a thread still uses it.
        uselocale(previous_);
        freelocale(point_);
    }
    // A copy would restore and free the same locale a second time.
    PointNumbersOnThisThread(const PointNumbersOnThisThread&) = delete;
    PointNumbersOnThisThread& operator=(const PointNumbersOnThisThread&) = delete;

private:
    locale_t point_ = locale_t(0);
    locale_t previous_ = locale_t(0);
};

// One open workbook with the few formats the report uses; freed without writing when
// destroyed before close().
class Book {
public:
    explicit Book(const std::string& path)
    {
        // With constant_memory the library wants rows written in order and flushes each one as the
        // next begins. The family sheets are filled column by column, so the cells have to stay in
        // memory until close().
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        workbook_ = workbook_new_opt(path.c_str(), &options);
        // Nothing leaks here: the destructor does not run for a constructor that throws, but no
        // workbook exists yet either.
        if (!workbook_) throw IException(ErrorCode::FILE_IO, "Cannot create the spreadsheet " + path);
        bold = workbook_add_format(workbook_);
        format_set_bold(bold);
        title = workbook_add_format(workbook_);
        format_set_bold(title);
        format_set_font_size(title, 14);
        integer = workbook_add_format(workbook_);
        format_set_num_format(integer, "#,##0");
        decimal = workbook_add_format(workbook_);
        format_set_num_format(decimal, "#,##0.00");
        fine = workbook_add_format(workbook_);
        format_set_num_format(fine, "0.0000");
        boldInteger = workbook_add_format(workbook_);
        format_set_bold(boldInteger);
        format_set_num_format(boldInteger, "#,##0");
        boldDecimal = workbook_add_format(workbook_);
        format_set_bold(boldDecimal);
        format_set_num_format(boldDecimal, "#,##0.00");
    }
    ~Book()
    {
        if (workbook_) lxw_workbook_free(workbook_);
    }
    lxw_worksheet* sheet(const char* name) { return workbook_add_worksheet(workbook_, name); }
    lxw_chart* chart(uint8_t type) { return workbook_add_chart(workbook_, type); }
    // `path` serves the error message alone. The caller passes the report's final path, which
    // means more to a user than the temporary one the workbook was opened with.
    void close(const std::string& path)
    {
        // The guard is needed here rather than around the cell writes: the cells wait in memory as
        // doubles and become text inside workbook_close.
        const PointNumbersOnThisThread point;
        lxw_error error = workbook_close(workbook_);
        // workbook_close frees the workbook even when it fails, so the pointer is cleared before
        // the throw; otherwise the destructor would free it again.
        workbook_ = nullptr;
        if (error != LXW_NO_ERROR)
            throw IException(ErrorCode::FILE_IO,
                             "Cannot write the spreadsheet " + path + ": " + lxw_strerror(error));
    }

    // Owned by the workbook and gone with it: not to be used after close().
    lxw_format *bold, *title, *integer, *decimal, *fine, *boldInteger, *boldDecimal;

private:
    lxw_workbook* workbook_ = nullptr;
};

// Writes nothing for a text that is empty after cleaning, not even a formatted blank, so callers
// may pass optional values without a check of their own.
void text(lxw_worksheet* ws, size_t row, size_t col, const std::string& value, lxw_format* format = nullptr)
{
    std::string clean = cleanCellText(value);
    // Counted in bytes, while the format counts characters: a text with multi-byte characters is
    // cut somewhat early, never too late.
    if (clean.size() > MAX_CELL_TEXT) {
        // Steps back from the limit while the first byte to be dropped is a UTF-8 continuation
        // byte, so no character is split. With a two-byte character at bytes 32766 and 32767, cut
        // goes from 32767 to 32766 and the whole character is left out.
        size_t cut = MAX_CELL_TEXT;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
        clean.resize(cut);
    }
    if (clean.empty()) return;
    worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), clean.c_str(), format);
}

// Infinite limits are shown in words: the format has no infinities.
void number(lxw_worksheet* ws, size_t row, size_t col, double value, lxw_format* format = nullptr)
{
    // An empty cell stands for "no value"; callers rely on this for results and settings that are
    // NaN.
    if (std::isnan(value)) return;
    if (std::isinf(value)) {
        text(ws, row, col, value > 0 ? "unlimited" : "not set");
        return;
    }
    worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, format);
}

// UNDEFINED_PERIOD as the end of a range means that the range has no fixed end.
std::string periodText(Period p) { return p == UNDEFINED_PERIOD ? "<end>" : std::to_string(p); }

// Names of the objects a report mentions; an object erased meanwhile shows as "#id".
struct Names {
    P project;
    IScenario& scenario;

    std::string destination(Id id) const
    {
        // One missing object must not cost the whole report, so a failed lookup yields the id
        // instead. The other lookups here do the same.
        try {
            return project->getDestination(id)->getInfo().name;
        } catch (const IException&) {
            return "#" + std::to_string(id);
        }
    }
    std::string group(Id id) const
    {
        try {
            return scenario.getGroupSettings(id).name;
        } catch (const IException&) {
            return "#" + std::to_string(id);
        }
    }
    // Empty for a route that is neither a destination nor a group; writeFamily puts "Total" there
    // itself for RouteType::NONE.
    std::string route(RouteType type, Id id) const
    {
        if (type == RouteType::DESTINATION) return destination(id);
        if (type == RouteType::GROUP) return group(id);
        return std::string();
    }
    std::string model(Id id) const
    {
        try {
            return project->getModel(id)->getInfo().name;
        } catch (const IException&) {
            return "#" + std::to_string(id);
        }
    }
    VariableInfo variable(Id modelId, Id id) const
    {
        try {
            return project->getModel(modelId)->getVariable(id)->getInfo();
        } catch (const IException&) {
            // Only id and name are filled in. Callers that go on to read the unit, type or source
            // of a variable that was not found get the defaults of VariableInfo.
            VariableInfo info;
            info.id = id;
            info.name = "#" + std::to_string(id);
            return info;
        }
    }
    // The undefined id means that no field was chosen, which shows as an empty cell and not as
    // "#id".
    std::string variableName(Id modelId, Id id) const { return id == UNDEFINED_ID ? "" : variable(modelId, id).name; }
    std::string surfaceName(Id modelId, Id id) const
    {
        if (id == UNDEFINED_ID) return "";
        try {
            return project->getModel(modelId)->getSurface(id)->getInfo().name;
        } catch (const IException&) {
            return "#" + std::to_string(id);
        }
    }
};

std::string statisticName(ResultType type)
{
    switch (type) {
    case ResultType::EXPECTED: return "Expected";
    case ResultType::STOCK_IN: return "Stock in";
    case ResultType::STOCK_OUT: return "Stock out";
    case ResultType::MIN: return "Min";
    case ResultType::MAX: return "Max";
    case ResultType::P10: return "P10";
    case ResultType::P90: return "P90";
    }
    return "?";
}

// Order of the statistics within one field: from Min over P90, Expected and P10 to Max, then the
// stock flows. STOCK_IN must rank before STOCK_OUT, because writeFamily needs the inflow at hand
// when it reaches the outflow.
int statisticRank(ResultType type)
{
    switch (type) {
    case ResultType::MIN: return 0;
    case ResultType::P90: return 1;
    case ResultType::EXPECTED: return 2;
    case ResultType::P10: return 3;
    case ResultType::MAX: return 4;
    case ResultType::STOCK_IN: return 5;
    case ResultType::STOCK_OUT: return 6;
    }
    return 7;
}

// How one family of indicators is shown: its sheet's name, its unit and whether it gets a "Total"
// row.
struct Family {
    const char* sheet;
    const char* unit;  // of the values; empty: the field's own unit
    bool summable;     // a total over the periods means something
};

// Families in sheet order: NPV, Production, Stock, Grade, Metal, Average, Sum.
int familyOf(const ResultIndicatorKey& key)
{
    switch (key.indicatorType) {
    case ResultIndicatorType::NPV: return 0;
    case ResultIndicatorType::PRODUCTION:
        // Stock flows come under the production indicator too, but get a sheet of their own. That
        // also keeps the extra "Stocked" columns off the production sheet, whose chart counts on
        // one column per key.
        return key.resultType == ResultType::STOCK_IN || key.resultType == ResultType::STOCK_OUT ? 2 : 1;
    case ResultIndicatorType::GRADE: return 3;
    case ResultIndicatorType::METAL: return 4;
    case ResultIndicatorType::AVERAGE: return 5;
    case ResultIndicatorType::SUM: return 6;
    }
    // An indicator of no known family; writeWorkbook leaves such keys out.
    return -1;
}

// Indexed by the number familyOf returns, so the two must change together. writeFamily also tests
// some of these numbers directly: 0, 1, 3 and 5.
const Family FAMILIES[7] = {{"NPV", "money", true},    {"Production", "t", true}, {"Stock", "t", true},
                            {"Grade", "", false},      {"Metal", "t", true},      {"Average", "", false},
                            {"Sum", "", true}};

// Position of `id` for sorting. Ids missing from the list come after the listed ones, in order of
// id: with the list {7, 3}, id 3 gives 1 and id 5 gives 2 + 5 = 7.
size_t indexIn(const std::vector<Id>& ids, Id id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? ids.size() + id : size_t(it - ids.begin());
}

// Reads an indicator's column as doubles, whatever type it is stored in. A failed read is left to
// the caller.
std::vector<double> readValues(IResult& result, const ResultIndicatorKey& key)
{
    auto column = result.readIndicator(key);
    ColumnInfo info = column->getInfo();
    std::vector<double> values(info.size);
    if (info.dataType == DataType::DOUBLE) {
        // Columns of doubles are copied in one go; the others take the slower way through getData,
        // value by value.
        const double* data = static_cast<const double*>(column->getRawData());
        std::copy(data, data + info.size, values.begin());
    } else {
        for (size_t i = 0; i < info.size; ++i) {
            Data d = column->getData(i);
            // Alternative 0 holds an int32_t and 1 a double; whatever else a cell holds becomes
            // NaN and so an empty cell in the sheet.
            values[i] = d.index() == 0 ? std::get<int32_t>(d) : d.index() == 1 ? std::get<double>(d) : std::nan("");
        }
    }
    return values;
}

void writeSummary(Book& book, const Names& names, ITree& tree, IScenario& scenario, IResult& result,
                  uint64_t minedBlocks)
{
    lxw_worksheet* ws = book.sheet("Summary");
    worksheet_set_column(ws, 0, 0, 28, nullptr);
    worksheet_set_column(ws, 1, 1, 60, nullptr);
    ResultInfo info = result.getInfo();
    ProjectInfo project = names.project->getInfo();
    ScenarioInfo scenarioInfo = scenario.getInfo();
    // Stays NaN when the NPV cannot be read, which leaves both NPV cells empty instead of showing
    // a zero that looks like a result.
    double npv = std::nan("");
    try {
        std::vector<double> values = readValues(result, {ResultIndicatorType::NPV});
        // Set to zero only after the read has succeeded; before it, a failure would be reported as
        // an NPV of 0.
        npv = 0;
        for (double v : values) npv += v;
    } catch (const IException&) {
    }
    size_t row = 0;
    text(ws, row++, 0, "Scenario report", book.title);
    row++;
    // Both helpers move on by one row even when the value's cell stays empty, so each label keeps
    // its own row.
    auto line = [&](const char* label, const std::string& value) {
        text(ws, row, 0, label, book.bold);
        text(ws, row++, 1, value);
    };
    auto value = [&](const char* label, double v, lxw_format* format) {
        text(ws, row, 0, label, book.bold);
        number(ws, row++, 1, v, format);
    };
    line("Project", project.name);
    line("Project file", project.filePath);
    line("Decision tree", tree.getInfo().name);
    line("Scenario", scenarioInfo.name);
    line("Description", scenarioInfo.description);
    value("NPV", npv, book.decimal);
    // In millions: 12,500,000 shows as 12.50. A NaN stays NaN through the division.
    value("NPV (millions)", npv / 1e6, book.decimal);
    value("Processing time (s)", info.processingTime, book.decimal);
    value("Number of periods", double(info.nPeriods), book.integer);
    value("Mined blocks", double(minedBlocks), book.integer);
    value("Warnings", double(info.warnings.size()), book.integer);
    if (!info.warnings.empty()) {
        row++;
        text(ws, row++, 0, "Warnings", book.bold);
        for (const std::string& w : info.warnings) text(ws, row++, 0, w);
    }
}

// Writes one column per key, with the periods as rows, and adds derived columns and a chart where
// the family has them.
void writeFamily(Book& book, const Names& names, IScenario& scenario, IResult& result, int family,
                 const std::vector<ResultIndicatorKey>& keys, size_t nPeriods)
{
    const Family& f = FAMILIES[family];
    lxw_worksheet* ws = book.sheet(f.sheet);
    const std::vector<Id> destinations = scenario.getDestinationIds();
    const std::vector<Id> groups = scenario.getGroupIds();
    const std::vector<Id> models = scenario.getModelIds();
    // The order in which each model lists its variables. A model that cannot be read gets no
    // entry; rank then finds an empty list, and its variables sort by their ids.
    std::map<Id, std::vector<Id>> variableOrder;
    for (Id m : models) {
        try {
            variableOrder[m] = names.project->getModel(m)->getVariableIds();
        } catch (const IException&) {
        }
    }
    // Tuples compare from left to right: kind of route, route, model, variable, then statistic.
    // All statistics of one field on one route thus stand side by side, which the stock balance
    // below relies on.
    auto rank = [&](const ResultIndicatorKey& k) {
        size_t route = k.routeType == RouteType::DESTINATION ? indexIn(destinations, k.routeId)
                       : k.routeType == RouteType::GROUP     ? indexIn(groups, k.routeId)
                                                             : 0;
        return std::make_tuple(static_cast<int>(k.routeType), route, indexIn(models, k.modelId),
                               indexIn(variableOrder[k.modelId], k.variableId), statisticRank(k.resultType));
    };
    std::vector<ResultIndicatorKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end(),
              [&](const ResultIndicatorKey& a, const ResultIndicatorKey& b) { return rank(a) < rank(b); });

    // Rows count from 0: three header rows, then period p (from 0) in row 3 + p. With 10 periods
    // the values fill rows 3 to 12 and the total stands in row 13.
    const size_t headerRows = 3, firstRow = headerRows;
    text(ws, 0, 0, "Route", book.bold);
    text(ws, 1, 0, "Field", book.bold);
    text(ws, 2, 0, "Period", book.bold);
    worksheet_set_column(ws, 0, 0, 10, nullptr);
    worksheet_set_column(ws, 1, static_cast<lxw_col_t>(sorted.size() + 1), 18, nullptr);
    // Periods are shown counting from 1, while the value columns are indexed from 0.
    for (size_t p = 0; p < nPeriods; ++p) number(ws, firstRow + p, 0, double(p + 1), book.integer);
    if (f.summable) text(ws, firstRow + nPeriods, 0, "Total", book.bold);

    lxw_format* format = family == 3 || family == 5 ? book.fine : book.decimal;
    size_t col = 1;
    std::vector<double> cumulative;
    std::map<Id, std::vector<double>> stockIn;
    for (const ResultIndicatorKey& k : sorted) {
        std::string route = k.routeType == RouteType::NONE ? "Total" : names.route(k.routeType, k.routeId);
        std::string field;
        if (k.variableId != UNDEFINED_ID) {
            VariableInfo v = names.variable(k.modelId, k.variableId);
            // The family's unit wins; Grade, Average and Sum have none and show the unit of the
            // variable itself.
            std::string unit = *f.unit ? f.unit : VARIABLES_UNITS_NAMES.at(v.unit);
            field = v.name + " (" + unit + ")";
        } else {
            // Indicators without a variable, as NPV can be, show the unit alone: "(money)".
            field = std::string("(") + f.unit + ")";
        }
        text(ws, 0, col, route, book.bold);
        text(ws, 1, col, field, book.bold);
        text(ws, 2, col, statisticName(k.resultType), book.bold);
        std::vector<double> values = readValues(result, k);
        double total = 0;
        // Bounded by both lengths: a shorter column leaves its last periods empty, and a longer
        // one does not run into the total row.
        for (size_t p = 0; p < nPeriods && p < values.size(); ++p) {
            number(ws, firstRow + p, col, values[p], format);
            // A single NaN or infinity would otherwise spoil the total of all the other periods.
            if (std::isfinite(values[p])) total += values[p];
        }
        if (f.summable) number(ws, firstRow + nPeriods, col, total, book.boldDecimal);
        // Kept for the "Cumulative" column, which is written after all the keys so that it does
        // not shift their columns.
        if (family == 0 && k.resultType == ResultType::EXPECTED) cumulative = values;
        ++col;
        // What lies on the stockpile at the end of each period, after its in and out flows.
        if (k.resultType == ResultType::STOCK_IN) stockIn[k.routeId] = values;
        auto in = stockIn.find(k.routeId);
        // The outflow closes the pair, so the balance column goes right after it; without an
        // inflow read before, there is none.
        if (k.resultType == ResultType::STOCK_OUT && in != stockIn.end()) {
            text(ws, 0, col, route, book.bold);
            text(ws, 1, col, field, book.bold);
            text(ws, 2, col, "Stocked", book.bold);
            // A running balance: inflows of 100 and 50 with outflows of 0 and 30 give 100, then
            // 100 + 50 - 30 = 120. A period where either flow is not finite repeats the balance
            // before it. The column gets no total, since adding up balances would mean nothing.
            double stocked = 0;
            for (size_t p = 0; p < nPeriods && p < values.size() && p < in->second.size(); ++p) {
                if (std::isfinite(in->second[p]) && std::isfinite(values[p])) stocked += in->second[p] - values[p];
                number(ws, firstRow + p, col, stocked, format);
            }
            ++col;
        }
    }
    // The three header rows and the period column stay in view while scrolling.
    worksheet_freeze_panes(ws, static_cast<lxw_row_t>(headerRows), 1);

    if (family == 0 && !cumulative.empty()) {
        text(ws, 0, col, "Total", book.bold);
        text(ws, 1, col, "(money)", book.bold);
        text(ws, 2, col, "Cumulative", book.bold);
        // Running sum over the periods: values of 10, -4 and 6 show as 10, 6 and 12.
        double sum = 0;
        for (size_t p = 0; p < nPeriods && p < cumulative.size(); ++p) {
            if (std::isfinite(cumulative[p])) sum += cumulative[p];
            number(ws, firstRow + p, col, sum, book.decimal);
        }
    }
    // A chart of the expected values of the first routes, for NPV and production.
    if ((family == 0 || family == 1) && nPeriods > 0) {
        lxw_chart* chart = book.chart(LXW_CHART_COLUMN);
        int series = 0;
        // Here c counts keys, not sheet columns: the key at c has its values in column c + 1,
        // after the period column. An extra column written between the keys would make the chart
        // show the wrong data. At most 8 series keep it readable.
        for (size_t c = 0; c < sorted.size() && series < 8; ++c) {
            if (sorted[c].resultType != ResultType::EXPECTED) continue;
            lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
            // The last period's row, without the total below it. With no periods this would be row
            // 2, above the first one, hence the check of nPeriods before the chart.
            const auto last = static_cast<lxw_row_t>(firstRow + nPeriods - 1);
            chart_series_set_categories(s, f.sheet, firstRow, 0, last, 0);
            chart_series_set_values(s, f.sheet, firstRow, static_cast<lxw_col_t>(c + 1), last,
                                    static_cast<lxw_col_t>(c + 1));
            // Refers to the route cell in the header instead of copying its text, so the legend
            // shows the route's name.
            chart_series_set_name_range(s, f.sheet, 0, static_cast<lxw_col_t>(c + 1));
            ++series;
        }
        if (series > 0) {
            chart_title_set_name(chart, family == 0 ? "NPV per period" : "Production per period (t)");
            chart_axis_set_name(chart->x_axis, "Period");
            // The total is in row firstRow + nPeriods, so two empty rows stay between it and the
            // chart.
            worksheet_insert_chart(ws, static_cast<lxw_row_t>(firstRow + nPeriods + 3), 1, chart);
        }
    }
}

// Writes the scenario's settings as titled tables one below the other on a single sheet. `row` is
// shared by all of them and must stand on the next free row whenever a table ends.
void writeParameters(Book& book, const Names& names, IScenario& scenario)
{
    lxw_worksheet* ws = book.sheet("Parameters");
    worksheet_set_column(ws, 0, 0, 26, nullptr);
    worksheet_set_column(ws, 1, 8, 18, nullptr);
    size_t row = 0;
    auto heading = [&](const char* title) {
        // An empty row before each table but the first.
        if (row > 0) ++row;
        text(ws, row++, 0, title, book.title);
    };
    auto header = [&](std::initializer_list<const char*> labels) {
        size_t c = 0;
        for (const char* l : labels) text(ws, row, c++, l, book.bold);
        ++row;
    };
    const std::vector<Id> destinations = scenario.getDestinationIds();
    const std::vector<Id> groups = scenario.getGroupIds();
    const std::vector<Id> models = scenario.getModelIds();
    const std::vector<Period> froms = scenario.getPeriodFroms();
    // Destinations first, then groups. The production table takes its columns from this list, for
    // the header and the values alike, and the constraint tables take their rows from it.
    std::vector<std::pair<RouteType, Id>> routes;
    for (Id d : destinations) routes.emplace_back(RouteType::DESTINATION, d);
    for (Id g : groups) routes.emplace_back(RouteType::GROUP, g);
    // The model's fields of one type that come from the user; variables of another source are left
    // out of the tables.
    auto fieldsOfType = [&](Id m, VariableType type) {
        std::vector<Id> out;
        for (Id v : scenario.getVariableIds(m)) {
            VariableInfo info = names.variable(m, v);
            if (info.type == type && info.source == VariableSource::USER) out.push_back(v);
        }
        return out;
    };

    heading("Periods");
    header({"From", "To", "Timeframe (years)", "Description"});
    for (Period from : froms) {
        PeriodSettings p = scenario.getPeriodSettings(from);
        text(ws, row, 0, periodText(from));
        text(ws, row, 1, periodText(p.to));
        number(ws, row, 2, p.timeframe, book.fine);
        text(ws, row++, 3, p.description);
    }

    heading("Economics");
    EconomicSettings e = scenario.getEconomicSettings();
    header({"Discount rate", "Discount from zero", "Rehandling cost (per t)", "Mining cost (per t)"});
    number(ws, row, 0, e.discountRate, book.fine);
    number(ws, row, 1, e.discountFromZero, book.fine);
    number(ws, row, 2, e.rehandlingStock, book.decimal);
    number(ws, row++, 3, e.miningCost, book.decimal);

    heading("Models");
    header({"Model", "Density (t/m3)", "Density field", "Slope (degrees)", "Slope field"});
    for (Id m : models) {
        ConfigurationSettings c = scenario.getConfigurationSettings(m);
        text(ws, row, 0, names.model(m));
        number(ws, row, 1, c.densityValue, book.fine);
        text(ws, row, 2, names.variableName(m, c.densityVariableId));
        number(ws, row, 3, c.slopeValue, book.decimal);
        text(ws, row++, 4, names.variableName(m, c.slopeVariableId));
    }

    heading("Destinations");
    header({"Destination", "Type", "Stockpile limit (t)"});
    for (Id d : destinations) {
        bool process = names.project->getDestination(d)->getInfo().type == DestinationType::PROCESS;
        text(ws, row, 0, names.destination(d));
        text(ws, row, 1, process ? "Process" : "Dump");
        // A stockpile limit is asked for processes alone; for a dump the cell stays empty. An
        // infinite limit reads "unlimited".
        if (process) number(ws, row, 2, scenario.getStockPileSettings(d).stockLimit, book.integer);
        ++row;
    }

    heading("Recoveries");
    header({"Destination", "Model", "Field", "Recovery", "Recovery field"});
    for (Id d : destinations) {
        for (Id m : models) {
            for (Id v : fieldsOfType(m, VariableType::AVERAGE)) {
                RecoverySettings r = scenario.getRecoverySettings({d, m, v});
                // Written as !(value >= 0) so that NaN counts as "no value" just as a negative one
                // does; `value < 0` would let NaN through. Only a recovery with neither a value
                // nor a field is skipped.
                if (r.variableId == UNDEFINED_ID && !(r.value >= 0)) continue;
                text(ws, row, 0, names.destination(d));
                text(ws, row, 1, names.model(m));
                text(ws, row, 2, names.variableName(m, v));
                if (r.value >= 0) number(ws, row, 3, r.value, book.fine);
                text(ws, row++, 4, names.variableName(m, r.variableId));
            }
        }
    }

    heading("Groups");
    header({"Group", "Destinations"});
    for (Id g : groups) {
        std::string members;
        // Joined as "A, B": the separator goes before each name but the first.
        for (Id d : scenario.getGroupDestinationIds(g)) members += (members.empty() ? "" : ", ") + names.destination(d);
        text(ws, row, 0, names.group(g));
        text(ws, row++, 1, members);
    }

    heading("Production limits (t per period)");
    text(ws, row, 0, "From", book.bold);
    for (size_t r = 0; r < routes.size(); ++r) text(ws, row, r + 1, names.route(routes[r].first, routes[r].second), book.bold);
    ++row;
    for (Period from : froms) {
        text(ws, row, 0, periodText(from));
        for (size_t r = 0; r < routes.size(); ++r)
            number(ws, row, r + 1, scenario.getProduction({from, routes[r].first, routes[r].second}), book.integer);
        ++row;
    }

    heading("Economic value fields");
    header({"From", "Destination", "Model", "Field"});
    for (Period from : froms)
        for (Id d : destinations)
            for (Id m : models) {
                Id v = scenario.getEconomicId({from, d, m});
                // Only combinations with a field set get a row, which keeps the table short.
                if (v == UNDEFINED_ID) continue;
                text(ws, row, 0, periodText(from));
                text(ws, row, 1, names.destination(d));
                text(ws, row, 2, names.model(m));
                text(ws, row++, 3, names.variableName(m, v));
            }

    // Average and sum constraints share one table layout; the type decides which fields are listed
    // and which settings are read.
    auto constraints = [&](const char* title, VariableType type) {
        heading(title);
        header({"From", "Route", "Model", "Field", "Minimum", "Maximum", "Weight field"});
        for (Period from : froms)
            for (const auto& route : routes)
                for (Id m : models)
                    for (Id v : fieldsOfType(m, type)) {
                        PeriodVariableConstraintKey key{from, route.first, route.second, m, v};
                        double lo, hi;
                        // Stays undefined for sum constraints, which have no weight, so their last
                        // cell is empty.
                        Id weight = UNDEFINED_ID;
                        try {
                            if (type == VariableType::AVERAGE) {
                                AverageConstraintSettings s = scenario.getAverageConstraintSettings(key);
                                lo = s.averageMin, hi = s.averageMax, weight = s.weightId;
                            } else {
                                SumConstraintSettings s = scenario.getSumConstraintSettings(key);
                                lo = s.averageMin, hi = s.averageMax;
                            }
                        } catch (const IException& e) {
                            // No constraint stored for this key is the ordinary case and gives no
                            // row. Other errors are passed on and end the report.
                            if (e.code() == ErrorCode::NOT_FOUND) continue;
                            throw;
                        }
                        // With no bound on either side the row would say nothing, unless a weight
                        // field is set: then it is kept, with the missing bounds in words.
                        if (std::isinf(lo) && std::isinf(hi) && weight == UNDEFINED_ID) continue;
                        text(ws, row, 0, periodText(from));
                        text(ws, row, 1, names.route(route.first, route.second));
                        text(ws, row, 2, names.model(m));
                        text(ws, row, 3, names.variableName(m, v));
                        number(ws, row, 4, lo, book.fine);
                        number(ws, row, 5, hi, book.fine);
                        text(ws, row++, 6, names.variableName(m, weight));
                    }
    };
    constraints("Average constraints", VariableType::AVERAGE);
    constraints("Sum constraints", VariableType::SUM);

    heading("Operational constraints (m)");
    header({"From", "Model", "Bottom width", "Mining width", "Mining length", "Vertical advance", "Restrict mining",
            "Force mining"});
    for (Period from : froms)
        for (Id m : models) {
            OperationalConstraintSettings o = scenario.getOperationalConstraintSettings({from, m});
            text(ws, row, 0, periodText(from));
            text(ws, row, 1, names.model(m));
            number(ws, row, 2, o.bottomWidth, book.decimal);
            number(ws, row, 3, o.miningWidth, book.decimal);
            number(ws, row, 4, o.miningLength, book.decimal);
            number(ws, row, 5, o.verticalAdvance, book.decimal);
            // Empty where no surface is set for the restriction, and likewise for the forced
            // mining below.
            text(ws, row, 6, names.surfaceName(m, o.restrictMiningId));
            text(ws, row++, 7, names.surfaceName(m, o.forceMiningId));
        }
}

}  // namespace

// Throws when the workbook cannot be made, written or renamed; the half-made file is then removed
// with its folder. `mode` is given to the finished file by commit().
void writeWorkbook(P project, ITree& tree, IScenario& scenario, IResult& result, uint64_t minedBlocks,
                   const std::string& path, mode_t mode)
{
    // Declared before the Book, so that on an exception the workbook is freed first and the folder
    // removed after it.
    PendingFile pending(path);
    // The spreadsheet writer opens its file by name only: in a folder nobody else may enter.
    const std::string written = pending.createInFolder(mode);
    Names names{project, scenario};
    // Sets the number of period rows on every family sheet, whatever the length of the single
    // columns.
    const size_t nPeriods = result.getInfo().nPeriods;
    std::vector<std::vector<ResultIndicatorKey>> families(7);
    for (const ResultIndicatorKey& k : result.getIndicatorKeys()) {
        int f = familyOf(k);
        if (f >= 0) families[f].push_back(k);
    }
    {
        // Opened under the temporary path, while close() below gets the final one for its message.
        Book book(written);
        writeSummary(book, names, tree, scenario, result, minedBlocks);
        for (int f = 0; f < 7; ++f)
            if (!families[f].empty()) writeFamily(book, names, scenario, result, f, families[f], nPeriods);
        writeParameters(book, names, scenario);
        book.close(path);
    }
    // Reached only when the whole workbook was written without an error.
    pending.commit();
}

}  // namespace oldb::report
