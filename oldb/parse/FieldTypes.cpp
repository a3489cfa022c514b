#include "oldb/parse/FieldTypes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>

namespace oldb {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

const std::vector<DataType>& validDataTypes(VariableType type)
{
    static const std::vector<DataType> none;
    auto it = VARIABLES_VALID_DATA_TYPES.find(type);
    return it == VARIABLES_VALID_DATA_TYPES.end() ? none : it->second;
}

const std::vector<VariableUnit>& validUnits(VariableType type)
{
    static const std::vector<VariableUnit> none;
    auto it = VARIABLES_VALID_UNITS.find(type);
    return it == VARIABLES_VALID_UNITS.end() ? none : it->second;
}

}  // namespace

HeaderName splitHeaderName(std::string_view text)
{
    HeaderName out;
    std::string_view s = trim(text);
    if (!s.empty()) {
        if (auto t = typeOfPrefix(s.front())) {
            out.prefixType = t;
            s = trim(s.substr(1));
        }
    }
    out.full = std::string(s);
    // A trailing "{k}" with optional blanks inside the braces marks a simulation column.
    if (s.size() >= 3 && s.back() == '}') {
        size_t open = s.rfind('{');
        if (open != std::string_view::npos && open > 0) {
            std::string_view inner = trim(s.substr(open + 1, s.size() - open - 2));
            bool digits = !inner.empty() && inner.size() <= 9 &&
                          std::all_of(inner.begin(), inner.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
            std::string_view base = trim(s.substr(0, open));
            if (digits && !base.empty()) {
                out.index = static_cast<unsigned>(std::stoul(std::string(inner)));
                s = base;
            }
        }
    }
    out.base = std::string(s);
    return out;
}

HeaderGrouping groupHeaderColumns(const std::vector<std::string>& cells)
{
    HeaderGrouping g;
    std::map<std::string, size_t> fieldOfName;           // plain columns seen so far
    std::map<std::pair<size_t, unsigned>, size_t> simulations;  // (field, k) -> column
    for (size_t c = 0; c < cells.size(); ++c) {
        const HeaderName n = splitHeaderName(cells[c]);
        if (n.full.empty())
            throw IException(ErrorCode::PARSE,
                             "Column " + std::to_string(c + 1) + " of the header has no name.");
        auto base = n.index ? fieldOfName.find(n.base) : fieldOfName.end();
        if (base != fieldOfName.end()) {
            auto [it, fresh] = simulations.emplace(std::make_pair(base->second, *n.index), c);
            if (!fresh)
                throw IException(ErrorCode::PARSE,
                                 "Columns " + std::to_string(it->second + 1) + " and " +
                                     std::to_string(c + 1) + " of the header both name the field '" +
                                     n.base + " {" + std::to_string(*n.index) + "}'.");
            g.fieldOfColumn.push_back(base->second);
            continue;
        }
        auto [it, fresh] = fieldOfName.emplace(n.full, g.fieldNames.size());
        if (!fresh) {
            size_t first = 0;
            while (g.fieldOfColumn[first] != it->second) ++first;
            throw IException(ErrorCode::PARSE, "Columns " + std::to_string(first + 1) + " and " +
                                                   std::to_string(c + 1) +
                                                   " of the header both name the field '" +
                                                   n.full + "'.");
        }
        g.fieldOfColumn.push_back(g.fieldNames.size());
        g.fieldNames.push_back(n.full);
        g.fieldPrefixTypes.push_back(n.prefixType);
    }
    return g;
}

char typePrefix(VariableType type)
{
    switch (type) {
    case VariableType::ECONOMIC: return '$';
    case VariableType::AVERAGE: return '%';
    case VariableType::DENSITY: return '@';
    case VariableType::RECOVERY: return '*';
    case VariableType::SLOPE: return '/';
    case VariableType::SUM: return '#';
    case VariableType::PREDEFINED_DESTINATIONS: return '+';
    case VariableType::SKIP: return '!';
    case VariableType::OTHER: return '-';
    default: return 0;
    }
}

std::optional<VariableType> typeOfPrefix(char c)
{
    switch (c) {
    case '$': return VariableType::ECONOMIC;
    case '%': return VariableType::AVERAGE;
    case '@': return VariableType::DENSITY;
    case '*': return VariableType::RECOVERY;
    case '/': return VariableType::SLOPE;
    case '#': return VariableType::SUM;
    case '+': return VariableType::PREDEFINED_DESTINATIONS;
    case '!': return VariableType::SKIP;
    case '-': return VariableType::OTHER;
    default: return std::nullopt;
    }
}

std::optional<VariableType> coordinateTypeOfName(std::string_view name)
{
    static const char* const xs[] = {"X", "XC", "EAST", "EASTING", "XCENTRE", "XCENTER",
                                     "X_CENTRE", "X_CENTER", "XCEN", "MIDX"};
    static const char* const ys[] = {"Y", "YC", "NORTH", "NORTHING", "YCENTRE", "YCENTER",
                                     "Y_CENTRE", "Y_CENTER", "YCEN", "MIDY"};
    static const char* const zs[] = {"Z", "ZC", "ELEV", "ELEVATION", "ZCENTRE", "ZCENTER",
                                     "Z_CENTRE", "Z_CENTER", "ZCEN", "MIDZ", "RL"};
    const std::string u = upper(trim(name));
    for (const char* n : xs)
        if (u == n) return VariableType::X;
    for (const char* n : ys)
        if (u == n) return VariableType::Y;
    for (const char* n : zs)
        if (u == n) return VariableType::Z;
    return std::nullopt;
}

DataType defaultDataType(VariableType type)
{
    const auto& v = validDataTypes(type);
    return v.empty() ? DataType::DOUBLE : v.front();
}

VariableUnit defaultUnit(VariableType type)
{
    const auto& v = validUnits(type);
    return v.empty() ? VariableUnit::UNDEFINED : v.front();
}

bool isValidDataType(VariableType type, DataType dataType)
{
    const auto& v = validDataTypes(type);
    return std::find(v.begin(), v.end(), dataType) != v.end();
}

bool isValidUnit(VariableType type, VariableUnit unit)
{
    const auto& v = validUnits(type);
    return std::find(v.begin(), v.end(), unit) != v.end();
}

void updateMinMax(CsvColumn& column)
{
    switch (column.dataType) {
    case DataType::INT: {
        if (column.ints.empty()) {
            column.min = std::numeric_limits<int32_t>::max();
            column.max = std::numeric_limits<int32_t>::min();
            return;
        }
        auto [lo, hi] = std::minmax_element(column.ints.begin(), column.ints.end());
        column.min = *lo;
        column.max = *hi;
        return;
    }
    case DataType::DOUBLE: {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        for (double v : column.doubles) {
            // NaN fails both comparisons and is skipped.
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        column.min = lo;
        column.max = hi;
        return;
    }
    case DataType::STRING: {
        if (column.strings.empty()) {
            column.min = std::string();
            column.max = std::string();
            return;
        }
        auto [lo, hi] = std::minmax_element(column.strings.begin(), column.strings.end());
        column.min = *lo;
        column.max = *hi;
        return;
    }
    }
}

size_t CsvColumn::size() const
{
    switch (dataType) {
    case DataType::INT: return ints.size();
    case DataType::DOUBLE: return doubles.size();
    case DataType::STRING: return strings.size();
    }
    return 0;
}

const void* CsvColumn::rawData() const
{
    switch (dataType) {
    case DataType::INT: return ints.empty() ? nullptr : ints.data();
    case DataType::DOUBLE: return doubles.empty() ? nullptr : doubles.data();
    case DataType::STRING: return strings.empty() ? nullptr : strings.data();
    }
    return nullptr;
}

void convertFieldType(CsvField& field, VariableType type)
{
    const DataType target = isValidDataType(type, field.dataType) ? field.dataType
                                                                  : defaultDataType(type);
    if (target != field.dataType) {
        if (field.dataType == DataType::STRING)
            throw IException(ErrorCode::INVALID_ARGUMENT,
                             "The field '" + field.name + "' holds text and cannot become " +
                                 VARIABLES_TYPES_NAMES.at(type) + ".");
        if (target == DataType::STRING)
            throw IException(ErrorCode::INVALID_ARGUMENT,
                             "The field '" + field.name + "' cannot be turned into text.");
        // Check every column first so that a refusal leaves the field untouched.
        if (target == DataType::INT) {
            for (const CsvColumn& c : field.columns)
                for (double v : c.doubles)
                    if (!std::isnan(v) && !(std::fabs(v) <= 2147483647.0))
                        throw IException(ErrorCode::INVALID_ARGUMENT,
                                         "The field '" + field.name +
                                             "' holds values outside the integer range and "
                                             "cannot become " +
                                             VARIABLES_TYPES_NAMES.at(type) + ".");
        }
        for (CsvColumn& c : field.columns) {
            if (target == DataType::DOUBLE) {
                c.doubles.assign(c.ints.begin(), c.ints.end());
                impl::IntVector().swap(c.ints);
            } else {
                c.ints.resize(c.doubles.size());
                for (size_t i = 0; i < c.doubles.size(); ++i) {
                    double v = c.doubles[i];
                    c.ints[i] = std::isnan(v) ? 0 : static_cast<int32_t>(std::lround(v));
                }
                impl::DoubleVector().swap(c.doubles);
            }
            c.dataType = target;
            updateMinMax(c);
        }
        field.dataType = target;
    }
    field.type = type;
    if (!isValidUnit(type, field.unit)) field.unit = defaultUnit(type);
}

}  // namespace oldb
