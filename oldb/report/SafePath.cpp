#include "oldb/report/Report.h"
#include "oldb/report/Text.h"
#include "oldb/parse/TextChecks.h"
#include "oldb/files/NameTag.h"

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace oldb {

namespace report {

std::string cleanCellText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8CharLength(text, i);
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 0) {
            out += '_';
            ++i;
            continue;
        }
        if (n == 1 && ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)) {
            out += '_';
        } else if (n == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
            out += '_';  // U+FFFE and U+FFFF are not allowed in XML either
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

}  // namespace report

namespace {
// A component plus ".xlsx" must stay well under the usual 255-byte name limit.
constexpr size_t MAX_COMPONENT = 200;
}  // namespace

std::string safePathComponent(const std::string& name)
{
    std::string out;
    bool changed = false;
    for (size_t i = 0; i < name.size();) {
        size_t n = utf8CharLength(name, i);
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\'))) {
            out += '_';
            changed = true;
            i += n == 0 ? 1 : n;
            continue;
        }
        if (out.size() + n > MAX_COMPONENT) {
            changed = true;
            break;
        }
        out.append(name, i, n);
        i += n;
    }
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) {
        // "", "." and ".." name no folder of their own.
        out.assign(out.empty() ? 1 : out.size(), '_');
        changed = true;
    }
    if (!changed) return out;
    const std::string suffix = "~" + hashTag(name);
    out.resize(characterCut(out, MAX_COMPONENT - suffix.size()));
    return out + suffix;
}

namespace {

/// Components of siblings sharing one folder: each sibling's safe name, but
/// "<id>_<safe name>" for every sibling after the first (lowest id) of a name, and for
/// any whose plain name equals such an id form. Id forms never equal each other, so
/// every sibling gets a folder of its own.
std::string uniqueComponent(Id id, const std::vector<std::pair<Id, std::string>>& siblings)
{
    std::map<Id, std::string> plain;
    std::map<std::string, Id> firstOfName;
    for (auto& [sid, name] : siblings) {
        plain[sid] = safePathComponent(name);
        auto it = firstOfName.find(plain[sid]);
        if (it == firstOfName.end() || sid < it->second) firstOfName[plain[sid]] = sid;
    }
    auto idForm = [&](Id sid) { return std::to_string(sid) + "_" + plain[sid]; };
    std::set<Id> numbered;
    for (auto& [sid, name] : plain)
        if (firstOfName[name] != sid) numbered.insert(sid);
    for (bool changed = true; changed;) {
        changed = false;
        std::set<std::string> taken;
        for (Id sid : numbered) taken.insert(idForm(sid));
        for (auto& [sid, name] : plain)
            if (!numbered.count(sid) && taken.count(name)) changed = numbered.insert(sid).second || changed;
    }
    return numbered.count(id) ? idForm(id) : plain[id];
}

}  // namespace

std::string resultFolder(P project, const ScenarioKey& key)
{
    if (!project) throw IException(ErrorCode::INVALID_ARGUMENT, "No project given");
    auto tree = project->getTree(key.treeId);
    tree->getScenario(key.scenarioId);
    std::vector<std::pair<Id, std::string>> trees, scenarios;
    for (Id t : project->getTreeIds()) trees.emplace_back(t, project->getTree(t)->getInfo().name);
    for (Id s : tree->getScenarioIds()) scenarios.emplace_back(s, tree->getScenario(s)->getInfo().name);
    ProjectInfo info = project->getInfo();
    std::filesystem::path base = std::filesystem::absolute(std::filesystem::path(info.filePath)).parent_path();
    std::filesystem::path folder = base / safePathComponent(info.name) / uniqueComponent(key.treeId, trees) /
                                   uniqueComponent(key.scenarioId, scenarios);
    return folder.lexically_normal().generic_string();
}

}  // namespace oldb
