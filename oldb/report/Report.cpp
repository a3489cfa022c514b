/*
 * Turns a scenario's stored result into CSV files, a workbook and a list of the files written.
 * exportResult drives the work: it prepares the folder, writes or counts the blocks, writes the
 * surfaces and then the workbook, and finally removes stale files and writes the new list. The CSV
 * writers share one pattern, filling a pending file that takes its final name on commit. The list
 * ties one export to the next, since it tells the later one which files it may remove.
 */
#include "oldb/report/Report.h"
#include "oldb/report/ReportChoices.h"

#include "oldb/impl/ColumnView.h"

#include "oldb/report/ReportFiles.h"
#include "oldb/report/ReportWorkbook.h"
#include "oldb/report/Steps.h"

#include "oldb/files/FileModes.h"
#include "oldb/files/NewFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string_view>

namespace oldb {

namespace {

namespace fs = std::filesystem;

// The names of the report's files; the workbook and the list of files written carry the
// scenario's stem in front.
constexpr const char* kAllBlocks = "AllBlocks.csv";
constexpr const char* kMinedBlocks = "MinedBlocks.csv";
constexpr const char* kTopography = "TopographySurface.csv";
constexpr const char* kUltimatePit = "UltimatePitSurface.csv";
// surfaceFileName puts these two parts around the period number and isReportFileName takes them
// off again, so both follow a change made here.
constexpr std::string_view kSurfacePrefix = "Surface-";
constexpr std::string_view kCsv = ".csv";
constexpr const char* kWorkbook = ".xlsx";
constexpr const char* kManifest = "_ReportFiles.csv";

std::string surfaceFileName(uint64_t period)
{
    return std::string(kSurfacePrefix) + std::to_string(period) + std::string(kCsv);
}

// Result fields read as doubles; a missing field reads as 0.
using Values = impl::ColumnView;

// The lookup has two steps: the result gives the id of the variable for this model and type, and
// the model holds its data. An undefined id, an unknown variable and one without columns all give
// a view with a null column, which callers test to tell a missing field from one full of zeros.
Values resultField(const std::shared_ptr<IModel>& model, const std::shared_ptr<IResult>& result, Id modelId,
                   ResultVariableType type)
{
    Id id = result->getVariableId({modelId, type});
    if (id == UNDEFINED_ID || !model->hasVariable(id)) return Values(nullptr, 0.0);
    auto variable = model->getVariable(id);
    if (variable->getInfo().nColumns == 0) return Values(nullptr, 0.0);
    return Values(variable->readColumn(0), 0.0);
}

/// Progress and cancel while the blocks of the scenario's models are walked.
void blockStep(const report::Steps& steps, size_t model, size_t models, size_t block, size_t blocks)
{
    // The mask lets one block in 65536 through, so the callbacks cost little on large grids. Block
    // 0 passes too, which gives each model with blocks at least one cancel check.
    if ((block & 0xFFFF) != 0) return;
    steps.checkAbort();
    // The walk covers progress 0.1 to 0.5, shared equally among the models whatever their size.
    // Block 65536 of 131072 in the second of two models gives 0.1 + 0.4 * 1.5 / 2 = 0.4.
    steps.progress(0.1 + 0.4 * (model + double(block) / blocks) / models);
}

/// The number of blocks the result mines, when no block file is written: it reads only
/// the mined flags.
uint64_t countMinedBlocks(P project, IScenario& scenario, IResult& result, const report::Steps& steps)
{
    // resultField wants a shared pointer, but the caller keeps ownership of the result. The empty
    // deleter makes this one a mere view, which must not outlive the call.
    auto shared = std::shared_ptr<IResult>(&result, [](IResult*) {});
    uint64_t mined = 0;
    std::vector<Id> models = scenario.getModelIds();
    for (size_t mi = 0; mi < models.size(); ++mi) {
        auto model = project->getModel(models[mi]);
        Values minedBlock = resultField(model, shared, models[mi], ResultVariableType::MINED_BLOCK);
        if (!minedBlock.column) continue;
        // The shorter of grid and column sets the limit, so the loop stays inside both.
        const size_t n = std::min<size_t>(model->getGrid()->get3DSize(), minedBlock.size);
        for (size_t i = 0; i < n; ++i) {
            blockStep(steps, mi, models.size(), i, n);
            if (minedBlock.at(i) != 0) ++mined;
        }
    }
    return mined;
}

// Writes MinedBlocks.csv or AllBlocks.csv, with the grid index columns when `indices`;
// returns the number of mined blocks.
uint64_t writeSchedule(P project, IScenario& scenario, IResult& result, const std::string& path, mode_t mode,
                       FileType which, bool indices, const report::Steps& steps)
{
    report::PendingFile pending(path);
    report::CsvOut out(pending, mode);
    out.text("Model");
    if (indices)
        for (const char* h : {"Index", "I", "J", "K"}) out.text(h);
    for (const char* h : {"X", "Y", "Z", "Period Mined", "Period Processed", "Destination Id", "Destination"})
        out.text(h);
    out.endRow();

    // Names of the scenario's own destinations are loaded up front. A block may carry another id,
    // which is looked up at its first use; if that fails, an empty name is stored, so the lookup
    // is not repeated for each further block.
    std::map<Id, std::string> destinationNames;
    for (Id d : scenario.getDestinationIds()) destinationNames[d] = project->getDestination(d)->getInfo().name;
    auto destinationName = [&](Id d) -> std::string {
        auto it = destinationNames.find(d);
        if (it != destinationNames.end()) return it->second;
        std::string name;
        try {
            name = project->getDestination(d)->getInfo().name;
        } catch (const IException&) {
        }
        return destinationNames[d] = name;
    };

    // As in countMinedBlocks, this pointer does not own the result.
    auto shared = std::shared_ptr<IResult>(&result, [](IResult*) {});
    uint64_t mined = 0;
    std::vector<Id> models = scenario.getModelIds();
    for (size_t mi = 0; mi < models.size(); ++mi) {
        Id m = models[mi];
        auto model = project->getModel(m);
        Values minedBlock = resultField(model, shared, m, ResultVariableType::MINED_BLOCK);
        // A model without mined flags adds no rows, even when all blocks are asked for.
        if (!minedBlock.column) continue;
        Values periodMined = resultField(model, shared, m, ResultVariableType::PERIOD_MINED);
        Values periodProcessed = resultField(model, shared, m, ResultVariableType::PERIOD_PROCESSED);
        Values destination = resultField(model, shared, m, ResultVariableType::DESTINATION);
        Values valid(model->getVariable(IModel::IS_VALID_ID)->readColumn(0), 0.0);
        auto grid = model->getGrid();
        const std::string modelName = model->getInfo().name;
        // The 2D size is the number of blocks in one layer, so dividing a block index by it gives
        // the 0-based layer K. With 50 columns, block 123 lies in layer 123 / 50 = 2.
        const size_t n = grid->get3DSize(), columns = grid->get2DSize();
        for (size_t i = 0; i < n; ++i) {
            blockStep(steps, mi, models.size(), i, n);
            bool isMined = minedBlock.at(i) != 0;
            if (isMined) ++mined;
            // Mined blocks always get a row, even if they are marked invalid. The others are left
            // out of the mined schedule, and out of the full one only when they are not valid.
            if (!isMined && (which == FileType::MINED || valid.at(i) == 0)) continue;
            out.text(modelName);
            if (indices) {
                const Vector2s column = grid->get2DIndex(i);
                out.integer(static_cast<long long>(i));
                out.integer(static_cast<long long>(column.x));
                out.integer(static_cast<long long>(column.y));
                out.integer(static_cast<long long>(i / columns));
            }
            Vector3d c = grid->get3DCoords(i);
            out.number(c.x);
            out.number(c.y);
            out.number(c.z);
            out.integer(static_cast<long long>(periodMined.at(i)));
            out.integer(static_cast<long long>(periodProcessed.at(i)));
            Id d = static_cast<Id>(destination.at(i));
            out.integer(d);
            // A block without a destination keeps its id in the column before and gets a blank
            // name, which keeps the row at full width.
            out.text(d == UNDEFINED_ID ? std::string() : destinationName(d));
            out.endRow();
        }
    }
    out.close();
    // The commit comes after the close, so the final name stands for a complete file. An exception
    // in the loop, such as a cancel, skips the commit.
    pending.commit();
    return mined;
}

// Writes one row for each column of the model's grid, with its coordinates and the elevation of
// the surface there.
void writeSurface(IModel& model, Id surfaceId, const std::string& path, mode_t mode)
{
    report::PendingFile pending(path);
    report::CsvOut out(pending, mode);
    for (const char* h : {"X", "Y", "Z"}) out.text(h);
    out.endRow();
    Values elevations(model.getSurface(surfaceId)->readColumn());
    auto grid = model.getGrid();
    const size_t n = grid->get2DSize();
    for (size_t i = 0; i < n; ++i) {
        Vector2d c = grid->get2DCoords(i);
        out.number(c.x);
        out.number(c.y);
        // A surface with fewer values than the grid has columns still gets all its rows; the
        // missing elevations are passed on as NaN rather than as a height of 0.
        out.number(i < elevations.size ? elevations.at(i) : std::nan(""));
        out.endRow();
    }
    out.close();
    pending.commit();
}

// This must equal the header row that writeManifest produces, because a list whose first line
// differs is passed over.
constexpr const char* kManifestHeader = "Scenario Id,File";

/// The files the last export of this scenario into the folder wrote, by the lists the
/// exports leave ("*_ReportFiles.csv" of this scenario's id).
std::set<std::string> filesOfEarlierExport(const std::string& folder, Id scenarioId)
{
    std::set<std::string> out;
    std::error_code ec;
    static const std::regex listName(".*_ReportFiles\\.csv");
    // A folder that cannot be opened sets the error code and gives an empty walk, so the export
    // goes on as if there had been no earlier one.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!std::regex_match(name, listName) || !entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path());
        std::string line;
        if (!std::getline(in, line) || line != kManifestHeader) continue;
        std::set<std::string> files;
        bool ours = true;
        while (ours && std::getline(in, line)) {
            const auto comma = line.find(',');
            if (comma == std::string::npos) continue;
            // The text before the comma must be exactly this scenario's id: for id 12, the row
            // "12,MinedBlocks.csv" matches and "112,MinedBlocks.csv" does not. The first foreign
            // row ends the reading, and the names gathered from that list are dropped.
            ours = line.compare(0, comma, std::to_string(scenarioId)) == 0;
            files.insert(line.substr(comma + 1));
        }
        if (ours) {
            out.insert(files.begin(), files.end());
            // The list counts as one of the files too, so one left under another stem goes away
            // with the files it names.
            out.insert(name);
        }
    }
    return out;
}

// Repeats the scenario's id in each row, which is what filesOfEarlierExport checks to see whose
// list it is. The set hands over the names sorted and without duplicates.
void writeManifest(const std::string& path, mode_t mode, Id scenarioId, const std::set<std::string>& files)
{
    report::PendingFile pending(path);
    report::CsvOut out(pending, mode);
    for (const char* h : {"Scenario Id", "File"}) out.text(h);
    out.endRow();
    for (const std::string& name : files) {
        out.integer(scenarioId);
        out.text(name);
        out.endRow();
    }
    out.close();
    pending.commit();
}

/// The state of the project's file, whose permissions its result files follow.
struct stat projectFileState(const std::string& path)
{
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0)
        throw IException(ErrorCode::FILE_IO, "Cannot read the project file " + path + ": " + std::strerror(errno));
    return sb;
}

std::vector<std::string> makeResultFolder(const std::string& folder, const std::string& projectFilePath,
                                          const struct stat& projectFile)
{
    // The folders above the project's are the planner's business, links and all.
    const std::string under = fs::absolute(projectFilePath).parent_path().lexically_normal().generic_string();
    // Whatever code makeFolders reports, callers get FILE_IO with the folder's name and the
    // original message.
    try {
        return makeFolders(under, folder, folderModeFrom(projectFile));
    } catch (const IException& e) {
        throw IException(ErrorCode::FILE_IO, "Cannot create the result folder " + folder + ": " + e.message());
    }
}

}  // namespace

// Reads the project file's state itself; exportResult uses the inner overload instead because it
// needs the same state for the modes of its files.
std::vector<std::string> makeResultFolder(const std::string& folder, const std::string& projectFilePath)
{
    return makeResultFolder(folder, projectFilePath, projectFileState(projectFilePath));
}

// Accepts the names that exportResult can produce, whatever the current settings are. exportResult
// uses it to decide which leftover temporary files belong to this report, so a new kind of report
// file has to be added here as well.
bool isReportFileName(const std::string& fileName, const std::string& stem)
{
    if (fileName == stem + kWorkbook || fileName == stem + kManifest) return true;
    for (const char* name : {kAllBlocks, kMinedBlocks, kTopography, kUltimatePit})
        if (fileName == name) return true;
    const std::string_view name(fileName);
    // The length test comes first, so that prefix and suffix cannot overlap and at least one
    // character is left between them. "Surface-.csv" has exactly their 12 characters and is
    // refused.
    if (name.size() <= kSurfacePrefix.size() + kCsv.size() || name.substr(0, kSurfacePrefix.size()) != kSurfacePrefix ||
        name.substr(name.size() - kCsv.size()) != kCsv)
        return false;
    // For "Surface-12.csv" this takes 14 - 8 - 4 = 2 characters from position 8, which is "12".
    const std::string_view period = name.substr(kSurfacePrefix.size(), name.size() - kSurfacePrefix.size() - kCsv.size());
    return std::all_of(period.begin(), period.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> reportFileOfTemporary(const std::string& fileName)
{
    std::optional<report::TemporaryName> name = report::PendingFile::readName(fileName);
    if (!name) return std::nullopt;
    return std::move(name->finalName);
}

// The order of the steps protects the earlier report's bookkeeping. Its lists are read before
// anything is written, and listed files are removed only after the workbook is done. A cancel or
// an error before that point leaves the old list in place for the next export to work from.
void exportResult(P project, const ScenarioKey& key, ProgressCallbacks* callbacks)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    report::Steps steps(callbacks, "Writing the report");
    steps.info("Reading the result");
    steps.progress(0.0);
    auto tree = project->getTree(key.treeId);
    auto scenario = tree->getScenario(key.scenarioId);
    auto result = scenario->getResult();
    if (!result)
        throw IException(ErrorCode::NOT_FOUND,
                         "The scenario '" + scenario->getInfo().name + "' has no result to report");

    const std::string folder = resultFolder(project, key);
    const std::string projectPath = project->getInfo().filePath;
    // Read once, so that the folders and the files take their permissions from the same state.
    const struct stat projectFile = projectFileState(projectPath);
    makeResultFolder(folder, projectPath, projectFile);
    // Written from the project's data under names the planner did not give: nobody may
    // read them who may not read the project.
    const mode_t mode = fileModeFrom(projectFile);
    std::error_code ec;
    const std::string stem = safePathComponent(scenario->getInfo().name);
    const ReportsSettings settings = scenario->getReportsSettings();
    std::set<std::string> written;
    const std::string manifest = stem + kManifest;
    // This has to happen before the new list is written, since that one usually replaces the old
    // one under the same name.
    const std::set<std::string> before = filesOfEarlierExport(folder, key.scenarioId);

    // What an export of this host that was killed while writing left behind.
    report::PendingFile::removeLeft(folder, [&](const std::string& name) { return isReportFileName(name, stem); });

    const ReportFileChoices choices = getReportFileChoices(project, key);
    steps.info(choices.blockFile ? "Writing the block schedule" : "Counting the mined blocks");
    const std::string blocksName = settings.fileBlocks == FileType::ALL ? kAllBlocks : kMinedBlocks;
    // Both branches give the number of mined blocks that the workbook needs; without a block file
    // the count reads far fewer fields.
    const uint64_t minedBlocks =
        choices.blockFile ? writeSchedule(project, *scenario, *result, folder + "/" + blocksName, mode,
                                          settings.fileBlocks, choices.indexColumns, steps)
                          : countMinedBlocks(project, *scenario, *result, steps);
    if (choices.blockFile) written.insert(blocksName);
    steps.checkAbort();

    std::vector<Id> models = scenario->getModelIds();
    if (settings.fileSurfaces && !models.empty()) {
        steps.info("Writing the result surfaces");
        Id m = models.front();
        auto model = project->getModel(m);
        // Tells whether a file was written, and adds its name to the written set only after
        // writeSurface has returned. A surface that is not stored is skipped without an error.
        auto surfaceFile = [&](Id id, const std::string& name) {
            if (id == UNDEFINED_ID || !model->hasSurface(id)) return false;
            writeSurface(*model, id, folder + "/" + name, mode);
            written.insert(name);
            return true;
        };
        surfaceFile(result->getSurfaceId({m, ResultSurfaceType::TOPOGRAPHY}), kTopography);
        const uint64_t nPeriods = result->getInfo().nPeriods;
        Id last = UNDEFINED_ID;
        for (uint64_t p = 1; p <= nPeriods; ++p) {
            steps.checkAbort();
            // The surfaces cover progress 0.5 to 0.7: period 3 of 4 gives 0.5 + 0.2 * 0.75 = 0.65.
            // With no periods the loop body does not run, so there is no division by zero.
            steps.progress(0.5 + 0.2 * double(p) / nPeriods);
            Id id = result->getSurfaceId({m, ResultSurfaceType::PERIOD, static_cast<Period>(p)});
            // Remembers the latest period that has a surface. If period 5 of 5 has none, the one
            // of period 4 becomes the ultimate pit below.
            if (surfaceFile(id, surfaceFileName(p))) last = id;
        }
        // Without a single period surface the id is still undefined, and the call writes nothing.
        surfaceFile(last, kUltimatePit);
    }

    steps.info("Writing the spreadsheet");
    steps.progress(0.7);
    // This is the last explicit cancel check here; the cleanup and the new list follow the
    // workbook without another one between them.
    steps.checkAbort();
    report::writeWorkbook(project, *tree, *scenario, *result, minedBlocks, folder + "/" + stem + kWorkbook, mode);
    written.insert(stem + kWorkbook);

    // Files of this scenario's earlier export that this one did not write again would
    // describe an older result; nothing else is removed.
    for (const std::string& name : before)
        if (!written.count(name) && name != manifest && name.find('/') == std::string::npos &&
            fs::is_regular_file(folder + "/" + name, ec))
            fs::remove(folder + "/" + name, ec);
    // The list comes last, when the files it names are in place. It does not name itself;
    // filesOfEarlierExport adds that name when it reads the list.
    writeManifest(folder + "/" + manifest, mode, key.scenarioId, written);
    steps.progress(1.0);
    steps.info("Report written");
}

}  // namespace oldb
