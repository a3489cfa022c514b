// Feeds arbitrary bytes to the CSV reader; whatever it accepts must survive a
// write and a second read with the same rows, fields and numbers.

#include "oldb/parse/CsvReader.h"
#include "oldb/parse/CsvWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace oldb;

namespace {

// Lets an INT column be compared with a DOUBLE one, as a 32-bit integer fits a double exactly.
// Text columns have no number here, so the caller must skip them.
double numberAt(const CsvColumn& c, size_t i)
{
    return c.dataType == DataType::INT ? static_cast<double>(c.ints[i]) : c.doubles[i];
}

// Aborts instead of using assert(), which vanishes in builds with NDEBUG; the fuzzer records an
// abort as a crash.
void require(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CsvReadOptions options;
    // The read on one thread is the reference for the two comparisons that follow.
    options.threads = 1;
    CsvModel first;
    std::string error;
    try {
        first = readCsvModelText(text, nullptr, options);
    } catch (const IException& e) {
        // From here on an empty error means that the text was accepted.
        error = e.message();
    }
    // Counted and parsed in pieces of a few bytes on several threads: the same outcome.
    CsvReadOptions pieces;
    pieces.threads = 3;
    // Gives 1 to 13 bytes, depending on the input: 30 bytes give 1 + 4 = 5, so cuts fall inside
    // cells, quotes and line ends.
    pieces.pieceBytes = 1 + size % 13;
    try {
        const CsvModel again = readCsvModelText(text, nullptr, pieces);
        // Requiring an empty error also catches a text that the first read refused and this one
        // accepts.
        require(error.empty() && again.blockCount == first.blockCount && again.fields.size() == first.fields.size() &&
                again.warnings == first.warnings);
        for (size_t f = 0; f < first.fields.size(); ++f) {
            const CsvField& a = first.fields[f];
            const CsvField& b = again.fields[f];
            require(a.name == b.name && a.dataType == b.dataType && a.columns.size() == b.columns.size());
            for (size_t c = 0; c < a.columns.size(); ++c) {
                require(a.columns[c].ints == b.columns[c].ints && a.columns[c].strings == b.columns[c].strings &&
                        a.columns[c].doubles.size() == b.columns[c].doubles.size());
                for (size_t i = 0; i < a.columns[c].doubles.size(); ++i) {
                    const double x = a.columns[c].doubles[i], y = b.columns[c].doubles[i];
                    // NaN is not equal to itself, so two of them count as a match; 0 and -0
                    // compare equal.
                    require((std::isnan(x) && std::isnan(y)) || x == y);
                }
            }
        }
    } catch (const IException& e) {
        // Both reads must refuse with the same message. If the first one accepted, error is empty
        // and does not match.
        require(e.message() == error);
    }
    // Refused input has no model to write, so the round trip is left out.
    if (!error.empty()) return 0;
    require(first.blockCount > 0);
    const std::string written = writeCsvModelText(viewsOf(first));
    CsvModel second;
    try {
        second = readCsvModelText(written, nullptr, options);
    } catch (const IException&) {
        std::abort();  // our own output must read back
    }
    require(second.blockCount == first.blockCount);
    require(second.fields.size() == first.fields.size());
    for (const CsvField& a : first.fields) {
        // Fields are matched by name, so their order may differ between the two reads.
        const CsvField* b = nullptr;
        for (const CsvField& f : second.fields)
            if (f.name == a.name) b = &f;
        require(b && b->columns.size() == a.columns.size());
        // Text on either side has no numbers to compare; the name and the column count have been
        // checked already.
        if (a.dataType == DataType::STRING || b->dataType == DataType::STRING) continue;
        for (size_t c = 0; c < a.columns.size(); ++c)
            for (size_t i = 0; i < first.blockCount; ++i) {
                const double x = numberAt(a.columns[c], i), y = numberAt(b->columns[c], i);
                require((std::isnan(x) && std::isnan(y)) || x == y);
            }
    }
    return 0;
}
