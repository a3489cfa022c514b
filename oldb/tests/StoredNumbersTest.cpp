// Numbers that become stored text keep their spelling: a number put into a text field's
// cell, a numeric column or field turned into text, and the CSV export of a model. Whole
// numbers up to 2^53 keep every digit (a rock code 100000 stays "100000", not "1e+05");
// other values take the shortest text that reads back as the same double.
#include "TempProject.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using namespace oldb;
using oldb::testing::TempDir;

namespace {

constexpr double kTwoTo53 = 9007199254740992.0;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Case {
    double value;
    const char* text;  ///< in a text field
    const char* cell;  ///< in the exported CSV
};

const Case kCases[] = {
    {100000.0, "100000", "100000"},
    {2500000.0, "2500000", "2500000"},
    {1e6, "1000000", "1000000"},
    {-200000.0, "-200000", "-200000"},
    {0.1, "0.1", "0.1"},
    {-3.0, "-3", "-3"},
    {kTwoTo53, "9007199254740992", "9007199254740992"},
    {-kTwoTo53, "-9007199254740992", "-9007199254740992"},
    {kTwoTo53 + 2, "9007199254740994", "9007199254740994"},
    {1e15, "1000000000000000", "1000000000000000"},
    {2.5e15, "2500000000000000", "2500000000000000"},
    {1e16, "1e+16", "1e+16"},
    {1e300, "1e+300", "1e+300"},
    {2.5e-7, "2.5e-07", "2.5e-07"},
    {123456.75, "123456.75", "123456.75"},
    {-0.0, "-0", "-0"},
    // A missing value is an empty cell of the export.
    {kNaN, "nan", ""},
    {kInf, "inf", ""},
    {-kInf, "-inf", ""},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

/// The cases' values over the 24 cells of the small grid, the rest 0.
std::vector<double> cellValues()
{
    std::vector<double> v(24, 0.0);
    for (size_t i = 0; i < kCaseCount; ++i) v[i] = kCases[i].value;
    return v;
}

std::string textAt(IColumn& column, size_t i) { return std::get<std::string>(column.getData(i)); }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

static_assert(sizeof kCases / sizeof kCases[0] <= 24, "the cases fit the small grid");

TEST(StoredNumbersRegression, NumbersPutIntoTextKeepTheirDigits)
{
    TempDir dir;
    const std::string path = dir.file("p.h5");
    Id model = 0, field = 0;
    std::shared_ptr<IVariable> converted;
    {
        P p = createProject(path, "p");
        model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
        auto m = p->getModel(model);
        // A text field whose codes come in as numbers.
        field = m->createVariable(createTemporaryVariable("Rock", VariableType::OTHER, 1, DataType::STRING, 24));
        m->getVariable(field)->pushColumn(0, createColumn(cellValues()));
        // A numeric column made into a text field as a whole.
        VariableInfo info;
        info.name = "Code";
        info.type = VariableType::OTHER;
        info.dataType = DataType::STRING;
        info.unit = VariableUnit::UNDEFINED;
        converted = createDetachedVariable(info, {createColumn(cellValues())});
        p->push();
    }
    P p = readProject(path);
    auto stored = p->getModel(model)->getVariable(field)->readColumn(0);
    auto whole = converted->readColumn(0);
    auto cells = createColumn(DataType::STRING, kCaseCount);
    for (size_t i = 0; i < kCaseCount; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.text);
        cells->setData(i, c.value);
        EXPECT_EQ(textAt(*cells, i), c.text) << "a cell set to the number";
        EXPECT_EQ(textAt(*whole, i), c.text) << "a column turned into text";
        EXPECT_EQ(textAt(*stored, i), c.text) << "a field of the project turned into text";
    }
}

TEST(StoredNumbersRegression, TheCsvExportWritesWholeNumbersInFullAndReadsBackExactly)
{
    TempDir dir;
    P p = createProject(dir.file("p.h5"), "p");
    const Id model = p->createModel("BM", createGrid(oldb::testing::smallGrid()));
    auto m = p->getModel(model);
    m->createVariable(oldb::testing::doubleField("V", VariableType::OTHER, cellValues()));
    m->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(24, 1)));
    const std::string csv = dir.file("out.csv");
    exportModelToCsv(p, model, csv);

    // Rows in cell order: X,Y,Z,V.
    std::istringstream lines(oldb::testing::slurp(csv));
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "X,Y,Z,V");
    auto again = parseCsvVariables(csv);
    ASSERT_EQ(again.size(), 4u);
    auto back = again[3]->readColumn(0);
    for (size_t i = 0; i < kCaseCount; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.substr(line.rfind(',') + 1), c.cell);
        if (std::isfinite(c.value)) EXPECT_TRUE(sameBits(std::get<double>(back->getData(i)), c.value));
    }
}
