#pragma once
// The CSV information page's background job: the parse and the statistics of every
// column, computed off the GUI thread so that the page only formats them.

#include "oldb/IVariable.h"
#include "oldb/Types.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// What the page shows of one column of one field.
struct CsvColumnStatistics {
    oldb::Data minimum;
    oldb::Data maximum;
    uint64_t size = 0;
    oldb::DataType dataType = oldb::DataType::DOUBLE;
    bool readable = false;  ///< false when the library failed on this column
    bool hasValues = false; ///< false for a column of missing values only
};

/// The job's result; errors travel as text so that nothing is thrown across threads.
struct CsvParseOutcome {
    std::vector<std::shared_ptr<oldb::IVariable>> variables;
    std::vector<oldb::VariableInfo> infos;                     ///< one per variable
    std::vector<std::vector<CsvColumnStatistics>> statistics;  ///< per variable, per column
    QString error;  ///< the library's message; empty on success
    QStringList warnings;  ///< the reader's notes on its guesses, with line and column
    bool cancelled = false;
};

/// Parses the CSV through the data layer with the callbacks (null for none), then
/// reads every column's minimum, maximum and size on the pool's threads. The parse's
/// progress is scaled to 0..0.9, the statistics fill the rest. Never throws.
CsvParseOutcome parseCsvWithStatistics(const QString& path, oldb::ProgressCallbacks* callbacks);

/// Text of a row 0 or 1 value: economic fields as "$ " and two grouped decimals,
/// doubles with four grouped decimals, integers grouped, text unchanged; numbers of
/// 1e15 and more in exponent form. GUI thread (current locale).
QString formatStatistic(const oldb::Data& value, oldb::VariableType type, oldb::DataType dataType);
