#pragma once
// The tutorial's block model: a made-up porphyry copper-gold deposit named Rivazu,
// generated deterministically (fixed seed, own noise, values rounded to fixed
// decimals), so every build writes the same bytes.
//
// Geometry: blocks of 20 x 20 x 15 m on a regular grid (azimuth 0), origin
// (4500, 7200, 2565); only blocks below a rolling topography are kept (about
// 100,000). The body: an intrusive stock elongated north-east (35 degrees) and
// steep, with nested shells of decreasing grade (potassic core, phyllic shell,
// propylitic halo), a 40 m leached cap under the surface (copper depleted) over a
// 30 m supergene blanket (copper enriched), smooth noise for grade continuity, and
// gold centred 60 m above the copper.
//
// Fields: X, Y, Z (block centroids, m); CU (%, average); AU (g/t, average, unit ppm);
// DENSITY (t/m3); SLOPE (degrees: 38 in the leached cap, 41 in a fault zone
// striking north-west, 45 elsewhere); ROCK (1 leached cap, 2 potassic, 3 phyllic,
// 4 propylitic or host); TONNES (sum; 6000 m3 x density); PLANT_VALUE and
// DUMP_VALUE (economic values in USD per block).
//
// Economics (USD): copper 9,000 per tonne of metal, selling and refining 700 per
// tonne; gold 1,900 per troy ounce (31.1035 g), selling 5 per ounce; recoveries
// copper 88 % and gold 70 % in sulphide rock, 60 % and 50 % in the leached cap;
// mining 2.20 per tonne (in both values, so a scenario using these fields keeps its
// own mining cost at 0); processing 8.50 per tonne including general and
// administrative costs; extra haulage to the plant 0.30 per tonne.
//   PLANT_VALUE = tonnes * (cu/100 * recCu * (9000 - 700)
//                           + au * recAu * (1900 - 5) / 31.1035 - 2.20 - 8.50 - 0.30)
//   DUMP_VALUE  = -tonnes * 2.20

#include "oldb/parse/CsvWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tutorial {

/// The generated model, one value per block in each column.
struct TutorialDeposit {
    std::vector<double> x, y, z, cu, au, density, slope, tonnes, plantValue, dumpValue;
    std::vector<int32_t> rock;

    size_t blockCount() const { return x.size(); }
    /// The fields in the order they are written, typed for a re-import.
    std::vector<oldb::CsvFieldView> fields() const;
};

/// Generates the deposit; the same every time.
TutorialDeposit generateTutorialDeposit();

/// The file name the tutorial refers to.
inline const char* const TUTORIAL_CSV_NAME = "Rivazu_Strategy_Optimization.csv";

/// Writes the deposit as CSV with type prefixes to `folder`/TUTORIAL_CSV_NAME,
/// creating the folder when needed; returns the file's path.
std::string writeTutorialCsv(const std::string& folder);

}  // namespace tutorial
