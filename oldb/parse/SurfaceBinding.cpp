// Surfaces from CSV files of X, Y, Z rows against a model's grid.
#include "oldb/parse/Binding.h"
#include "oldb/parse/CsvReader.h"

#include <cmath>
#include <filesystem>

namespace oldb {

namespace {

std::vector<double> valuesOf(const CsvField& field)
{
    const CsvColumn& c = field.columns.front();
    if (c.dataType == DataType::DOUBLE) return std::vector<double>(c.doubles.begin(), c.doubles.end());
    if (c.dataType == DataType::INT) return std::vector<double>(c.ints.begin(), c.ints.end());
    throw IException(ErrorCode::PARSE, "Column '" + field.name + "' of the surface file holds text, not numbers");
}

}  // namespace

std::shared_ptr<ISurface> parseCsvSurface(const std::string& surfaceFilePath, std::shared_ptr<IGrid> grid)
{
    if (!grid) throw IException(ErrorCode::INVALID_ARGUMENT, "No grid given");
    CsvModel csv = readCsvModel(surfaceFilePath);
    const CsvField* axis[3] = {nullptr, nullptr, nullptr};
    for (auto& f : csv.fields) {
        int a = f.type == VariableType::X ? 0 : f.type == VariableType::Y ? 1 : f.type == VariableType::Z ? 2 : -1;
        if (a >= 0 && !axis[a]) axis[a] = &f;
    }
    if (!axis[0] || !axis[1] || !axis[2])
        throw IException(ErrorCode::PARSE, "A surface file needs the columns X, Y and Z");
    std::vector<double> x = valuesOf(*axis[0]), y = valuesOf(*axis[1]), z = valuesOf(*axis[2]);

    size_t cells = grid->get2DSize();
    std::vector<double> elevation(cells, std::nan(""));
    std::vector<size_t> rowOfCell(cells, 0);  // 0 = none, else row + 1
    for (size_t r = 0; r < csv.blockCount; ++r) {
        std::string where = "Data row " + std::to_string(r + 1) + " of the surface file";
        if (std::isnan(x[r]) || std::isnan(y[r])) throw IException(ErrorCode::PARSE, where + " has no X or Y");
        size_t cell = grid->getIndex(Vector2d{x[r], y[r]});
        if (cell >= cells) throw IException(ErrorCode::PARSE, where + " lies outside the grid");
        if (rowOfCell[cell])
            throw IException(ErrorCode::PARSE, where + " falls into the cell of data row " + std::to_string(rowOfCell[cell]));
        rowOfCell[cell] = r + 1;
        elevation[cell] = z[r];
    }
    if (csv.blockCount == 0) return nullptr;
    std::string name = std::filesystem::path(surfaceFilePath).stem().string();
    return createDetachedSurface(name, createColumn(std::move(elevation)));
}

}  // namespace oldb
