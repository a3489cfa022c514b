/*
 * Builds the input for tests of the legacy import: text builders return a block CSV, a project XML
 * and a scenario XML, and one writer lays them out in a folder. The texts lean on one another: the
 * XML grid fits the CSV coordinates, and the scenario names the model, destinations and fields
 * that the other two define. A case that replaces one part has to keep those names and paths in
 * step, unless the mismatch is what it tests.
 */
#pragma once
// A small legacy project written into a test folder: Pit.kvprj, model/blocks.csv and
// two scenario files S1/S1.kvscn and S2/S2.kvscn, each part replaceable by a case.

#include "TempProject.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace oldb::testing {

// Makes the missing parent folders first, because opening an ofstream does not create them. An
// existing file is replaced, and binary mode keeps the CSV's "\r\n" unchanged on Windows too.
inline void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

/// 20 blocks in cells 0..19 of a 4 x 3 x 2 grid of 10 m blocks at (100, 200, 300):
/// Cu = 0.1 * cell, plant value = 10 * cell - 50, dump value -5, density 2.5 + cell / 100,
/// rock "ox" in the upper level, "fresh" below.
inline std::string blocksCsv()
{
    std::ostringstream s;
    s << "X,Y,Z,%Cu,$VAL_PLANT,$VAL_DUMP,@DENS,#TONS,Rock\r\n";
    // Cells 20 to 23, the last row of the upper level, get no line, so the grid has more cells
    // than the file has blocks.
    for (int cell = 0; cell < 20; ++cell) {
        // Coordinates are block centres, the origin plus half a block. Cell 17 has ix 1, iy 1 and
        // iz 1, so its row reads 115, 215, 315 with Cu 1.7, plant value 120 and density 2.67.
        int ix = cell % 4, iy = (cell / 4) % 3, iz = cell / 12;
        // The rock name of the lower level holds a comma, so it is quoted to stay one field.
        s << 105 + 10 * ix << "," << 205 + 10 * iy << "," << 305 + 10 * iz << "," << 0.1 * cell << ","
          << 10 * cell - 50 << ",-5," << 2.5 + cell / 100.0 << ",1000," << (iz ? "ox" : "\"fresh, hard\"") << "\r\n";
    }
    return s.str();
}

// `scenarios` is inserted as raw XML, so passing " " gives a project that lists no tree. Another
// `modelFile` changes only the path in the XML: writeLegacyProject still writes model/blocks.csv.
inline std::string projectXml(const std::string& scenarios = "<tree name=\"Decision Tree\" ascending=\"0\" orderby=\"1\">"
                                                             "<scenario directory=\"S1\" file=\"S1.kvscn\"/>"
                                                             "<scenario directory=\"S2\" file=\"S2.kvscn\"/></tree>"
                                                             "<tree name=\"Alternatives\" ascending=\"1\" orderby=\"3\"/>",
                              const std::string& modelFile = "model/blocks.csv", const std::string& version = "2")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<project version=\"" + version + "\" name=\"Pit\">\n"
           "  <model name=\"BM\" file=\"" + modelFile + "\">\n"
           "    <grid azimuth=\"0\" xsize=\"10\" ysize=\"10\" zsize=\"10\" xorigin=\"100\" yorigin=\"200\" zorigin=\"300\""
           " nx=\"4\" ny=\"3\" nz=\"2\"/>\n"
           "    <field name=\"Cu\" unit=\"ppm\"/>\n"
           "    <density value=\"2.6\" field=\"DENS\"/>\n"
           "    <slope value=\"42\"/>\n"
           "  </model>\n"
           "  <destinations><destination name=\"Plant\" type=\"process\"/><destination name=\"Dump\" type=\"dump\"/></destinations>\n"
           "  <scenarios>" + scenarios + "</scenarios>\n"
           "</project>\n";
}

// The periods form two ranges, 1 to 3 and 4 to the end, and the economic entries sit at their
// starts. Production at 2 and the sum at 5 fall inside a range instead. `extra` lands last inside
// config, after the standard elements.
inline std::string scenarioXml(const std::string& extra = "", const std::string& version = "3")
{
    return "<?xml version=\"1.0\"?>\n"
           "<config version=\"" + version + "\" description=\"Base case\" timeLimit=\"3600\">\n"
           "  <model name=\"BM\"/>\n"
           "  <destination name=\"Plant\" stockLimit=\"250000\"/>\n"
           "  <destination name=\"Dump\" type=\"dump\"/>\n"
           "  <group name=\"Total\"><member name=\"Plant\"/><member name=\"Dump\"/></group>\n"
           "  <period to=\"3\" timeframe=\"1\" description=\"ramp-up\"/>\n"
           "  <period to=\"end\" timeframe=\"0.5\"/>\n"
           "  <economics discountRate=\"0.08\" miningCost=\"1.5\"/>\n"
           "  <production period=\"2\" route=\"Plant\" value=\"1e6\"/>\n"
           "  <production period=\"4\" route=\"Total\" value=\"unlimited\"/>\n"
           "  <economic period=\"1\" destination=\"Plant\" model=\"BM\" field=\"VAL_PLANT\"/>\n"
           "  <economic period=\"1\" destination=\"Dump\" model=\"BM\" field=\"VAL_DUMP\"/>\n"
           "  <economic period=\"4\" destination=\"Plant\" model=\"BM\" field=\"VAL_PLANT\"/>\n"
           "  <economic period=\"4\" destination=\"Dump\" model=\"BM\" field=\"VAL_DUMP\"/>\n"
           "  <recovery destination=\"Plant\" model=\"BM\" field=\"Cu\" value=\"0.9\"/>\n"
           "  <average period=\"1\" route=\"Plant\" model=\"BM\" field=\"Cu\" min=\"0.2\" weight=\"TONS\"/>\n"
           "  <sum period=\"5\" route=\"Total\" model=\"BM\" field=\"TONS\" max=\"1e6\"/>\n"
           "  <operational period=\"1\" model=\"BM\" bottomWidth=\"30\" miningWidth=\"40\" miningLength=\"60\"/>\n"
           "  <reports surfaces=\"0\" blocks=\"all\"/>\n"
           + extra +
           "</config>\n";
}

/// Writes the project into `folder`; returns the project file's path.
inline std::string writeLegacyProject(const std::string& folder, const std::string& project = projectXml(),
                                      const std::string& s1 = scenarioXml(), const std::string& s2 = scenarioXml(),
                                      const std::string& csv = blocksCsv(), const std::string& name = "Pit.kvprj")
{
    // The subfolders match the default paths in projectXml; `name` changes only the project file.
    writeFile(folder + "/" + name, project);
    writeFile(folder + "/model/blocks.csv", csv);
    writeFile(folder + "/S1/S1.kvscn", s1);
    writeFile(folder + "/S2/S2.kvscn", s2);
    return folder + "/" + name;
}

}  // namespace oldb::testing
