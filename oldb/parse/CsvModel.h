#pragma once
// Plain results of reading a CSV block model: one field per column group, each with
// typed columns. The object model turns these into variables; nothing here knows
// about projects.

#include "oldb/Types.h"
#include "oldb/impl/ColumnAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oldb {

/// One column of values, stored in the vector of its data type (the other two stay
/// empty). Missing numeric values are NaN and exist only in DOUBLE columns. Numbers are
/// held as a stored column holds them, so that it takes them over without a copy.
struct CsvColumn {
    DataType dataType = DataType::DOUBLE;
    impl::IntVector ints;
    impl::DoubleVector doubles;
    std::vector<std::string> strings;
    /// Smallest and largest value, NaN ignored. Without any value: the type's largest
    /// value as minimum and its smallest as maximum (min > max tells "no value").
    Data min;
    Data max;

    size_t size() const;
    /// Address of the first value in the vector of the data type (null when empty).
    const void* rawData() const;
};

/// One field: a plain CSV column, or a group of columns `<name>`, `<name> {2}`, ...
struct CsvField {
    std::string name;  ///< header text without type prefix and " {k}" suffix
    VariableType type = VariableType::OTHER;  ///< from the prefix, else guessed
    VariableUnit unit = VariableUnit::UNDEFINED;
    DataType dataType = DataType::DOUBLE;  ///< common data type of all columns
    bool typeFromPrefix = false;
    std::vector<size_t> csvColumns;  ///< zero-based CSV column of each column, in CSV order
    std::vector<CsvColumn> columns;
};

/// Everything read from one CSV file.
struct CsvModel {
    std::vector<CsvField> fields;  ///< in the order of their first CSV column
    size_t blockCount = 0;         ///< number of data rows
    std::vector<std::string> warnings;  ///< notes on guesses the user should check
};

}  // namespace oldb
