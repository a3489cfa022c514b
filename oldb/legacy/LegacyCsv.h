#pragma once
// The block model CSV of a legacy project: a header of unique names, then rows of the
// same length; RFC 4180 quotes, LF or CRLF, an optional byte order mark.

#include "oldb/report/Steps.h"

#include <functional>
#include <string>
#include <vector>

namespace oldb::legacy {

struct CsvTable {
    std::vector<std::string> names;
    std::vector<bool> numeric;                    ///< per column
    std::vector<std::vector<double>> numbers;     ///< numeric columns; empty or "NaN" cells are NaN
    std::vector<std::vector<std::string>> texts;  ///< text columns
    std::vector<size_t> lines;                    ///< first line of each row, for messages
    size_t rows = 0;
};

/// Reads the whole table. A column is numeric when every cell is a number or empty;
/// `needsNumbers(name)` makes a text cell in that column an error. IException 2 for an
/// unreadable file, 7 (with line and column) for malformed content, 9 when cancelled.
/// Progress runs from `from` to `to`.
CsvTable readCsvTable(const std::string& path, const std::function<bool(const std::string&)>& needsNumbers,
                      const report::Steps& steps, double from, double to);

}  // namespace oldb::legacy
