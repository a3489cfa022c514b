// A process that imports scenarios of one project into another and closes both, for
// tests that kill it at the database's write points.
// Usage: oldb_import_process SOURCE TARGET TREE SCENARIO...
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

int main(int argc, char** argv)
{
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
