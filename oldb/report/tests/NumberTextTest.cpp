// One text for a number wherever it becomes text: a text field's cell, the CSV export of a
// model and the report's CSV files. The model export once took a fixed-point path of its
// own ("0.0001" where the others wrote "1e-04"), and a NaN with its sign bit set (what
// 0/0 gives on this hardware) became "-nan" in a text field.
#include "oldb/NumberText.h"
#include "oldb/oldb.h"
#include "oldb/parse/CsvReader.h"
#include "oldb/parse/CsvWriter.h"
#include "oldb/report/ReportFiles.h"

#include "TempProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

using namespace oldb;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
    double value;
    const char* text;  ///< in a text field; the CSV cell is the same, or empty when not finite
};

const Case kCases[] = {
    {0.0001, "1e-04"},
    {0.0005, "5e-04"},
    {0.000012, "1.2e-05"},
    {0.00012, "0.00012"},
    {0.001, "0.001"},
    {1e-7, "1e-07"},
    {0.1, "0.1"},
    {1234.5, "1234.5"},
    {100000.0, "100000"},
    {123456789012.0, "123456789012"},
    {9007199254740994.0, "9007199254740994"},  // 2^53 + 2
    {1e21, "1e+21"},
    {-0.0, "-0"},
    {kNaN, "nan"},
    {-kNaN, "nan"},
    {kInf, "inf"},
    {-kInf, "-inf"},
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// The cells of the one column of a CSV text, header left out.
std::vector<std::string> cellsOf(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) out.push_back(line == "\"\"" ? "" : line);
    return out;
}

std::vector<std::string> modelExportCells(const std::vector<double>& values)
{
    const std::vector<CsvFieldView> fields{{"v", VariableType::OTHER, {{DataType::DOUBLE, values.data(), values.size()}}}};
    return cellsOf(writeCsvModelText(fields));
}

std::vector<std::string> reportCells(const std::vector<double>& values)
{
    const oldb::testing::TempDir dir;
    report::PendingFile pending(dir.file("Surface-1.csv"));
    report::CsvOut out(pending, 0600);
    out.text("v");
    out.endRow();
    for (double v : values) {
        out.number(v);
        out.endRow();
    }
    out.close();
    pending.commit();
    return cellsOf(oldb::testing::slurp(pending.finalPath()));
}

std::vector<std::string> textFieldCells(const std::vector<double>& values)
{
    auto column = createColumn(DataType::STRING, values.size());
    std::vector<std::string> out;
    for (size_t i = 0; i < values.size(); ++i) {
        column->setData(i, values[i]);
        out.push_back(std::get<std::string>(column->getData(i)));
    }
    return out;
}

}  // namespace

TEST(NumberTextRegression, TextFieldsTheModelExportAndTheReportSpellANumberAlike)
{
    std::vector<double> values;
    for (const Case& c : kCases) values.push_back(c.value);
    const std::vector<std::string> text = textFieldCells(values), exported = modelExportCells(values),
                                   reported = reportCells(values);
    ASSERT_EQ(exported.size(), values.size());
    ASSERT_EQ(reported.size(), values.size());
    // Read back by the CSV reader: the file the export wrote with a row per case.
    std::string csv = "v\n";
    for (const std::string& cell : exported) csv += (cell.empty() ? "\"\"" : cell) + "\n";
    const CsvModel back = readCsvModelText(csv);
    ASSERT_EQ(back.fields.size(), 1u);
    const auto& read = back.fields[0].columns[0].doubles;
    ASSERT_EQ(read.size(), values.size());

    for (size_t i = 0; i < values.size(); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(std::string(c.text) + (std::signbit(c.value) ? " (sign bit set)" : ""));
        const std::string cell = std::isfinite(c.value) ? c.text : "";
        EXPECT_EQ(text[i], c.text) << "a text field";
        EXPECT_EQ(exported[i], cell) << "the model's CSV export";
        EXPECT_EQ(reported[i], cell) << "the report's CSV";
        const std::optional<double> again = readNumber(text[i]);
        ASSERT_TRUE(again);
        EXPECT_TRUE(std::isnan(c.value) ? std::isnan(*again) : sameBits(*again, c.value)) << "the text reads back";
        if (std::isfinite(c.value)) EXPECT_TRUE(sameBits(read[i], c.value)) << "the CSV cell reads back";
        else EXPECT_TRUE(std::isnan(read[i])) << "a missing value";
    }
}

// Block values of at most six decimals take a quicker way in the export; whatever way a
// value takes, its text is the stored one. Values near the edges of that way: small and
// large magnitudes, the neighbouring doubles of short decimals.
TEST(NumberTextRegression, EveryNumberOfTheModelExportIsItsStoredText)
{
    std::mt19937_64 random(20261217);
    std::vector<double> values;
    for (int exponent = -8; exponent <= 17; ++exponent) {
        const double scale = std::pow(10.0, exponent);
        for (int k = 0; k <= 7; ++k) {
            std::uniform_int_distribution<long long> digits(1, 9999999);
            for (int i = 0; i < 60; ++i) {
                const double v = std::round(static_cast<double>(digits(random)) / 1e7 * scale * std::pow(10.0, k)) /
                                 std::pow(10.0, k);
                for (double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, kInf)}) values.push_back(w);
            }
        }
    }
    // Up to 17 digits, where a decimal of k places is no longer the only one that reads
    // back as its double: m / 10^k from 2^50 to 2^54.
    for (int k = 1; k <= 6; ++k) {
        const double scale = std::pow(10.0, k);
        std::uniform_real_distribution<double> m(std::ldexp(1.0, 50), std::ldexp(1.0, 54));
        for (int i = 0; i < 4000; ++i) values.push_back(std::nearbyint(m(random)) / scale);
    }
    // Any double at all.
    std::uniform_int_distribution<uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        const uint64_t b = bits(random);
        double v;
        std::memcpy(&v, &b, sizeof v);
        values.push_back(v);
    }
    const std::vector<std::string> exported = modelExportCells(values);
    ASSERT_EQ(exported.size(), values.size());
    size_t differing = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string stored = std::isfinite(values[i]) ? storedNumberText(values[i]) : "";
        if (exported[i] != stored && ++differing <= 10)
            ADD_FAILURE() << numberText(values[i]) << ": exported " << exported[i] << ", stored " << stored;
    }
    EXPECT_EQ(differing, 0u) << "of " << values.size();
}
