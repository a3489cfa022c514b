#include "tutorial/TutorialDeposit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tutorial {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint64_t kSeed = 0x52495641'5A550001ull;  // fixed: the file must never change

// Grid.
constexpr int kNx = 64, kNy = 56, kNz = 36;
constexpr double kDx = 20, kDy = 20, kDz = 15;
constexpr double kOx = 4500, kOy = 7200, kOz = 2565;
constexpr double kBlockVolume = kDx * kDy * kDz;

// Economics (see the header).
constexpr double kCuPrice = 9000, kCuSelling = 700;
constexpr double kAuPrice = 1900, kAuSelling = 5, kGramsPerOunce = 31.1035;
constexpr double kMiningCost = 2.20, kProcessingCost = 8.50, kPlantHaulage = 0.30;

uint64_t mix(uint64_t v)
{
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

/// Value in [-1, 1] attached to a lattice point.
double lattice(int64_t i, int64_t j, int64_t k, uint64_t channel)
{
    uint64_t h = mix(kSeed ^ channel);
    h = mix(h ^ static_cast<uint64_t>(i));
    h = mix(h ^ static_cast<uint64_t>(j));
    h = mix(h ^ static_cast<uint64_t>(k));
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

/// Smooth value noise in [-1, 1] with features of about `scale` metres.
double noise(double x, double y, double z, double scale, uint64_t channel)
{
    const double fx = x / scale, fy = y / scale, fz = z / scale;
    const double bx = std::floor(fx), by = std::floor(fy), bz = std::floor(fz);
    const auto ix = static_cast<int64_t>(bx), iy = static_cast<int64_t>(by),
               iz = static_cast<int64_t>(bz);
    const double tx = smooth(fx - bx), ty = smooth(fy - by), tz = smooth(fz - bz);
    double sum = 0;
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const double w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty) * (dz ? tz : 1 - tz);
        sum += w * lattice(ix + dx, iy + dy, iz + dz, channel);
    }
    return sum;
}

/// Two octaves: continuity over a few hundred metres with local detail.
double fractal(double x, double y, double z, uint64_t channel)
{
    return 0.7 * noise(x, y, z, 160, channel) + 0.3 * noise(x, y, z, 55, channel + 1);
}

double round(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

double topography(double x, double y)
{
    return 2985 + 40 * std::sin(x / 260.0) + 28 * std::cos(y / 310.0) +
           12 * noise(x, y, 0, 240, 90) -
           55 * std::exp(-((x - 5150) * (x - 5150) + (y - 7760) * (y - 7760)) / (450.0 * 450.0));
}

/// Normalised distance from the stock's axis: 1 at the edge of the phyllic shell.
double shellDistance(double x, double y, double z, double centreZ)
{
    const double cx = 5140, cy = 7750;
    const double a = 35 * kPi / 180;  // north-east elongation
    const double u = (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
    const double v = -(x - cx) * std::sin(a) + (y - cy) * std::cos(a);
    const double w = z - centreZ;
    return std::sqrt((u / 330) * (u / 330) + (v / 210) * (v / 210) + (w / 380) * (w / 380));
}

}  // namespace

TutorialDeposit generateTutorialDeposit()
{
    TutorialDeposit d;
    for (int k = 0; k < kNz; ++k)
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) {
                const double x = kOx + (i + 0.5) * kDx;
                const double y = kOy + (j + 0.5) * kDy;
                const double z = kOz + (k + 0.5) * kDz;
                const double surface = topography(x, y);
                if (z > surface) continue;  // air
                const double depth = surface - z;

                const double n1 = fractal(x, y, z, 1);
                const double n2 = fractal(x, y, z, 7);
                const double r = shellDistance(x, y, z, 2620) * (1 + 0.22 * n1);
                const double rAu = shellDistance(x, y, z, 2680) * (1 + 0.25 * n2);

                int rock = r < 0.45 ? 2 : r < 0.85 ? 3 : 4;
                double cu = 0.03 + 0.95 * std::exp(-1.6 * r * r);
                double au = 0.02 + 0.55 * std::exp(-2.2 * rAu * rAu);
                cu *= std::exp(0.18 * noise(x, y, z, 35, 20));
                au *= std::exp(0.25 * noise(x, y, z, 35, 21));
                const bool leached = depth < 40;
                if (leached) {
                    rock = 1;
                    cu *= 0.35;
                } else if (depth < 70) {
                    cu *= 1.45;  // supergene enrichment under the cap
                }
                cu = round(cu, 4);
                au = round(au, 4);

                const double density =
                    round(leached ? 2.42 + 0.04 * n2 : 2.62 + 0.025 * cu + 0.03 * n2, 3);
                // A fault zone striking north-west weakens the rock along a 60 m band.
                const double fault = std::fabs((x - 5000) * 0.6 + (y - 7600) * 0.8);
                const double slope = leached ? 38 : fault < 30 ? 41 : 45;

                const double tonnes = round(kBlockVolume * density, 2);
                const double recCu = leached ? 0.60 : 0.88;
                const double recAu = leached ? 0.50 : 0.70;
                const double perTonne = cu / 100 * recCu * (kCuPrice - kCuSelling) +
                                        au * recAu * (kAuPrice - kAuSelling) / kGramsPerOunce -
                                        kMiningCost - kProcessingCost - kPlantHaulage;

                d.x.push_back(x);
                d.y.push_back(y);
                d.z.push_back(z);
                d.cu.push_back(cu);
                d.au.push_back(au);
                d.density.push_back(density);
                d.slope.push_back(slope);
                d.rock.push_back(rock);
                d.tonnes.push_back(tonnes);
                d.plantValue.push_back(round(tonnes * perTonne, 2));
                d.dumpValue.push_back(round(-tonnes * kMiningCost, 2));
            }
    return d;
}

std::vector<oldb::CsvFieldView> TutorialDeposit::fields() const
{
    using oldb::DataType;
    using oldb::VariableType;
    auto col = [](const std::vector<double>& v) {
        return oldb::CsvColumnView{DataType::DOUBLE, v.data(), v.size()};
    };
    return {
        {"X", VariableType::X, {col(x)}},
        {"Y", VariableType::Y, {col(y)}},
        {"Z", VariableType::Z, {col(z)}},
        {"CU", VariableType::AVERAGE, {col(cu)}},
        {"AU", VariableType::AVERAGE, {col(au)}},
        {"DENSITY", VariableType::DENSITY, {col(density)}},
        {"SLOPE", VariableType::SLOPE, {col(slope)}},
        {"ROCK", VariableType::OTHER, {{DataType::INT, rock.data(), rock.size()}}},
        {"TONNES", VariableType::SUM, {col(tonnes)}},
        {"PLANT_VALUE", VariableType::ECONOMIC, {col(plantValue)}},
        {"DUMP_VALUE", VariableType::ECONOMIC, {col(dumpValue)}},
    };
}

std::string writeTutorialCsv(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / TUTORIAL_CSV_NAME).string();
    const TutorialDeposit deposit = generateTutorialDeposit();
    oldb::CsvWriteOptions options;
    options.includeTypePrefixes = true;
    oldb::writeCsvModel(path, deposit.fields(), options);
    return path;
}

}  // namespace tutorial
