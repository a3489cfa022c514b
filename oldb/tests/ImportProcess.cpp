// A process that imports scenarios of one project into another, or copies a scenario with
// its result within one, and closes them, for tests that kill it at the database's write
// points.
// Usage: oldb_import_process SOURCE TARGET TREE SCENARIO...
//        oldb_import_process --copy PROJECT TREE SCENARIO
//        oldb_import_process --export PROJECT TARGET TREE SCENARIO
#include "oldb/oldb.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

bool parseId(const char* text, oldb::Id& id)
{
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, id);
    return ec == std::errc() && p == end;
}

}  // namespace

int copyWithResult(int argc, char** argv)
{
    oldb::Id tree = 0, scenario = 0;
    if (argc != 5 || !parseId(argv[3], tree) || !parseId(argv[4], scenario)) {
        std::fprintf(stderr, "usage: %s --copy PROJECT TREE SCENARIO\n", argv[0]);
        return 2;
    }
    try {
        oldb::copyScenario(oldb::readProject(argv[2]), {tree, scenario}, tree, true);
    } catch (const oldb::IException& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return 1;
    }
    return 0;
}

int exportScenario(int argc, char** argv)
{
    oldb::Id tree = 0, scenario = 0;
    if (argc != 6 || !parseId(argv[4], tree) || !parseId(argv[5], scenario)) {
        std::fprintf(stderr, "usage: %s --export PROJECT TARGET TREE SCENARIO\n", argv[0]);
        return 2;
    }
    try {
        oldb::readProject(argv[2])->exportTo(argv[3], oldb::Selection{{tree, {scenario}}});
    } catch (const oldb::IException& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--copy") == 0) return copyWithResult(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--export") == 0) return exportScenario(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET TREE SCENARIO...\n", argv[0]);
        return 2;
    }
    oldb::Id tree = 0;
    std::set<oldb::Id> scenarios;
    bool ok = parseId(argv[3], tree);
    for (int i = 4; i < argc; ++i) {
        oldb::Id id = 0;
        ok = ok && parseId(argv[i], id);
        scenarios.insert(id);
    }
    if (!ok) {
        std::fprintf(stderr, "ids are whole numbers\n");
        return 2;
    }
    try {
        oldb::P source = oldb::readProject(argv[1]);
        oldb::P target = oldb::readProject(argv[2]);
        target->importFrom(source, oldb::Selection{{tree, scenarios}});
    } catch (const oldb::IException& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return 1;
    }
    return 0;
}
