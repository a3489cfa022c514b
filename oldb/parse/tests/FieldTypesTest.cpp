/*
 * Checks how a column header is split into name, type prefix and simulation index, and how a field
 * is converted to another variable type. convertFieldType() works in place: it can switch the
 * stored values between integers and doubles, refresh the limits and replace the unit, or throw
 * when the data does not fit.
 */
#include "oldb/parse/FieldTypes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oldb;

namespace {

// Builds a field with one column and leaves its variable type and unit at their defaults. The
// limits are computed after the values are assigned and before the column is moved into the field.
CsvField doubleField(std::vector<double> values)
{
    CsvField f;
    f.name = "f";
    f.dataType = DataType::DOUBLE;
    CsvColumn c;
    c.dataType = DataType::DOUBLE;
    c.doubles.assign(values.begin(), values.end());
    updateMinMax(c);
    f.columns.push_back(std::move(c));
    return f;
}

}  // namespace

TEST(FieldTypes, SplitsPrefixAndSimulationIndex)
{
    // Braces count as an index only when they hold digits and follow a name, so "{3}" and "Cu {x}"
    // stay whole. Spaces around the name and inside the braces are dropped: " Cu{ 12 } " gives
    // "Cu" and 12.
    struct Case {
        const char* text;
        const char* base;
        bool prefixed;
        int index;  // -1 = none
    } cases[] = {
        {"%Cu {2}", "Cu", true, 2}, {" Cu{ 12 } ", "Cu", false, 12}, {"Cu {x}", "Cu {x}", false, -1},
        {"{3}", "{3}", false, -1},  {"$ Value", "Value", true, -1},  {"Cu", "Cu", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HeaderName n = splitHeaderName(c.text);
        EXPECT_EQ(n.base, c.base);
        EXPECT_EQ(n.prefixType.has_value(), c.prefixed);
        EXPECT_EQ(n.index ? static_cast<int>(*n.index) : -1, c.index);
    }
}

TEST(FieldTypes, PrefixTableIsItsOwnInverse)
{
    for (int t = 0; t <= 11; ++t) {
        auto type = static_cast<VariableType>(t);
        char p = typePrefix(type);
        // A zero character marks a type without a prefix, which leaves nothing to map back.
        if (p == 0) continue;
        EXPECT_EQ(typeOfPrefix(p), type);
    }
    EXPECT_FALSE(typeOfPrefix('a').has_value());
}

TEST(FieldTypes, ConvertsIntegersToDecimalsExactly)
{
    CsvField f;
    f.name = "g";
    f.dataType = DataType::INT;
    CsvColumn c;
    c.dataType = DataType::INT;
    c.ints = {1, -7};
    f.columns.push_back(c);
    convertFieldType(f, VariableType::AVERAGE);
    EXPECT_EQ(f.dataType, DataType::DOUBLE);
    EXPECT_EQ(f.columns[0].doubles, (std::vector<double>{1, -7}));
    // The limits were never computed for the integer column, so -7 must come from the conversion.
    // std::get throws if the variant does not hold a double.
    EXPECT_EQ(std::get<double>(f.columns[0].min), -7);
    EXPECT_EQ(f.unit, VariableUnit::PERCENT);
    EXPECT_EQ(f.type, VariableType::AVERAGE);
}

TEST(FieldTypes, RoundsDecimalsForPredefinedDestinations)
{
    CsvField f = doubleField({1.4, 2.5, std::nan("")});
    convertFieldType(f, VariableType::PREDEFINED_DESTINATIONS);
    EXPECT_EQ(f.dataType, DataType::INT);
    // 2.5 rounds up to 3, and the missing value becomes 0 because an integer cannot hold NaN.
    EXPECT_EQ(f.columns[0].ints, (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(f.unit, VariableUnit::DESTINATION_INDEX);
}

TEST(FieldTypes, KeepsAValidUnitAndRefusesImpossibleCasts)
{
    CsvField f = doubleField({0.5});
    // PPM differs from the PERCENT that an average receives by default, so the check shows that a
    // fitting unit is kept.
    f.unit = VariableUnit::PPM;
    f.type = VariableType::AVERAGE;
    convertFieldType(f, VariableType::AVERAGE);
    EXPECT_EQ(f.unit, VariableUnit::PPM);

    // 3e9 lies above the int32_t maximum of 2147483647, so the conversion must throw rather than
    // overflow.
    CsvField big = doubleField({3e9});
    EXPECT_THROW(convertFieldType(big, VariableType::PREDEFINED_DESTINATIONS), IException);
    EXPECT_EQ(big.dataType, DataType::DOUBLE);  // untouched after a refusal

    // The field has no columns, so the refusal rests on its data type alone.
    CsvField text;
    text.name = "Rock";
    text.dataType = DataType::STRING;
    try {
        convertFieldType(text, VariableType::DENSITY);
        FAIL() << "text became a density";
    } catch (const IException& e) {
        EXPECT_EQ(e.code(), ErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(e.message(), "The field 'Rock' holds text and cannot become Density.");
    }
    convertFieldType(text, VariableType::OTHER);  // text may stay an ordinary field
    EXPECT_EQ(text.type, VariableType::OTHER);
}
