/*
 * Converts a legacy XML project, with its CSV block models and scenario files, into a new project
 * file, and imports or looks up single legacy scenarios in an open project. A conversion first
 * reads and checks the whole layout, then fills a temporary project with models, destinations,
 * trees and scenarios in that order, and gives it the final name only after it has been closed. A
 * failure along the way removes the temporary files and passes the exception on. Single imports
 * store the normalised path of their source file in the scenario, and the lookup compares against
 * that same form, under the project's lock.
 */
#include "oldb/legacy/Legacy.h"

#include "oldb/legacy/LegacyCsv.h"
#include "oldb/legacy/LegacyScenario.h"
#include "oldb/legacy/XmlDocument.h"
#include "oldb/impl/Objects.h"
#include "oldb/report/Steps.h"
#include "oldb/files/FileModes.h"
#include "oldb/files/NewFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace oldb {

namespace {

namespace fs = std::filesystem;
using legacy::XmlElement;

constexpr unsigned long PROJECT_VERSION = 2;  // the newest project layout read here
// Upper limit for the cells of one grid. It keeps a cell index within the uint32_t that buildModel
// stores for each row.
constexpr uint64_t MAX_CELLS = 2147483647ull;

// For faults in the XML itself: the element supplies the line number in the message. Files that
// are absent or cannot be resolved are reported as FILE_IO instead.
[[noreturn]] void refuse(const std::string& file, const XmlElement& e, const std::string& what)
{
    throw IException(ErrorCode::PARSE, "Legacy project " + file + ", line " + std::to_string(e.line) + ": " + what);
}

// The file a project names by a path relative to its folder, refused when the path
// could lead out of that folder (absolute, "..", or a link pointing elsewhere).
fs::path confined(const fs::path& folder, const std::string& file, const XmlElement& e, const std::string& relative)
{
    // Backslashes become slashes first, so that a path such as models\a.csv splits into components
    // and a ".." between backslashes is found by the loop below.
    std::string p = relative;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || p.find('\0') != std::string::npos) refuse(file, e, "an empty file path");
    fs::path rel(p);
    if (rel.is_absolute() || rel.has_root_name()) refuse(file, e, "the path '" + relative + "' is absolute; it must lie in the project's folder");
    for (const auto& part : rel)
        if (part == "..") refuse(file, e, "the path '" + relative + "' points outside the project's folder");
    // The textual checks cannot see links, so both paths are resolved before they are compared.
    // weakly_canonical also accepts a path whose last parts do not exist; callers test for a
    // regular file themselves.
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) throw IException(ErrorCode::FILE_IO, "Cannot read the folder " + folder.string());
    fs::path full = fs::weakly_canonical(root / rel, ec);
    if (ec) throw IException(ErrorCode::FILE_IO, "Cannot resolve the path '" + relative + "' in " + root.string());
    // A plain prefix match is not enough: with the root /a/mine, the file /a/mine2/x.csv matches
    // all 7 characters, but the next one is '2' and not '/', so it is refused. The size test comes
    // first because it keeps f[r.size()] in range, and it also refuses the folder itself. A root
    // of "/" already ends in the separator.
    std::string r = root.generic_string(), f = full.generic_string();
    if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0 || (r.back() != '/' && f[r.size()] != '/'))
        refuse(file, e, "the path '" + relative + "' points outside the project's folder");
    return full;
}

// The fallback is returned unchecked when the attribute is absent. Passing NAN therefore makes an
// attribute mandatory, provided that the caller's range check rejects NAN.
double numberAttribute(const std::string& file, const XmlElement& e, const std::string& name, double fallback)
{
    if (!e.has(name)) return fallback;
    double v;
    if (!legacy::parseLegacyNumber(e.attr(name), v))
        refuse(file, e, "attribute '" + name + "' of <" + e.name + "> is not a number: '" + e.attr(name) + "'");
    return v;
}

// Type and unit of a column: a leading prefix character, or a <field> declaration.
struct FieldSpec {
    std::string name;
    VariableType type = VariableType::OTHER;
    // True when a prefix or a declaration gave the type. Otherwise buildModel chooses between
    // OTHER and SKIP by whether the column is numeric.
    bool typed = false;
    VariableUnit unit = VariableUnit::UNDEFINED;
    // Separates a declared unit from the default. Even a declared one is kept only where the final
    // type allows it.
    bool hasUnit = false;
};

// The prefix '-' is not the same as having no prefix: it marks the column as typed, so a text
// column stays OTHER, while an unmarked text column becomes SKIP.
const std::map<char, VariableType> PREFIXES = {
    {'$', VariableType::ECONOMIC}, {'%', VariableType::AVERAGE}, {'@', VariableType::DENSITY},
    {'*', VariableType::RECOVERY}, {'/', VariableType::SLOPE},   {'#', VariableType::SUM},
    {'+', VariableType::PREDEFINED_DESTINATIONS},                {'!', VariableType::SKIP},
    {'-', VariableType::OTHER}};

// Accepts the bare axis letter or the letter followed by C, in either case: "x" and "Xc" match
// axis X, "XCOORD" does not. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
bool isCoordinateName(const std::string& name, char axis)
{
    std::string u;
    for (char c : name) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u == std::string(1, axis) || u == std::string(1, axis) + "C";
}

// What readLayout has checked of one <model>. The element points into the XML tree held by
// Converter::root_, which must stay alive until buildModel has read the field, coordinates,
// density and slope children.
struct Model {
    const XmlElement* element;
    std::string name;
    fs::path csv;
    GridInfo grid;
};

// Holds the state of a single conversion. The lists are appended to and not reset, so an object
// serves one call of run.
class Converter {
public:
    Converter(std::string file, ProgressCallbacks* callbacks)
        : file_(std::move(file)), steps_(callbacks, "The conversion of " + file_)
    {
    }

    P run();

private:
    void readLayout();
    void buildModel(P project, const Model& m, double from, double to);
    void cleanUp();

    std::string file_;
    report::Steps steps_;
    // Set by run in this order: folder_ before readLayout, which resolves relative paths against
    // it, and temp_ only after the layout has been accepted.
    fs::path folder_, target_, temp_;
    std::unique_ptr<XmlElement> root_;
    std::string projectName_;
    std::vector<Model> models_;
    std::vector<std::pair<std::string, DestinationType>> destinations_;
    struct Tree {
        TreeSettings settings;
        // Paths already confined to the project folder and found to be regular files when the
        // layout was read.
        std::vector<fs::path> scenarios;
    };
    std::vector<Tree> trees_;
};

// Checks everything the project file itself states before run creates any file, so a faulty layout
// leaves nothing to remove. The contents of the CSV and scenario files are only read later.
void Converter::readLayout()
{
    root_ = legacy::readXmlFile(file_, "legacy project");
    // Missing or unreadable counts as the oldest layout.
    unsigned long version = 0;
    const std::string text = root_->attr("version", "0");
    // At most nine digits are accepted, so stoul can neither overflow nor meet a sign. Text such
    // as "2.1" leaves the version at 0.
    if (!text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos)
        version = std::stoul(text);
    if (version > PROJECT_VERSION)
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The legacy project " + file_ + " has format version " +
                                                            std::to_string(version) + "; this program reads up to " +
                                                            std::to_string(PROJECT_VERSION));
    projectName_ = root_->attr("name");

    std::set<std::string> names;
    for (const XmlElement* e : root_->childrenNamed("model")) {
        Model m;
        m.element = e;
        m.name = e->attr("name");
        if (m.name.empty()) refuse(file_, *e, "a <model> without a name");
        if (!names.insert(m.name).second) refuse(file_, *e, "two models are named '" + m.name + "'");
        if (!e->has("file")) refuse(file_, *e, "model '" + m.name + "' names no block model file");
        m.csv = confined(folder_, file_, *e, e->attr("file"));
        if (!fs::is_regular_file(m.csv))
            throw IException(ErrorCode::FILE_IO, "The block model file " + m.csv.string() + " of model '" + m.name +
                                                     "' does not exist");
        const XmlElement* g = e->child("grid");
        if (!g) refuse(file_, *e, "model '" + m.name + "' has no <grid>");
        m.grid.azimuth = numberAttribute(file_, *g, "azimuth", 0.0);
        // Sizes, origins and counts have no default: an absent attribute arrives as NAN and fails
        // the checks below. Only the azimuth may be left out.
        m.grid.spacings = {numberAttribute(file_, *g, "xsize", NAN), numberAttribute(file_, *g, "ysize", NAN),
                           numberAttribute(file_, *g, "zsize", NAN)};
        m.grid.origins = {numberAttribute(file_, *g, "xorigin", NAN), numberAttribute(file_, *g, "yorigin", NAN),
                          numberAttribute(file_, *g, "zorigin", NAN)};
        double n[3] = {numberAttribute(file_, *g, "nx", NAN), numberAttribute(file_, *g, "ny", NAN),
                       numberAttribute(file_, *g, "nz", NAN)};
        // Written as !(s > 0) because each comparison with NAN is false; s <= 0 would let an
        // absent size through.
        for (double s : {m.grid.spacings.x, m.grid.spacings.y, m.grid.spacings.z})
            if (!(s > 0) || !std::isfinite(s)) refuse(file_, *g, "block sizes must be positive numbers");
        for (double o : {m.grid.origins.x, m.grid.origins.y, m.grid.origins.z, m.grid.azimuth})
            if (!std::isfinite(o)) refuse(file_, *g, "the origin and azimuth must be numbers");
        for (double k : n)
            if (!(k >= 1) || k != std::floor(k) || k > double(MAX_CELLS))
                refuse(file_, *g, "block counts must be whole numbers of at least 1");
        // The product is formed in double, where three counts of up to 2147483647 cannot overflow.
        // A grid of 2000 x 2000 x 1000 gives 4,000,000,000 and is refused although each count
        // passes alone.
        if (n[0] * n[1] * n[2] > double(MAX_CELLS)) refuse(file_, *g, "the grid has too many blocks");
        m.grid.sizes = {size_t(n[0]), size_t(n[1]), size_t(n[2])};
        models_.push_back(m);
    }

    // Names need to be unique only among their own kind, so a destination may share its name with
    // a model.
    names.clear();
    if (const XmlElement* list = root_->child("destinations")) {
        for (const XmlElement* d : list->childrenNamed("destination")) {
            std::string name = d->attr("name");
            if (name.empty()) refuse(file_, *d, "a <destination> without a name");
            if (!names.insert(name).second) refuse(file_, *d, "two destinations are named '" + name + "'");
            destinations_.emplace_back(name, legacy::parseDestinationType(file_, *d));
        }
    }

    // Version 1 kept the scenarios right under "scenarios"; they form the tree that the
    // upgrade to version 2 would have made.
    auto scenarioPath = [&](const XmlElement& s) {
        if (s.attr("file").empty()) refuse(file_, s, "a <scenario> names no file");
        // The directory and file attributes are joined before the check, so a ".." in either one
        // is refused. With directory "sc" and file "a.xml" the path checked is "sc/a.xml".
        fs::path p = confined(folder_, file_, s, s.attr("directory").empty() ? s.attr("file")
                                                                             : s.attr("directory") + "/" + s.attr("file"));
        if (!fs::is_regular_file(p))
            throw IException(ErrorCode::FILE_IO, "The scenario file " + p.string() + " named by the legacy project " +
                                                     file_ + " does not exist");
        return p;
    };
    if (const XmlElement* list = root_->child("scenarios")) {
        Tree loose{TreeSettings("Decision Tree", SortOrder::Ascending, 1), {}};
        for (const XmlElement* s : list->childrenNamed("scenario")) loose.scenarios.push_back(scenarioPath(*s));
        // The tree for loose scenarios is added only when there are some, and then stands before
        // the declared trees.
        if (!loose.scenarios.empty()) trees_.push_back(loose);
        for (const XmlElement* t : list->childrenNamed("tree")) {
            Tree tree;
            tree.settings.name = t->attr("name", "Decision Tree");
            tree.settings.sortOrder = t->attr("ascending", "0") == "1" ? SortOrder::Descending : SortOrder::Ascending;
            double orderBy = numberAttribute(file_, *t, "orderby", 1);
            // The negated comparison also refuses NAN. The cast below needs a non-negative value,
            // since converting a negative double to uint64_t is undefined.
            if (!(orderBy >= 0) || orderBy != std::floor(orderBy)) refuse(file_, *t, "orderby must be a whole number");
            tree.settings.orderBy = static_cast<uint64_t>(orderBy);
            for (const XmlElement* s : t->childrenNamed("scenario")) tree.scenarios.push_back(scenarioPath(*s));
            trees_.push_back(tree);
        }
    }
}

// Reads the CSV, assigns each row to a grid cell, then stores the columns in cell order together
// with a mask of the cells that have a row. The values from and to bound this model's share of the
// overall progress.
void Converter::buildModel(P project, const Model& m, double from, double to)
{
    steps_.info("Reading the block model " + m.csv.filename().string());
    // Declared types: <field name=".." type=".." unit=".."/>.
    std::map<std::string, const XmlElement*> declared;
    for (const XmlElement* f : m.element->childrenNamed("field")) declared[f->attr("name")] = f;
    std::string coordinate[3] = {"", "", ""};
    if (const XmlElement* c = m.element->child("coordinates")) {
        coordinate[0] = c->attr("x");
        coordinate[1] = c->attr("y");
        coordinate[2] = c->attr("z");
    }
    // Works out a column's name, type and unit from its header. "%CU" becomes the field CU of type
    // AVERAGE; a declaration is looked up by the stripped name CU, and its type overrides the
    // prefix. A header of one character is kept whole, so a lone "-" is a name and not a prefix.
    auto specOf = [&](const std::string& header) {
        FieldSpec s;
        s.name = header;
        auto prefix = PREFIXES.find(header.empty() ? '\0' : header[0]);
        if (prefix != PREFIXES.end() && header.size() > 1) {
            s.name = header.substr(1);
            s.type = prefix->second;
            s.typed = true;
        }
        auto d = declared.find(s.name);
        if (d != declared.end()) {
            if (d->second->has("type")) {
                s.type = legacy::parseVariableTypeName(file_, *d->second);
                s.typed = true;
            }
            if (d->second->has("unit")) {
                s.unit = legacy::parseUnitName(file_, *d->second);
                s.hasUnit = true;
            }
        }
        return s;
    };
    // Tells the CSV reader which columns have to hold numbers: the coordinates named in the
    // project, and columns given a type other than SKIP or OTHER.
    auto needsNumbers = [&](const std::string& header) {
        FieldSpec s = specOf(header);
        for (int a = 0; a < 3; ++a)
            if (s.name == coordinate[a]) return true;
        return s.typed && s.type != VariableType::SKIP && s.type != VariableType::OTHER;
    };
    // Reading takes 60 percent of the share and storing the columns the rest. For a single model
    // running from 0.05 to 0.65, the change comes at 0.41.
    const double middle = from + 0.6 * (to - from);
    legacy::CsvTable table = legacy::readCsvTable(m.csv.string(), needsNumbers, steps_, from, middle);

    std::vector<FieldSpec> specs;
    int axisColumn[3] = {-1, -1, -1};
    for (size_t c = 0; c < table.names.size(); ++c) {
        specs.push_back(specOf(table.names[c]));
        for (int a = 0; a < 3; ++a) {
            // A name given under <coordinates> must match exactly and replaces the default names
            // for that axis; the other axes keep theirs.
            bool byName = coordinate[a].empty() ? isCoordinateName(specs[c].name, "XYZ"[a]) : specs[c].name == coordinate[a];
            // The first numeric match wins. A text column with a fitting name is passed over, so a
            // later numeric one can still serve as the axis.
            if (byName && axisColumn[a] < 0 && table.numeric[c]) {
                axisColumn[a] = int(c);
                // Relies on the first three VariableType values being X, Y and Z in axis order. It
                // replaces whatever type the prefix or declaration gave.
                specs[c].type = static_cast<VariableType>(a);  // X, Y, Z
                specs[c].typed = true;
            }
        }
    }
    // A declaration without its column is an error, so that a misspelt name does not silently lose
    // its type or unit.
    for (const auto& [name, element] : declared) {
        bool found = false;
        for (const FieldSpec& s : specs) found = found || s.name == name;
        if (!found) refuse(file_, *element, "the block model of '" + m.name + "' has no column '" + name + "'");
    }
    for (int a = 0; a < 3; ++a)
        if (axisColumn[a] < 0)
            throw IException(ErrorCode::PARSE, "The block model " + m.csv.string() + " has no " + std::string(1, "XYZ"[a]) +
                                                   " coordinate column" +
                                                   (coordinate[a].empty() ? "" : " named '" + coordinate[a] + "'"));

    steps_.info("Placing the blocks of " + m.name);
    auto grid = createGrid(m.grid);
    const size_t cells = grid->get3DSize();
    // Two directions of one mapping: cellOfRow drives the copying of each column, while rowOfCell,
    // with -1 for a free cell, only serves to detect two rows in the same cell.
    std::vector<uint32_t> cellOfRow(table.rows);
    std::vector<int64_t> rowOfCell(cells, -1);
    const auto& xs = table.numbers[axisColumn[0]];
    const auto& ys = table.numbers[axisColumn[1]];
    const auto& zs = table.numbers[axisColumn[2]];
    for (size_t r = 0; r < table.rows; ++r) {
        // Asks for an abort once every 65536 rows, which keeps the check cheap inside the loop.
        if ((r & 0xFFFF) == 0) steps_.checkAbort();
        size_t c = grid->getIndex(Vector3d{xs[r], ys[r], zs[r]});
        // The computed index is used only when all three coordinates are finite and it lies below
        // the cell count; this test must precede the access to rowOfCell.
        if (!std::isfinite(xs[r]) || !std::isfinite(ys[r]) || !std::isfinite(zs[r]) || c >= cells)
            throw IException(ErrorCode::PARSE, "Block model " + m.csv.string() + ", line " + std::to_string(table.lines[r]) +
                                                   ": the block lies outside the grid of model '" + m.name + "'");
        if (rowOfCell[c] >= 0)
            throw IException(ErrorCode::PARSE, "Block model " + m.csv.string() + ", lines " +
                                                   std::to_string(table.lines[rowOfCell[c]]) + " and " +
                                                   std::to_string(table.lines[r]) + " fall into the same block");
        rowOfCell[c] = int64_t(r);
        cellOfRow[r] = uint32_t(c);
    }
    // Eight bytes per cell are given back before the columns are built: 80 MB for ten million
    // cells. clear alone would keep the capacity.
    rowOfCell.clear();
    rowOfCell.shrink_to_fit();

    Id modelId = project->createModel(m.name, grid);
    auto model = project->getModel(modelId);
    std::map<std::string, Id> fieldIds;
    for (size_t c = 0; c < table.names.size(); ++c) {
        steps_.checkAbort();
        steps_.progress(middle + (to - middle) * (c + 1) / table.names.size());
        FieldSpec s = specs[c];
        if (!s.typed) s.type = table.numeric[c] ? VariableType::OTHER : VariableType::SKIP;
        VariableInfo info;
        info.name = s.name;
        info.type = s.type;
        // A declared unit that the type does not allow is dropped without an error, and the first
        // permitted unit takes its place.
        const auto& units = VARIABLES_VALID_UNITS.at(s.type);
        info.unit = s.hasUnit && std::find(units.begin(), units.end(), s.unit) != units.end() ? s.unit : units.front();
        std::shared_ptr<IColumn> column;
        if (!table.numeric[c]) {
            info.dataType = DataType::STRING;
            std::vector<std::string> v(cells);
            // Cells without a row keep an empty string. The texts are moved, not copied, since
            // each row's text is needed only once.
            for (size_t r = 0; r < table.rows; ++r) v[cellOfRow[r]] = std::move(table.texts[c][r]);
            column = createColumn(std::move(v));
        } else if (VARIABLES_VALID_DATA_TYPES.at(s.type).front() == DataType::INT) {
            info.dataType = DataType::INT;
            // Values are rounded to the nearest whole number, so 2.6 becomes 3. Anything that is
            // not finite or is too large for int32_t, such as 3e9, becomes 0, as do cells without
            // a row. The range test must come before the cast, which is undefined outside the
            // range.
            std::vector<int32_t> v(cells, 0);
            for (size_t r = 0; r < table.rows; ++r) {
                double d = std::round(table.numbers[c][r]);
                v[cellOfRow[r]] = std::isfinite(d) && std::fabs(d) < 2147483647.0 ? int32_t(d) : 0;
            }
            column = createColumn(std::move(v));
        } else {
            info.dataType = DataType::DOUBLE;
            // Cells without a row stay NAN, which keeps them apart from a real value of 0.
            std::vector<double> v(cells, std::nan(""));
            for (size_t r = 0; r < table.rows; ++r) v[cellOfRow[r]] = table.numbers[c][r];
            column = createColumn(std::move(v));
        }
        // Frees the source column at once, so the table shrinks while the model grows. The
        // coordinate vectors are emptied here too; xs, ys and zs must not be read after this loop
        // has begun.
        table.numbers[c] = {};
        table.texts[c] = {};
        fieldIds[s.name] = model->createVariable(createDetachedVariable(info, {column}));
    }
    // Marks with 1 the cells that received a row. The 0 or empty text used as filler could not be
    // told from real data without this mask.
    std::vector<int32_t> valid(cells, 0);
    for (uint32_t c : cellOfRow) valid[c] = 1;
    model->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::move(valid)));

    // Density and slope: <density value=".." field=".."/>, <slope .../>.
    ConfigurationSettings config;
    // Finds a field by its name without the prefix and insists on the right type. No field
    // attribute yields UNDEFINED_ID, so the configuration then names no field.
    auto fieldOf = [&](const XmlElement& e, VariableType type) -> Id {
        if (e.attr("field").empty()) return UNDEFINED_ID;
        auto it = fieldIds.find(e.attr("field"));
        if (it == fieldIds.end()) refuse(file_, e, "model '" + m.name + "' has no field '" + e.attr("field") + "'");
        if (model->getVariable(it->second)->getInfo().type != type)
            refuse(file_, e, "field '" + e.attr("field") + "' is not a " + VARIABLES_TYPES_NAMES.at(type) + " field");
        return it->second;
    };
    if (const XmlElement* d = m.element->child("density")) {
        // The setting's own default serves as the fallback, so an element that names only a field
        // leaves the constant value as it was.
        config.densityValue = numberAttribute(file_, *d, "value", config.densityValue);
        config.densityVariableId = fieldOf(*d, VariableType::DENSITY);
    }
    if (const XmlElement* s = m.element->child("slope")) {
        config.slopeValue = numberAttribute(file_, *s, "value", config.slopeValue);
        config.slopeVariableId = fieldOf(*s, VariableType::SLOPE);
    }
    project->setConfigurationSettings(modelId, config);
    model->push();
}

// Removes the temporary project and its companion files. The error_code form of remove does not
// throw for a file that is absent, so this can run after success as well as inside the catch block
// without hiding the original exception.
void Converter::cleanUp()
{
    std::error_code ec;
    for (const char* suffix : {"", ".journal", ".lock"}) fs::remove(temp_.string() + suffix, ec);
}

// Runs the conversion in order: checks of the names, the layout, the temporary project, the final
// name. It returns the finished project, reopened from its final path.
P Converter::run()
{
    steps_.progress(0.0);
    steps_.info("Reading the legacy project");
    fs::path source = fs::absolute(fs::path(file_));
    if (!fs::is_regular_file(source)) throw IException(ErrorCode::FILE_IO, "The legacy project " + file_ + " does not exist");
    folder_ = source.parent_path();
    const std::string target = convertedProjectPath(source.string());
    if (target.empty())
        throw IException(ErrorCode::INVALID_ARGUMENT, "The legacy project " + file_ + " has no base name to name the new project");
    target_ = target;
    const std::string base = target_.stem().string();
    // An early refusal that spares the work. The target can still appear during the conversion,
    // which is why link below tests again.
    if (fs::exists(target_))
        throw IException(ErrorCode::INVALID_ARGUMENT, "The project " + target_.string() + " exists already");
    readLayout();
    if (projectName_.empty()) projectName_ = base;
    steps_.checkAbort();

    // The temporary file lies in the target's own folder because a hard link cannot cross file
    // systems. The process id separates conversions running in different processes: for mine.xml
    // and process 4711 the name is .mine.h5.converting-4711.
    temp_ = folder_ / ("." + base + ".h5.converting-" + std::to_string(::getpid()));
    // Written from the legacy project's data under a name the planner did not give: it
    // shows nobody more than the legacy project file does, from its first record on.
    struct stat legacy {};
    if (::stat(source.c_str(), &legacy) != 0)
        throw IException(ErrorCode::FILE_IO, "The legacy project " + file_ + " cannot be read: " + std::strerror(errno));
    struct stat there {};
    // lstat also notices a dangling link under that name. The test stands before the try block on
    // purpose: a file that was there already must not be deleted by cleanUp.
    if (::lstat(temp_.c_str(), &there) == 0) throw nameTaken(temp_.string());
    try {
        {
            // Declared in an inner block so that this reference is released before the journal
            // check and the renaming below.
            P project = createProject(temp_.string(), projectName_, nullptr);
            // Its lock too, made while the new file was not there yet.
            for (const std::string& made : {temp_.string(), temp_.string() + ".lock"}) {
                // O_NOFOLLOW makes the open fail if the name is a link, and fchmod acts on the
                // file just opened, whatever happens to the name meanwhile.
                const int fd = ::open(made.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                const bool narrowed = fd >= 0 && ::fchmod(fd, fileModeFrom(legacy)) == 0;
                if (fd >= 0) ::close(fd);
                if (!narrowed)
                    throw IException(ErrorCode::FILE_IO, "The new project " + temp_.string() +
                                                             " cannot be made private: " + std::strerror(errno));
            }
            // Models share the progress from 0.05 to 0.65 evenly: three models get 0.2 each, so
            // the second runs from 0.25 to 0.45. The max avoids a division by zero for a project
            // without models.
            const double modelShare = 0.6 / std::max<size_t>(1, models_.size());
            for (size_t i = 0; i < models_.size(); ++i)
                buildModel(project, models_[i], 0.05 + modelShare * i, 0.05 + modelShare * (i + 1));
            for (const auto& [name, type] : destinations_) project->createDestination(name, type);
            // Scenarios are counted over the trees first, so the progress from 0.65 to 0.95
            // advances evenly. With none at all, the division by total is never reached.
            size_t total = 0, done = 0;
            for (const Tree& t : trees_) total += t.scenarios.size();
            for (const Tree& t : trees_) {
                Id treeId = project->createTree(t.settings.name);
                auto tree = project->getTree(treeId);
                tree->setSettings(t.settings);
                tree->push();
                for (const fs::path& s : t.scenarios) {
                    steps_.checkAbort();
                    steps_.info("Converting the scenario " + s.filename().string());
                    legacy::importScenario(project, treeId, s.string(), nullptr);
                    steps_.progress(0.65 + 0.3 * double(++done) / total);
                }
            }
            steps_.checkAbort();
            project->push();
        }
        // The temporary project is closed (its journal folded in); give it its name.
        if (fs::exists(temp_.string() + ".journal"))
            throw IException(ErrorCode::FILE_IO, "The new project could not be completed in " + folder_.string());
        // link fails with EEXIST when the target exists, so creating the name and testing for it
        // are one step and an existing project is not replaced. On success the file has two names,
        // and the temporary one is dropped.
        if (::link(temp_.c_str(), target_.c_str()) == 0) {
            ::unlink(temp_.c_str());
        } else if (errno == EEXIST) {
            throw IException(ErrorCode::INVALID_ARGUMENT, "The project " + target_.string() + " exists already");
        } else {
            // Reached when link fails for another reason, for instance on a file system without
            // hard links.
            std::error_code ec;
            fs::rename(temp_, target_, ec);
            if (ec) throw IException(ErrorCode::FILE_IO, "Cannot create the project " + target_.string() + ": " + ec.message());
        }
        // The temporary name has gone by now; this clears what is left beside it, such as the lock
        // file.
        cleanUp();
    } catch (...) {
        cleanUp();
        throw;
    }
    steps_.progress(1.0);
    steps_.info("Conversion finished");
    return readProject(target_.string(), nullptr);
}

}  // namespace

// A file that no longer exists is still named by its absolute, normalised path.
static std::string canonicalOrAbsolute(const std::string& path)
{
    // An empty result means that neither form could be made. Both the import and the lookup use
    // this function, so the same file gives the same text: /a/b/../c.xml becomes /a/c.xml, even if
    // the file has since been deleted.
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    if (ec) p = fs::absolute(path, ec).lexically_normal();
    return ec ? std::string() : p.string();
}

// The cast yields null for an empty pointer and for another IProject implementation; both are
// refused. The project owns the reference returned, so callers must keep it alive while using the
// core.
static impl::Core& coreOfProject(const P& project)
{
    auto* p = dynamic_cast<impl::ProjectImpl*>(project.get());
    if (!p) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    return *p->core();
}

// Cuts the file name at its first dot, so mine.v2.xml leads to mine.h5 in the same folder. A name
// that starts with a dot has no base and gives an empty string, which run turns into a refusal.
std::string convertedProjectPath(const std::string& oldProjectFilePath)
{
    std::error_code ec;
    const fs::path source = fs::absolute(fs::path(oldProjectFilePath), ec);
    if (ec) return {};
    const std::string name = source.filename().string();
    const std::string base = name.substr(0, name.find('.'));
    return base.empty() ? std::string() : (source.parent_path() / (base + ".h5")).string();
}

P convertOldToNewProject(const std::string& oldProjectFilePath, ProgressCallbacks* callbacks)
{
    return Converter(oldProjectFilePath, callbacks).run();
}

Id readOldScenario(P project, Id treeId, const std::string& oldScenarioFilePath)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    project->getTree(treeId);  // IException 4 for an unknown tree
    if (!fs::is_regular_file(oldScenarioFilePath))
        throw IException(ErrorCode::FILE_IO, "The scenario file " + oldScenarioFilePath + " does not exist");
    // The import runs before this function takes the core's lock, and the source path is added in
    // a second change. A failed import thus records no path.
    Id id = legacy::importScenario(project, treeId, oldScenarioFilePath, nullptr);
    const std::string source = canonicalOrAbsolute(oldScenarioFilePath);
    impl::Core& core = coreOfProject(project);
    auto g = core.lock();
    core.structural([&](store::ProjectState& st) {
        // The scenario may be absent from the state passed in, for example if it was removed
        // between the import and the lock; then nothing is recorded.
        if (auto* s = st.scenario(id)) s->sourceFile = source;
    });
    return id;
}

// Searches the working state, so changes not yet pushed count. If one file was imported twice, the
// first match in the order of the trees and their scenario lists is returned; a pair of
// UNDEFINED_ID means none.
ScenarioKey findOldScenario(P project, const std::string& oldScenarioFilePath)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    const std::string source = canonicalOrAbsolute(oldScenarioFilePath);
    impl::Core& core = coreOfProject(project);
    auto g = core.lock();
    for (const auto& tree : core.working.trees)
        for (Id id : tree.scenarios)
            if (const auto* s = core.working.scenario(id); s && !source.empty() && s->sourceFile == source)
                return {tree.id, id};
    return {UNDEFINED_ID, UNDEFINED_ID};
}

}  // namespace oldb
