// libFuzzer target: project files built from a sound one by changing the numbers of its
// stored record state (sizes, ids, counts, kinds), with checksums that hold. Opening
// must refuse such a file with an IException, or every read of the opened project must
// work or fail with one; anything else (a crash, a sanitizer report, another exception)
// is a finding.
//
// Input: a mode byte, then pairs of (which number: 2 bytes, new value: 8 bytes). Mode
// bit 0: the changed state goes into a journal beside the sound file, as its last state
// record (no HDF5 write: a case is cheap); else it replaces the file's own state. Bit 1:
// closing folds the journal into a new file; else the fold finds no room and is skipped.
// Bit 2 (with bit 0): the journal record is a result record, the state with the result's
// indicator records (their numbers changed alike).
// OLDB_FUZZ_SEEDS=DIR writes seed inputs (every number set to a few telling values) into
// DIR and exits.
#include "oldb/oldb.h"

#include <hdf5.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace oldb;

namespace {

const std::string& folder()
{
    static const std::string f = [] {
        std::string d = "/tmp/fuzz_project_files." + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return f;
}

/// A text of the file: the record state dataset, or an attribute of the root group.
std::string readText(const std::string& path, const char* name, bool attribute)
{
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    hid_t st = H5Tcopy(H5T_C_S1);
    H5Tset_size(st, H5T_VARIABLE);
    char* text = nullptr;
    hid_t obj = attribute ? H5Aopen(f, name, H5P_DEFAULT) : H5Dopen2(f, name, H5P_DEFAULT);
    if (attribute) H5Aread(obj, st, &text);
    else H5Dread(obj, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text);
    std::string out = text ? text : "";
    H5free_memory(text);
    if (attribute) H5Aclose(obj);
    else H5Dclose(obj);
    H5Tclose(st);
    H5Fclose(f);
    return out;
}

void writeState(const std::string& path, const std::string& json)
{
    hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    hid_t st = H5Tcopy(H5T_C_S1);
    H5Tset_size(st, H5T_VARIABLE);
    H5Tset_cset(st, H5T_CSET_UTF8);
    H5Ldelete(f, "/oldb/state", H5P_DEFAULT);
    hid_t space = H5Screate(H5S_SCALAR);
    hid_t ds = H5Dcreate2(f, "/oldb/state", st, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    const char* p = json.c_str();
    H5Dwrite(ds, st, H5S_ALL, H5S_ALL, H5P_DEFAULT, &p);
    int64_t sum = static_cast<int64_t>(crc32(0L, reinterpret_cast<const Bytef*>(json.data()), json.size()));
    hid_t a = H5Acreate2(ds, "crc32", H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(a, H5T_NATIVE_INT64, &sum);
    H5Aclose(a);
    H5Sclose(space);
    H5Dclose(ds);
    H5Tclose(st);
    H5Fclose(f);
}

uint32_t crcOf(const void* p, size_t n) { return uint32_t(crc32(0L, static_cast<const Bytef*>(p), uInt(n))); }

/// A journal of one state record for the file of identity `uid` (layout in oldb/FORMAT.md):
/// a plain state record, or a result record of the state and `indicators` (indicator
/// records, possibly damaged: the lengths are taken as given).
void writeJournal(const std::string& path, const std::string& uid, const std::string& json, bool asResult,
                  const std::vector<std::string>& indicators)
{
    std::string j(64, '\0');
    std::memcpy(j.data(), "OLDBJNL1", 8);
    std::memcpy(j.data() + 8, uid.data(), std::min<size_t>(32, uid.size()));
    std::string payload = json;
    if (asResult) {
        auto lengthOf = [](const std::string& text) {
            const uint64_t n = text.size();
            return std::string(reinterpret_cast<const char*>(&n), 8);
        };
        payload = lengthOf(json) + json;
        for (auto& i : indicators) payload += lengthOf(i) + i;
    }
    unsigned char h[24];
    const uint32_t magic = 0x314A524Fu, type = asResult ? 4 : 2, payloadCrc = crcOf(payload.data(), payload.size());
    const uint64_t len = payload.size();
    std::memcpy(h, &magic, 4);
    std::memcpy(h + 4, &type, 4);
    std::memcpy(h + 8, &len, 8);
    std::memcpy(h + 16, &payloadCrc, 4);
    const uint32_t headerCrc = crcOf(h, 20);
    std::memcpy(h + 20, &headerCrc, 4);
    j.append(reinterpret_cast<const char*>(h), 24);
    j += payload;
    std::ofstream(path, std::ios::binary) << j;
}

/// A small sound project with a result: the seed every input changes.
struct Base {
    std::string path = folder() + "/base.h5";
    std::string uid;
    std::string json;
    std::vector<std::pair<size_t, size_t>> numbers;  // position and length in the JSON
    uint64_t serial = 0;                              // of the result
    Id scenario = 0;                                  // that has it
    Base()
    {
        {
            P p = createProject(path, "Fuzz");
            Id m = p->createModel("BM", createGrid(GridInfo(0, {10, 10, 10}, {0, 0, 0}, {4, 3, 2})));
            auto bm = p->getModel(m);
            bm->getVariable(IModel::IS_VALID_ID)->pushColumn(0, createColumn(std::vector<int32_t>(24, 1)));
            VariableInfo info;
            info.name = "Cu";
            info.type = VariableType::AVERAGE;
            info.dataType = DataType::DOUBLE;
            info.unit = VARIABLES_VALID_UNITS.at(info.type).front();
            Id cu = bm->createVariable(createDetachedVariable(info, {createColumn(std::vector<double>(24, 0.5))}));
            info.name = "Rock";
            info.type = VariableType::OTHER;
            info.dataType = DataType::INT;
            bm->createVariable(createDetachedVariable(info, {createColumn(std::vector<int32_t>(24, 3))}));
            bm->createSurface(createTemporarySurface("topography", 12, 20.0));
            Id plant = p->createDestination("Plant", DestinationType::PROCESS);
            Id dump = p->createDestination("Dump", DestinationType::DUMP);
            Id tree = p->createTree("T");
            Id s = scenario = p->getTree(tree)->createScenario("S");
            auto sc = p->getTree(tree)->getScenario(s);
            sc->attachModel(m);
            sc->attachDestination(plant);
            sc->attachDestination(dump);
            // Every kind of stored link and enumeration the opening checks: a group of
            // destinations, routes of every type, report and tree settings, result
            // fields, surfaces and indicators, a queue entry with a run mode.
            Id both = sc->createGroup(GroupSettings("Both"));
            sc->attachGroupDestination({both, plant});
            sc->attachGroupDestination({both, dump});
            sc->createPeriod(PeriodSettings(2, 1.0, "first"));
            sc->createPeriod(PeriodSettings(UNDEFINED_PERIOD, 1.0, "rest"));
            for (Period r : {1u, 3u}) {
                sc->setEconomicId({r, plant, m}, cu);
                sc->setEconomicId({r, dump, m}, cu);
                sc->setProduction({r, RouteType::DESTINATION, plant}, 100.0);
                sc->setProduction({r, RouteType::GROUP, both}, 150.0);
                sc->setProduction({r, RouteType::NONE, UNDEFINED_ID}, 200.0);
            }
            AverageConstraintSettings average;
            average.averageMax = 2.0;
            sc->setAverageConstraintSettings({1, RouteType::GROUP, both, m, cu}, average);
            sc->setReportsSettings(ReportsSettings(true, FileType::ALL, true, false));
            p->getTree(tree)->setSettings(TreeSettings("T", SortOrder::Descending, 1));
            p->getTree(tree)->push();
            sc->push();
            sc->createResult(2);
            sc->getResult()->pushIndicator({ResultIndicatorType::NPV}, createColumn(std::vector<double>{1, 2}));
            sc->getResult()->push();
            p->getQueue()->enqueue(tree, s, 1, 2);
        }
        json = readText(path, "/oldb/state", false);
        {
            static const std::regex serialOf("\"serial\":([0-9]+)");
            std::smatch m;
            if (std::regex_search(json, m, serialOf)) serial = std::stoull(m[1]);
        }
        uid = readText(path, "oldb_uid", true);
        static const std::regex number("-?[0-9]+");
        for (auto it = std::sregex_iterator(json.begin(), json.end(), number); it != std::sregex_iterator(); ++it)
            numbers.emplace_back(size_t(it->position()), size_t(it->length()));
    }
};

/// Every read the project offers, on every object it lists.
void exercise(const P& p)
{
    for (Id m : p->getModelIds()) {
        auto model = p->getModel(m);
        auto grid = model->getGrid();
        grid->get3DSize();
        for (Id v : model->getVariableIds()) {
            auto var = model->getVariable(v);
            VariableInfo info = var->getInfo();
            for (size_t k = 0; k < info.nColumns; ++k) {
                auto c = var->readColumn(k);
                c->getMinData();
                c->getMaxData();
                if (c->getInfo().size) c->getData(c->getInfo().size - 1);
                var->readColumnRange(k, 0, 1);
            }
            if (info.dataType != DataType::STRING && info.nColumns)
                parseExpression("e", VariableType::OTHER, DataType::DOUBLE, "[" + std::to_string(v) + "] * 2", model);
        }
        for (Id s : model->getSurfaceIds()) model->getSurface(s)->readColumn()->getMaxData();
        exportModelToCsv(p, m, folder() + "/out.csv");
    }
    for (Id t : p->getTreeIds()) {
        auto tree = p->getTree(t);
        for (Id s : tree->getScenarioIds()) {
            auto sc = tree->getScenario(s);
            sc->getInfo();
            sc->validate();
            sc->getReportsSettings();
            for (Id g : sc->getGroupIds())
                for (Id d : sc->getGroupDestinationIds(g)) p->getDestination(d)->getInfo();
            for (Period r : sc->getPeriodFroms()) {
                sc->getPeriodSettings(r);
                for (Id d : sc->getDestinationIds()) sc->getProduction({r, RouteType::DESTINATION, d});
                for (Id g : sc->getGroupIds()) sc->getProduction({r, RouteType::GROUP, g});
            }
            resultFolder(p, {t, s});
            if (auto r = sc->getResult()) {
                r->getInfo();
                for (auto& key : r->getIndicatorKeys()) r->readIndicator(key);
            }
        }
    }
    auto queue = p->getQueue();
    for (size_t i = 0; i < queue->size(); ++i) {
        queue->item(i);
        queue->runMode(i);
    }
}

/// Writes the seed inputs: each number of the state set to values that tell (0, 1, 2,
/// 63, -1, about 2^32, 2^40 and 2^62), the state in the journal; and a few with the
/// state in the file or a fold at close.
void writeSeeds(const std::string& dir, size_t numbers)
{
    std::filesystem::create_directories(dir);
    const int64_t values[] = {0, 1, 2, 63, -1, 0x100000F00ll, 0x10000000F00ll, 0x4000000000000F00ll};
    size_t k = 0;
    auto seed = [&](uint8_t mode, const std::vector<std::pair<uint16_t, int64_t>>& edits) {
        std::string in(1, char(mode));
        for (auto& [which, value] : edits) {
            in.append(reinterpret_cast<const char*>(&which), 2);
            in.append(reinterpret_cast<const char*>(&value), 8);
        }
        std::ofstream(dir + "/seed-" + std::to_string(k++), std::ios::binary) << in;
    };
    for (size_t i = 0; i < numbers; ++i)
        for (int64_t v : values) seed(1, {{uint16_t(i), v}});
    for (uint8_t mode : {0, 1, 2, 3, 5, 7}) seed(mode, {});
    for (size_t i = 0; i + 1 < numbers; i += 7) seed(uint8_t(i % 4), {{uint16_t(i), 0}, {uint16_t(i + 1), 0x100000F00ll}});
}

/// Sets an environment variable for one case.
struct ScopedEnv {
    std::string name;
    ScopedEnv(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // HDF5 lets go of its large per-file structures at every close; under the address
    // sanitizer each one then costs a fresh mapping. Its free lists keep them instead.
    H5set_free_list_limits(-1, -1, -1, -1, -1, -1);
    if (const char* dir = std::getenv("OLDB_FUZZ_SEEDS")) {
        Base base;
        writeSeeds(dir, base.numbers.size());
        std::printf("%zu numbers in the state; seeds written to %s\n", base.numbers.size(), dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Base base;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::string json = base.json;
    // Later positions first, so that earlier ones stay where they were.
    std::vector<std::pair<size_t, std::string>> edits;
    for (size_t i = 0; i + 10 <= size; i += 10) {
        uint16_t which;
        int64_t value;
        std::memcpy(&which, data + i, 2);
        std::memcpy(&value, data + i + 2, 8);
        // Small values and edges are the interesting ones; keep most of them small.
        if ((value & 0xF00) != 0xF00) value %= 64;
        edits.emplace_back(which % base.numbers.size(), std::to_string(value));
    }
    std::sort(edits.begin(), edits.end(), [](auto& a, auto& b) { return a.first > b.first; });
    size_t last = SIZE_MAX;
    for (auto& [which, text] : edits) {
        if (which == last) continue;
        last = which;
        json.replace(base.numbers[which].first, base.numbers[which].second, text);
    }
    const std::string path = folder() + "/case.h5";
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".journal");
    if (mode & 1) {
        // The project file is never changed in place: a second name of the sound one will do.
        std::filesystem::create_hard_link(base.path, path);
        // The result's indicator record names the scenario and serial of the sound state.
        std::vector<std::string> indicators;
        if (mode & 4)
            indicators.push_back("{\"scenarioId\":" + std::to_string(base.scenario) +
                                 ",\"serial\":" + std::to_string(base.serial) +
                                 ",\"key\":[0,0,2,0,0,0],\"values\":[1,2]}");
        writeJournal(path + ".journal", base.uid, json, (mode & 4) != 0, indicators);
    } else {
        std::filesystem::copy_file(base.path, path);
        writeState(path, json);
    }
    std::optional<ScopedEnv> noFold;
    if (!(mode & 2)) noFold.emplace("OLDB_TEST_FREE_BYTES", "0");
    try {
        P p = readProject(path);
        try {
            exercise(p);
        } catch (const IException&) {
        }
    } catch (const IException&) {
    }
    return 0;
}
