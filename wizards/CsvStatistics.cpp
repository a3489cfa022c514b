/*
 * Turns a CSV file into variables plus a minimum, maximum and size per column, and turns such
 * values into display text. The work runs in three steps: the parse fills the variables, a serial
 * pass fetches each variable's info and sizes the result table, and a parallel pass fills that
 * table. Each parallel task writes to its own entry and the table does not grow meanwhile, so the
 * results need no lock. The abort and progress callbacks are called from those tasks too and have
 * to bear calls from several threads at once.
 */
#include "wizards/CsvStatistics.h"

#include "common/NumberTexts.h"
#include "data/FailureText.h"
#include "oldb/ImportChecks.h"

#include <QDebug>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

namespace {

// A null pointer or an unset hook counts as "not aborted", so callers need no check of their own.
bool aborted(oldb::ProgressCallbacks* callbacks)
{
    return callbacks && callbacks->aborted && callbacks->aborted(callbacks->context);
}

void report(oldb::ProgressCallbacks* callbacks, double value)
{
    if (callbacks && callbacks->progress)
        callbacks->progress(callbacks->context, value);
}

void inform(oldb::ProgressCallbacks* callbacks, const std::string& text)
{
    if (callbacks && callbacks->info)
        callbacks->info(callbacks->context, text);
}

// Alternative 0 is an int32 and 1 a double; anything else yields 0.0, which is why callers test
// for text (index 2) before they trust the number.
double asNumber(const oldb::Data& value)
{
    if (value.index() == 0)
        return double(std::get<int32_t>(value));
    if (value.index() == 1)
        return std::get<double>(value);
    return 0.0;
}

struct ColumnRef {
    size_t variable;
    size_t column;
};

}  // namespace

CsvParseOutcome parseCsvWithStatistics(const QString& path, oldb::ProgressCallbacks* callbacks)
{
    CsvParseOutcome out;
    // The parse reports 0..1; the statistics take the last tenth of the bar.
    oldb::ProgressCallbacks scaled;
    oldb::ProgressCallbacks* parseCallbacks = nullptr;
    if (callbacks) {
        scaled = *callbacks;
        // The lambda calls the caller's original hook, not the copy it sits in, so it does not
        // call itself. A parse value of 0.5 arrives as 0.45. With no progress hook the copy stays
        // unset as well.
        if (callbacks->progress)
            scaled.progress = [callbacks](void* context, double value) { callbacks->progress(context, 0.9 * value); };
        parseCallbacks = &scaled;
    }
    std::vector<std::string> warnings;
    try {
        out.variables = oldb::parseCsvVariables(path.toUtf8().toStdString(), parseCallbacks, warnings);
    } catch (const oldb::IException& e) {
        // An abort fills both the flag and the error text, but is not logged as an error.
        out.cancelled = e.code() == oldb::ErrorCode::ABORTED;
        out.error = QString::fromUtf8(e.message().c_str());
        if (!out.cancelled)
            qWarning() << "Error parser csv:" << out.error;
        return out;
    } catch (...) {
        out.error = failure::currentMessage();
        qWarning() << "Error parser csv:" << failure::currentText();
        // An empty error would read as success to the caller, so a failure without a message gets
        // a text here.
        if (out.error.isEmpty())
            out.error = QStringLiteral("unknown error.");
        return out;
    }
    for (const std::string& warning : warnings)
        out.warnings << QString::fromUtf8(warning.c_str());

    // A flat work list lets the pool share out columns across variables. Variables with 2 and 1
    // columns give {0,0}, {0,1}, {1,0}.
    std::vector<ColumnRef> columns;
    try {
        for (size_t i = 0; i < out.variables.size(); ++i) {
            out.infos.push_back(out.variables[i]->getInfo());
            // Creates nColumns default entries at once. The tasks below hold references into these
            // vectors, so they must have their final size before the first task starts.
            out.statistics.emplace_back(out.infos.back().nColumns);
            for (size_t c = 0; c < out.infos.back().nColumns; ++c)
                columns.push_back({i, c});
        }
    } catch (...) {
        // The three lists run in parallel by variable index, so a failure halfway through empties
        // them all rather than leaving different lengths.
        out.variables.clear();
        out.infos.clear();
        out.statistics.clear();
        out.error = failure::currentMessage();
        return out;
    }
    if (aborted(callbacks)) {
        out.cancelled = true;
        return out;
    }

    inform(callbacks, "Computing the statistics of the columns");
    std::atomic<size_t> done{0};
    const size_t total = columns.size();
    // One column per task: the scans are independent and long for large models.
    QtConcurrent::blockingMap(columns, [&](const ColumnRef& ref) {
        // After an abort the remaining tasks return at once, and their entries keep the defaults
        // with readable false.
        if (aborted(callbacks))
            return;
        CsvColumnStatistics& s = out.statistics[ref.variable][ref.column];
        try {
            std::shared_ptr<oldb::IColumn> column = out.variables[ref.variable]->readColumn(ref.column);
            const oldb::ColumnInfo info = column->getInfo();
            s.size = info.size;
            s.dataType = info.dataType;
            s.minimum = column->getMinData();
            s.maximum = column->getMaxData();
            // Without any value the column reports its type's extremes, minimum above maximum.
            s.hasValues = s.minimum.index() == 2 || !(asNumber(s.minimum) > asNumber(s.maximum));
            // Set last, so a throw from any call above leaves the column unreadable even when its
            // size is already filled in.
            s.readable = true;
        } catch (...) {
            // A failure stays with its column: the other tasks go on and the outcome's error is
            // not touched.
            qDebug() << "Error column statistics: " << failure::currentText();
        }
        // The atomic increment gives each task its own count, failed columns included. With 4
        // columns the second to finish reports 0.9 + 0.1 * 2 / 4 = 0.95.
        const size_t finished = ++done;
        report(callbacks, 0.9 + 0.1 * double(finished) / double(total));
    });
    // On a cancel the variables and the statistics gathered so far stay in the outcome, so the
    // flag must be checked before they are used.
    if (aborted(callbacks)) {
        out.cancelled = true;
        out.error = QStringLiteral("The operation was cancelled.");
    }
    return out;
}

QString formatStatistic(const oldb::Data& value, oldb::VariableType type, oldb::DataType dataType)
{
    const QString text = variantToText(value);
    if (value.index() == 2)
        return text;
    const double number = asNumber(value);
    // Infinity and NaN have no useful text and come out empty.
    if (!std::isfinite(number))
        return QString();
    // Fixed decimals of such a number are hundreds of digits wide and none of them tell.
    const bool huge = std::fabs(number) >= 1e15;
    // The field type is tested before the data type, so an integer economic value of 1500 is also
    // written with two decimals.
    if (type == oldb::VariableType::ECONOMIC)
        return QStringLiteral("$ ") +
               (huge ? QString::asprintf("%.2e", number) : formatLocaleNumber(QString::asprintf("%.2f", number)));
    if (dataType == oldb::DataType::DOUBLE)
        return huge ? QString::asprintf("%.4e", number) : formatLocaleNumber(QString::asprintf("%.4f", number));
    if (dataType == oldb::DataType::INT)
        return formatLocaleNumber(text);
    return text;
}
