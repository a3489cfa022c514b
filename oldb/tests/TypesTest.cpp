/*
 * Checks that the lookup tables keyed by the enumerations agree with those enumerations, that the
 * Data variant lines up with DataType, and that IException can be handled as a standard exception.
 * The tests share no state and can run in any order. Table reads go through at(), so a missing key
 * throws and fails the test instead of inserting a default.
 */
#include "oldb/Types.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oldb;

TEST(NameTables, CoverEveryMemberOfTheirEnumeration)
{
    // The casts walk raw values, so the enumerators must stay contiguous from 0; one added at 3 is
    // covered only once this bound is raised.
    for (int64_t v = 0; v <= 2; ++v) {
        auto t = static_cast<DataType>(v);
        EXPECT_EQ(DATA_TYPES_NAMES.count(t), 1u);
        EXPECT_EQ(DATA_TYPES_MAX_VALUES.count(t), 1u);
        EXPECT_EQ(DATA_TYPES_MIN_VALUES.count(t), 1u);
    }
    for (int64_t v = 0; v <= 11; ++v) {
        auto t = static_cast<VariableType>(v);
        EXPECT_EQ(VARIABLES_TYPES_NAMES.count(t), 1u) << v;
        EXPECT_EQ(VARIABLES_TYPES_FLAGS.count(t), 1u) << v;
        EXPECT_EQ(VARIABLES_VALID_DATA_TYPES.count(t), 1u) << v;
        EXPECT_EQ(VARIABLES_VALID_UNITS.count(t), 1u) << v;
    }
    for (int64_t v = 0; v <= 7; ++v)
        EXPECT_EQ(VARIABLES_UNITS_NAMES.count(static_cast<VariableUnit>(v)), 1u) << v;
    // The loop above found keys 0 to 11, so a size of 12 rules out any further key; likewise 0 to
    // 7 and 8 for the units.
    EXPECT_EQ(VARIABLES_TYPES_NAMES.size(), 12u);
    EXPECT_EQ(VARIABLES_UNITS_NAMES.size(), 8u);
}

TEST(NameTables, UnitNamesAreTheDisplayedOnes)
{
    EXPECT_EQ(VARIABLES_UNITS_NAMES.at(VariableUnit::TONNAGE_PER_CUBIC_METER), "ton/m3");
    EXPECT_EQ(VARIABLES_UNITS_NAMES.at(VariableUnit::PPM), "ppm");
    EXPECT_EQ(VARIABLES_UNITS_NAMES.at(VariableUnit::PERCENT), "%");
    EXPECT_EQ(VARIABLES_TYPES_NAMES.at(VariableType::ECONOMIC), "Economic value");
    EXPECT_EQ(VARIABLES_TYPES_NAMES.at(VariableType::PREDEFINED_DESTINATIONS),
              "Predefined destinations");
}

TEST(NameTables, AverageHasTwoUnitsPercentFirstAndOthersOne)
{
    const auto& avg = VARIABLES_VALID_UNITS.at(VariableType::AVERAGE);
    // ASSERT rather than EXPECT: a shorter list must end the test before avg[1] is read.
    ASSERT_EQ(avg.size(), 2u);
    EXPECT_EQ(avg[0], VariableUnit::PERCENT);
    EXPECT_EQ(avg[1], VariableUnit::PPM);
    for (const auto& [type, units] : VARIABLES_VALID_UNITS)
        if (type != VariableType::AVERAGE)
            EXPECT_EQ(units.size(), 1u) << static_cast<int>(type);
}

TEST(NameTables, DefaultValueTypeIsTheFirstAllowedOne)
{
    struct Case {
        VariableType type;
        std::vector<DataType> allowed;
    } cases[] = {
        {VariableType::X, {DataType::DOUBLE}},
        {VariableType::ECONOMIC, {DataType::DOUBLE}},
        {VariableType::PREDEFINED_DESTINATIONS, {DataType::INT}},
        {VariableType::SKIP, {DataType::INT, DataType::DOUBLE, DataType::STRING}},
        {VariableType::OTHER, {DataType::INT, DataType::DOUBLE, DataType::STRING}},
    };
    // Vector equality compares length and order as well as content, so moving DOUBLE ahead of INT
    // for SKIP would fail.
    for (const auto& c : cases)
        EXPECT_EQ(VARIABLES_VALID_DATA_TYPES.at(c.type), c.allowed) << static_cast<int>(c.type);
}

TEST(NameTables, ValueBoundsAreInt32AndInfinities)
{
    // std::get throws when the variant holds another alternative, so this pins the stored type
    // along with the value.
    EXPECT_EQ(std::get<int32_t>(DATA_TYPES_MAX_VALUES.at(DataType::INT)), 2147483647);
    EXPECT_EQ(std::get<int32_t>(DATA_TYPES_MIN_VALUES.at(DataType::INT)), -2147483647 - 1);
    const double dmax = std::get<double>(DATA_TYPES_MAX_VALUES.at(DataType::DOUBLE));
    const double dmin = std::get<double>(DATA_TYPES_MIN_VALUES.at(DataType::DOUBLE));
    // isinf accepts either sign, hence the separate comparison with 0.
    EXPECT_TRUE(std::isinf(dmax) && dmax > 0);
    EXPECT_TRUE(std::isinf(dmin) && dmin < 0);
    EXPECT_EQ(std::get<std::string>(DATA_TYPES_MAX_VALUES.at(DataType::STRING)), "");
}

TEST(Data, AlternativeIndexEqualsDataType)
{
    // index() is the alternative's position in the variant, so reordering either the variant or
    // the enumeration alone breaks this.
    EXPECT_EQ(Data(int32_t(3)).index(), static_cast<size_t>(DataType::INT));
    EXPECT_EQ(Data(2.5).index(), static_cast<size_t>(DataType::DOUBLE));
    EXPECT_EQ(Data(std::string("a")).index(), static_cast<size_t>(DataType::STRING));
}

TEST(IException, CarriesMessageAndCodeAndIsARuntimeError)
{
    try {
        throw IException(ErrorCode::NOT_FOUND, "Production of route 3 not found");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Production of route 3 not found");
        // Catching by reference keeps the dynamic type; a copy of the base would be sliced and
        // this cast would give null.
        const auto* ie = dynamic_cast<const IException*>(&e);
        ASSERT_NE(ie, nullptr);
        // Pins the number behind NOT_FOUND, so renumbering ErrorCode shows up here.
        EXPECT_EQ(ie->code(), 5);
        EXPECT_EQ(ie->message(), "Production of route 3 not found");
    }
}
