/*
 * Defines the failure type's two constructors and the constant tables that turn field types, units
 * and data types into texts, bounds and allowed choices. The tables are ordinary dynamically
 * initialised globals, so code in another source file that reads them from its own static
 * initialiser may run before they are built. A const map has no operator[], and at() throws
 * std::out_of_range for a missing key. A new VariableType therefore needs a row in four tables
 * here, and the compiler reports none that is left out.
 */
#include "oldb/Types.h"

namespace oldb {

// The text is kept twice: the base class serves what() to handlers of std::exception, message_
// serves message(). The in-place flag stays false through its member initialiser.
IException::IException(int code, const std::string& message)
    : std::runtime_error(message), code_(code), message_(message)
{
}

// The flag is stored as passed, beside any code; nothing is added to the message, so the caller
// must word the state of the file into it.
IException::IException(int code, const std::string& message, bool writtenInPlace)
    : std::runtime_error(message), code_(code), message_(message), writtenInPlace_(writtenInPlace)
{
}

const std::unordered_map<DataType, std::string> DATA_TYPES_NAMES{
    {DataType::INT, "int"}, {DataType::DOUBLE, "double"}, {DataType::STRING, "string"}};

// Each value is built from the exact C++ type, so the variant's index matches its key: an int32_t
// gives index 0, DataType::INT.
const std::unordered_map<DataType, Data> DATA_TYPES_MAX_VALUES{
    {DataType::INT, Data(std::numeric_limits<int32_t>::max())},
    {DataType::DOUBLE, Data(std::numeric_limits<double>::infinity())},
    {DataType::STRING, Data(std::string())}};

// For double, numeric_limits::min() is the smallest positive normal number, not the lowest, hence
// the negated infinity; for int32_t, min() is the lowest, -2147483648.
const std::unordered_map<DataType, Data> DATA_TYPES_MIN_VALUES{
    {DataType::INT, Data(std::numeric_limits<int32_t>::min())},
    {DataType::DOUBLE, Data(-std::numeric_limits<double>::infinity())},
    {DataType::STRING, Data(std::string())}};

const std::unordered_map<VariableType, std::string> VARIABLES_TYPES_NAMES{
    {VariableType::X, "X"},
    {VariableType::Y, "Y"},
    {VariableType::Z, "Z"},
    {VariableType::AVERAGE, "Average"},
    {VariableType::DENSITY, "Density"},
    {VariableType::ECONOMIC, "Economic value"},
    {VariableType::RECOVERY, "Recovery"},
    {VariableType::SLOPE, "Slope"},
    {VariableType::SUM, "Sum"},
    {VariableType::PREDEFINED_DESTINATIONS, "Predefined destinations"},
    {VariableType::SKIP, "Skip"},
    {VariableType::OTHER, "Other"}};

// The flag can't be derived from the other tables: AVERAGE and DENSITY both take only DOUBLE, yet
// differ here.
const std::unordered_map<VariableType, bool> VARIABLES_TYPES_FLAGS{
    {VariableType::X, false},
    {VariableType::Y, false},
    {VariableType::Z, false},
    {VariableType::AVERAGE, true},
    {VariableType::DENSITY, false},
    {VariableType::ECONOMIC, true},
    {VariableType::RECOVERY, true},
    {VariableType::SLOPE, false},
    {VariableType::SUM, true},
    {VariableType::PREDEFINED_DESTINATIONS, false},
    {VariableType::SKIP, true},
    {VariableType::OTHER, true}};

const std::unordered_map<VariableUnit, std::string> VARIABLES_UNITS_NAMES{
    {VariableUnit::DEGREE, "degree"},
    {VariableUnit::DESTINATION_INDEX, "destination index"},
    {VariableUnit::METER, "meter"},
    {VariableUnit::MONEY, "money"},
    {VariableUnit::TONNAGE_PER_CUBIC_METER, "ton/m3"},
    {VariableUnit::PERCENT, "%"},
    {VariableUnit::PPM, "ppm"},
    {VariableUnit::UNDEFINED, "undefined"}};

namespace {
// Both lists must stay above the table that copies them, as globals of one source file are
// initialised in order of definition.
const std::vector<DataType> kDoubleOnly{DataType::DOUBLE};
// Order matters: INT comes first and so is the default for SKIP and OTHER fields.
const std::vector<DataType> kAnyType{DataType::INT, DataType::DOUBLE, DataType::STRING};
}  // namespace

const std::unordered_map<VariableType, std::vector<DataType>> VARIABLES_VALID_DATA_TYPES{
    {VariableType::X, kDoubleOnly},
    {VariableType::Y, kDoubleOnly},
    {VariableType::Z, kDoubleOnly},
    {VariableType::AVERAGE, kDoubleOnly},
    {VariableType::DENSITY, kDoubleOnly},
    {VariableType::ECONOMIC, kDoubleOnly},
    {VariableType::RECOVERY, kDoubleOnly},
    {VariableType::SLOPE, kDoubleOnly},
    {VariableType::SUM, kDoubleOnly},
    {VariableType::PREDEFINED_DESTINATIONS, {DataType::INT}},
    {VariableType::SKIP, kAnyType},
    {VariableType::OTHER, kAnyType}};

// No list is empty, so front() is valid for every type: AVERAGE gives PERCENT, and a type without
// a unit gives UNDEFINED.
const std::unordered_map<VariableType, std::vector<VariableUnit>> VARIABLES_VALID_UNITS{
    {VariableType::X, {VariableUnit::METER}},
    {VariableType::Y, {VariableUnit::METER}},
    {VariableType::Z, {VariableUnit::METER}},
    {VariableType::AVERAGE, {VariableUnit::PERCENT, VariableUnit::PPM}},
    {VariableType::DENSITY, {VariableUnit::TONNAGE_PER_CUBIC_METER}},
    {VariableType::ECONOMIC, {VariableUnit::MONEY}},
    {VariableType::RECOVERY, {VariableUnit::PERCENT}},
    {VariableType::SLOPE, {VariableUnit::DEGREE}},
    {VariableType::SUM, {VariableUnit::UNDEFINED}},
    {VariableType::PREDEFINED_DESTINATIONS, {VariableUnit::DESTINATION_INDEX}},
    {VariableType::SKIP, {VariableUnit::UNDEFINED}},
    {VariableType::OTHER, {VariableUnit::UNDEFINED}}};

}  // namespace oldb
