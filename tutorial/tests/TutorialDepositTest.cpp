#include "tutorial/TutorialDeposit.h"

#include "oldb/parse/CsvReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace oldb;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(TutorialDeposit, FileReadsBackWithTheExpectedFieldsAndIsReproducible)
{
    const std::string a = ::testing::TempDir() + "/tutorial_a";
    const std::string b = ::testing::TempDir() + "/tutorial_b";
    const std::string pathA = tutorial::writeTutorialCsv(a);
    const std::string pathB = tutorial::writeTutorialCsv(b);
    EXPECT_EQ(std::filesystem::path(pathA).filename(), "Rivazu_Strategy_Optimization.csv");
    const std::string bytes = slurp(pathA);
    EXPECT_EQ(bytes, slurp(pathB));

    CsvModel m = readCsvModel(pathA);
    EXPECT_GT(m.blockCount, 90000u);
    EXPECT_LT(m.blockCount, 110000u);
    EXPECT_TRUE(m.warnings.empty());
    struct Expected {
        const char* name;
        VariableType type;
        DataType dataType;
    } expected[] = {
        {"X", VariableType::X, DataType::DOUBLE},
        {"Y", VariableType::Y, DataType::DOUBLE},
        {"Z", VariableType::Z, DataType::DOUBLE},
        {"CU", VariableType::AVERAGE, DataType::DOUBLE},
        {"AU", VariableType::AVERAGE, DataType::DOUBLE},
        {"DENSITY", VariableType::DENSITY, DataType::DOUBLE},
        {"SLOPE", VariableType::SLOPE, DataType::DOUBLE},
        {"ROCK", VariableType::OTHER, DataType::INT},
        {"TONNES", VariableType::SUM, DataType::DOUBLE},
        {"PLANT_VALUE", VariableType::ECONOMIC, DataType::DOUBLE},
        {"DUMP_VALUE", VariableType::ECONOMIC, DataType::DOUBLE},
    };
    ASSERT_EQ(m.fields.size(), std::size(expected));
    for (size_t i = 0; i < m.fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(m.fields[i].name, expected[i].name);
        EXPECT_EQ(m.fields[i].type, expected[i].type);
        EXPECT_EQ(m.fields[i].dataType, expected[i].dataType);
        EXPECT_EQ(m.fields[i].columns.size(), 1u);
    }
}

TEST(TutorialDeposit, LooksLikeAnOreBody)
{
    const tutorial::TutorialDeposit d = tutorial::generateTutorialDeposit();
    const size_t n = d.blockCount();
    size_t ore = 0, highGrade = 0;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_GT(d.cu[i], 0);
        EXPECT_GE(d.rock[i], 1);
        EXPECT_LE(d.rock[i], 4);
        EXPECT_GT(d.density[i], 2.2);
        EXPECT_LT(d.density[i], 2.9);
        EXPECT_LT(d.dumpValue[i], 0);
        if (d.plantValue[i] > d.dumpValue[i]) ++ore;
        if (d.cu[i] > 0.6) ++highGrade;
    }
    // Some ore, mostly waste, and a high-grade core.
    EXPECT_GT(ore, n / 20);
    EXPECT_LT(ore, n / 2);
    EXPECT_GT(highGrade, 500u);
    // Continuity: neighbouring blocks along x differ far less than random pairs.
    double near = 0, far = 0;
    size_t pairs = 0;
    for (size_t i = 1; i < n; ++i) {
        if (d.y[i] != d.y[i - 1] || d.z[i] != d.z[i - 1] || d.x[i] - d.x[i - 1] != 20) continue;
        near += std::abs(d.cu[i] - d.cu[i - 1]);
        far += std::abs(d.cu[i] - d.cu[(i * 7919) % n]);
        ++pairs;
    }
    ASSERT_GT(pairs, 1000u);
    EXPECT_LT(near * 3, far);
}
