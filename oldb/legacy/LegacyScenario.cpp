/*
 * Turns a legacy scenario XML file into a scenario of an open project, in two passes. Plan::read
 * resolves names, numbers and periods against the project and queues the resulting setter calls as
 * closures, throwing while the project is still untouched. Plan::apply then creates the missing
 * destinations, the scenario, its groups and periods, and last runs the closures in the order they
 * were queued. Closures that concern a destination or group carry its name and look up the id when
 * they run, because new ones have no id before that. importScenario checks the root element and
 * version, picks a free name and drives both passes.
 */
#include "oldb/legacy/LegacyScenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace oldb::legacy {

namespace {

std::string lower(std::string s)
{
    // std::tolower is undefined for negative values other than EOF, and bytes above 127 are
    // negative where char is signed, hence the cast first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Must not return: lookups such as model() and period() end in a call to it without a return
// statement of their own.
[[noreturn]] void refuse(const std::string& file, const XmlElement& e, const std::string& what)
{
    throw IException(ErrorCode::PARSE, "Legacy scenario " + file + ", line " + std::to_string(e.line) + ": " + what);
}

// The position of a word is the numeric value of its VariableType, since parseVariableTypeName
// casts the index to the enumeration. Reordering the list, or changing its length without the loop
// bound there, maps words to wrong types.
const char* const TYPE_WORDS[] = {"x",       "y",        "z",     "average", "density", "economic",
                                  "recovery", "slope",   "sum",   "predefined_destinations", "skip", "other"};
// Ordered by the numeric value of VariableUnit in the same way; parseUnitName loops over exactly
// these 8 entries.
const char* const UNIT_WORDS[] = {"degree", "destination_index", "meter", "money", "tonnage_per_cubic_meter",
                                  "percent", "ppm", "undefined"};

// What a scenario file asks for, checked against the project before anything is added.
class Plan {
public:
    // Queued actions capture `this`, so the plan must stay at the same address from read() to
    // apply(); a copied or moved plan would hold closures pointing at the old object.
    Plan(P project, std::string file) : project_(std::move(project)), file_(std::move(file)) {}
    // Call once, before apply(). Models, destinations, groups and period ranges are read first, in
    // that order, because the lookups used for the later elements search only what has been
    // collected so far.
    void read(const XmlElement& config);
    // Returns the id of the new scenario. On failure it tries to remove what it created and
    // rethrows the first error.
    Id apply(Id treeId, const std::string& name);

private:
    // The fallback stands in only for an absent attribute. One that is present but blank is
    // refused, because parseLegacyNumber rejects blank text.
    double number(const XmlElement& e, const std::string& attribute, double fallback) const
    {
        if (!e.has(attribute)) return fallback;
        double v;
        if (!parseLegacyNumber(e.attr(attribute), v))
            refuse(file_, e, "attribute '" + attribute + "' of <" + e.name + "> is not a number: '" + e.attr(attribute) + "'");
        return v;
    }
    // Absent and empty are refused alike, as attr() gives an empty string for both.
    std::string required(const XmlElement& e, const std::string& attribute) const
    {
        std::string v = e.attr(attribute);
        if (v.empty()) refuse(file_, e, "<" + e.name + "> needs the attribute '" + attribute + "'");
        return v;
    }
    // Searches the models this scenario uses, not the whole project, so a project model left out
    // of the file's <model> list is refused here.
    Id model(const XmlElement& e, const std::string& attribute = "model") const
    {
        std::string name = required(e, attribute);
        auto it = models_.find(name);
        if (it == models_.end()) refuse(file_, e, "the scenario holds no model named '" + name + "'");
        return it->second;
    }
    // A field of a model by name, of the given type; 0 for an empty attribute.
    Id field(const XmlElement& e, Id modelId, const std::string& attribute, VariableType type, bool needed) const
    {
        std::string name = needed ? required(e, attribute) : e.attr(attribute);
        if (name.empty()) return UNDEFINED_ID;
        auto model = project_->getModel(modelId);
        for (Id id : model->getVariableIds()) {
            VariableInfo info = model->getVariable(id)->getInfo();
            // A field from another source that happens to share the name is passed over and the
            // search goes on.
            if (info.name != name || info.source != VariableSource::USER) continue;
            // A user field with the right name but the wrong type ends the search, so the message
            // can name the expected type instead of claiming the field is missing.
            if (info.type != type)
                refuse(file_, e, "field '" + name + "' is not a " + VARIABLES_TYPES_NAMES.at(type) + " field");
            return id;
        }
        refuse(file_, e, "model '" + model->getInfo().name + "' has no field '" + name + "'");
    }
    // An absent or empty attribute means no surface and gives UNDEFINED_ID; only a name that
    // matches nothing is an error.
    Id surface(const XmlElement& e, Id modelId, const std::string& attribute) const
    {
        std::string name = e.attr(attribute);
        if (name.empty()) return UNDEFINED_ID;
        auto model = project_->getModel(modelId);
        for (Id id : model->getSurfaceIds())
            if (model->getSurface(id)->getInfo().name == name) return id;
        refuse(file_, e, "model '" + model->getInfo().name + "' has no surface '" + name + "'");
    }
    // The first period of the range holding the element's period.
    Period period(const XmlElement& e) const
    {
        double p = number(e, "period", 1);
        // Written as !(p >= 1) so that a NaN would be refused too. UNDEFINED_PERIOD marks an open
        // end in ranges_, so it cannot serve as a period itself.
        if (!(p >= 1) || p != std::floor(p) || p >= double(UNDEFINED_PERIOD))
            refuse(file_, e, "the period must be a whole number of at least 1");
        // With the ranges 1 to 3 and 4 to open, period 2 gives 1 and period 5 gives 4. Settings
        // are keyed by that first period, not by the one written in the file.
        for (const auto& [from, to] : ranges_)
            if (p >= from && (to == UNDEFINED_PERIOD || p <= to)) return from;
        refuse(file_, e, "no period range of the scenario holds period " + e.attr("period", "1"));
    }
    // Returns the checked name rather than an id, since a destination the project lacks is not
    // created until apply().
    std::string destination(const XmlElement& e, const std::string& attribute) const
    {
        std::string name = required(e, attribute);
        if (!std::count(destinationOrder_.begin(), destinationOrder_.end(), name))
            refuse(file_, e, "the scenario has no destination named '" + name + "'");
        return name;
    }
    // Destinations are tried before groups, so a name used by both means the destination.
    std::pair<RouteType, std::string> route(const XmlElement& e) const
    {
        std::string name = required(e, "route");
        if (std::count(destinationOrder_.begin(), destinationOrder_.end(), name)) return {RouteType::DESTINATION, name};
        for (const auto& g : groups_)
            if (g.first == name) return {RouteType::GROUP, name};
        refuse(file_, e, "the scenario has no destination or group named '" + name + "'");
    }
    // Only for use inside queued actions: groupIds_ and the ids of new destinations are filled by
    // apply(), and at() throws for a name that is not there yet.
    Id routeId(const std::pair<RouteType, std::string>& r) const
    {
        return r.first == RouteType::DESTINATION ? destinationIds_.at(r.second) : groupIds_.at(r.second);
    }

    P project_;
    std::string file_;
    ScenarioSettings settings_;
    // Name to id for lookups. The map sorts by name, so modelOrder_ keeps the order in which the
    // models are attached.
    std::map<std::string, Id> models_;
    std::vector<Id> modelOrder_;
    std::vector<std::string> destinationOrder_;
    // Listed in the file but not in the project; apply() creates them in name order, while
    // attaching follows destinationOrder_.
    std::map<std::string, DestinationType> newDestinations_;
    // Group name with the names of its member destinations, in file order.
    std::vector<std::pair<std::string, std::vector<std::string>>> groups_;
    std::vector<PeriodSettings> periods_;
    // Runs parallel to periods_. PeriodSettings is given only the end here, so the start worked
    // out by read() is kept alongside; an end of UNDEFINED_PERIOD is open.
    std::vector<std::pair<Period, Period>> ranges_;  // from, to
    // Setter calls that wait until the scenario, its groups and its periods exist.
    std::vector<std::function<void(IScenario&)>> actions_;
    // destinationIds_ gets the project's existing destinations in read() and the new ones in
    // apply(); groupIds_ is filled in apply() alone.
    std::map<std::string, Id> destinationIds_, groupIds_;
};

void Plan::read(const XmlElement& config)
{
    settings_.description = config.attr("description");
    double limit = number(config, "timeLimit", 0);
    // A negative or infinite limit becomes the largest uint64_t value. A fraction is cut off, so
    // 90.5 gives 90, and an absent attribute gives 0.
    settings_.timeLimit = limit < 0 || std::isinf(limit) ? ~uint64_t(0) : uint64_t(limit);

    // Models: by name among the project's; none named means every model of the project.
    std::map<std::string, Id> projectModels;
    for (Id id : project_->getModelIds()) projectModels.emplace(project_->getModel(id)->getInfo().name, id);
    for (const XmlElement* e : config.childrenNamed("model")) {
        std::string name = required(*e, "name");
        auto it = projectModels.find(name);
        if (it == projectModels.end()) refuse(file_, *e, "the project has no model named '" + name + "'");
        // A model listed twice is attached once: emplace reports false for the second entry and
        // the order list stays as it was.
        if (models_.emplace(name, it->second).second) modelOrder_.push_back(it->second);
    }
    if (config.childrenNamed("model").empty()) {
        for (Id id : project_->getModelIds()) {
            models_.emplace(project_->getModel(id)->getInfo().name, id);
            modelOrder_.push_back(id);
        }
    }

    // Destinations: found by name in the project, or created with the type given.
    std::map<std::string, Id> projectDestinations;
    for (Id id : project_->getDestinationIds())
        projectDestinations.emplace(project_->getDestination(id)->getInfo().name, id);
    for (const XmlElement* e : config.childrenNamed("destination")) {
        std::string name = required(*e, "name");
        if (std::count(destinationOrder_.begin(), destinationOrder_.end(), name))
            refuse(file_, *e, "the destination '" + name + "' is listed twice");
        // Parsed even when the project already has the destination, so an unknown type word is
        // refused in both cases.
        DestinationType type = parseDestinationType(file_, *e);
        auto it = projectDestinations.find(name);
        if (it == projectDestinations.end()) {
            newDestinations_[name] = type;
        } else {
            destinationIds_[name] = it->second;
            // Compared only when the file states a type; otherwise the default of process would
            // clash with an existing dump.
            if (e->has("type") && project_->getDestination(it->second)->getInfo().type != type)
                refuse(file_, *e, "the project's destination '" + name + "' is of another type");
        }
        destinationOrder_.push_back(name);
        if (e->has("stockLimit")) {
            double limit = number(*e, "stockLimit", UNLIMITED_VALUE);
            actions_.push_back([this, name, limit](IScenario& s) {
                s.setStockPileSettings(destinationIds_.at(name), StockPileSettings(limit));
            });
        }
    }
    for (const XmlElement* e : config.childrenNamed("group")) {
        std::string name = required(*e, "name");
        for (const auto& g : groups_)
            if (g.first == name) refuse(file_, *e, "the group '" + name + "' is listed twice");
        std::vector<std::string> members;
        // Members are looked up among destinations only, so a group cannot contain another group.
        // A group without members is kept, empty.
        for (const XmlElement* m : e->childrenNamed("member")) members.push_back(destination(*m, "name"));
        groups_.emplace_back(name, members);
    }

    // Period ranges, in order; a range starts after the last period of the one before.
    Period start = 1;
    for (const XmlElement* e : config.childrenNamed("period")) {
        PeriodSettings p;
        std::string to = lower(e->attr("to"));
        // An absent attribute reads as empty text and so also means an open range.
        if (to.empty() || to == "end" || to == "<end>") {
            p.to = UNDEFINED_PERIOD;
        } else {
            double t = number(*e, "to", 0);
            // Checked before the conversion to Period below, which needs a whole value in range.
            if (!(t >= 1) || t != std::floor(t) || t >= double(UNDEFINED_PERIOD))
                refuse(file_, *e, "'to' must be a whole period number or \"end\"");
            p.to = Period(t);
        }
        p.timeframe = number(*e, "timeframe", 1.0);
        p.description = e->attr("description");
        periods_.push_back(p);
        ranges_.emplace_back(start, p.to);
        // A first range with to="3" runs from 1 to 3 and the next starts at 4. After an open
        // range, or one that ends before its start, the next start moves on by a single period.
        start = p.to != UNDEFINED_PERIOD && p.to >= start ? p.to + 1 : start + 1;
    }

    if (const XmlElement* e = config.child("economics")) {
        EconomicSettings s(number(*e, "discountRate", 0), number(*e, "discountFromZero", 0),
                           number(*e, "rehandlingStock", 0), number(*e, "miningCost", 0));
        // Captured by value, because the action runs long after this block has ended.
        actions_.push_back([s](IScenario& sc) { sc.setEconomicSettings(s); });
    }
    for (const XmlElement* e : config.childrenNamed("configuration")) {
        Id m = model(*e);
        // Starts from the project's configuration of this model, so attributes the file leaves out
        // keep the project's values.
        ConfigurationSettings c = project_->getConfigurationSettings(m);
        c.densityValue = number(*e, "density", c.densityValue);
        // An empty densityField clears the field, since field() then returns UNDEFINED_ID; an
        // absent one leaves the project's choice. slopeField below works the same way.
        if (e->has("densityField")) c.densityVariableId = field(*e, m, "densityField", VariableType::DENSITY, false);
        c.slopeValue = number(*e, "slope", c.slopeValue);
        if (e->has("slopeField")) c.slopeVariableId = field(*e, m, "slopeField", VariableType::SLOPE, false);
        actions_.push_back([m, c](IScenario& s) { s.setConfigurationSettings(m, c); });
    }
    for (const XmlElement* e : config.childrenNamed("predefined")) {
        Id m = model(*e);
        Id f = field(*e, m, "field", VariableType::PREDEFINED_DESTINATIONS, true);
        actions_.push_back([m, f](IScenario& s) { s.setPredefinedDestinationsId(m, f); });
    }
    for (const XmlElement* e : config.childrenNamed("production")) {
        Period from = period(*e);
        auto r = route(*e);
        // Checked by hand because number() would quietly turn a missing value into a production of
        // 0.
        if (!e->has("value")) refuse(file_, *e, "<production> needs the attribute 'value'");
        double value = number(*e, "value", 0);
        actions_.push_back([this, from, r, value](IScenario& s) { s.setProduction({from, r.first, routeId(r)}, value); });
    }
    for (const XmlElement* e : config.childrenNamed("economic")) {
        Period from = period(*e);
        std::string d = destination(*e, "destination");
        Id m = model(*e);
        Id f = field(*e, m, "field", VariableType::ECONOMIC, true);
        actions_.push_back([this, from, d, m, f](IScenario& s) { s.setEconomicId({from, destinationIds_.at(d), m}, f); });
    }
    for (const XmlElement* e : config.childrenNamed("recovery")) {
        std::string d = destination(*e, "destination");
        Id m = model(*e);
        Id f = field(*e, m, "field", VariableType::AVERAGE, true);
        // Both parts are optional: without 'value' the number is UNDEFINED_VALUE, and without
        // 'recoveryField' the id is UNDEFINED_ID.
        RecoverySettings r(number(*e, "value", UNDEFINED_VALUE), field(*e, m, "recoveryField", VariableType::RECOVERY, false));
        actions_.push_back([this, d, m, f, r](IScenario& s) { s.setRecoverySettings({destinationIds_.at(d), m, f}, r); });
    }
    // Both kinds share their attributes and differ in field type, weight and setter. All average
    // constraints are queued before the first sum constraint.
    for (const char* kind : {"average", "sum"}) {
        const bool average = std::string(kind) == "average";
        for (const XmlElement* e : config.childrenNamed(kind)) {
            Period from = period(*e);
            auto r = route(*e);
            Id m = model(*e);
            Id f = field(*e, m, "field", average ? VariableType::AVERAGE : VariableType::SUM, true);
            // A bound left out is filled with UNDEFINED_VALUE below or UNLIMITED_VALUE above.
            double lo = number(*e, "min", UNDEFINED_VALUE), hi = number(*e, "max", UNLIMITED_VALUE);
            if (average) {
                AverageConstraintSettings a;
                a.averageMin = lo;
                a.averageMax = hi;
                // No attribute keeps the default weight of AverageConstraintSettings, while an
                // empty one sets UNDEFINED_ID. Unlike field(), this search accepts a field of any
                // type and source, and the last match wins.
                if (e->has("weight")) {
                    std::string w = e->attr("weight");
                    auto model = project_->getModel(m);
                    a.weightId = UNDEFINED_ID;
                    for (Id id : model->getVariableIds())
                        if (!w.empty() && model->getVariable(id)->getInfo().name == w) a.weightId = id;
                    if (!w.empty() && a.weightId == UNDEFINED_ID)
                        refuse(file_, *e, "model '" + model->getInfo().name + "' has no field '" + w + "'");
                }
                actions_.push_back([this, from, r, m, f, a](IScenario& s) {
                    s.setAverageConstraintSettings({from, r.first, routeId(r), m, f}, a);
                });
            } else {
                // The members are called averageMin and averageMax here too, but they carry the
                // bounds of the sum.
                SumConstraintSettings c;
                c.averageMin = lo;
                c.averageMax = hi;
                actions_.push_back([this, from, r, m, f, c](IScenario& s) {
                    s.setSumConstraintSettings({from, r.first, routeId(r), m, f}, c);
                });
            }
        }
    }
    for (const XmlElement* e : config.childrenNamed("operational")) {
        Period from = period(*e);
        Id m = model(*e);
        OperationalConstraintSettings o;
        // Each width falls back to the default in OperationalConstraintSettings. The two surface
        // ids below are overwritten in any case, with UNDEFINED_ID when the file names none.
        o.bottomWidth = number(*e, "bottomWidth", o.bottomWidth);
        o.miningWidth = number(*e, "miningWidth", o.miningWidth);
        o.miningLength = number(*e, "miningLength", o.miningLength);
        o.verticalAdvance = number(*e, "verticalAdvance", o.verticalAdvance);
        o.restrictMiningId = surface(*e, m, "restrictMining");
        o.forceMiningId = surface(*e, m, "forceMining");
        actions_.push_back([from, m, o](IScenario& s) { s.setOperationalConstraintSettings({from, m}, o); });
    }
    if (const XmlElement* e = config.child("reports")) {
        ReportsSettings r;
        // An empty attribute counts as absent. The lambda may end in refuse() because that never
        // returns, so its return type is still deduced as bool.
        auto flag = [&](const char* attribute, bool fallback) {
            std::string v = lower(e->attr(attribute));
            if (v.empty()) return fallback;
            if (v == "1" || v == "true" || v == "yes") return true;
            if (v == "0" || v == "false" || v == "no") return false;
            refuse(file_, *e, std::string("attribute '") + attribute + "' must be 1 or 0");
        };
        r.fileSurfaces = flag("surfaces", r.fileSurfaces);
        // Absent means "mined", whatever ReportsSettings holds by default. An empty attribute is
        // refused, because the fallback of attr() applies only to a missing one.
        std::string blocks = lower(e->attr("blocks", "mined"));
        if (blocks != "mined" && blocks != "all") refuse(file_, *e, "attribute 'blocks' must be \"mined\" or \"all\"");
        r.fileBlocks = blocks == "all" ? FileType::ALL : FileType::MINED;
        r.visualizationSurfaces = flag("visualizationSurfaces", r.visualizationSurfaces);
        r.visualizationModel = flag("visualizationModel", r.visualizationModel);
        actions_.push_back([r](IScenario& s) { s.setReportsSettings(r); });
    }
}

Id Plan::apply(Id treeId, const std::string& name)
{
    auto tree = project_->getTree(treeId);
    std::vector<Id> created;
    // Stays undefined until createScenario succeeds, which tells the handler below whether there
    // is a scenario to erase.
    Id scenarioId = UNDEFINED_ID;
    try {
        for (const auto& [dname, type] : newDestinations_) {
            Id id = project_->createDestination(dname, type);
            // Noted right after creation, so that a failure in any later step also removes this
            // destination.
            created.push_back(id);
            destinationIds_[dname] = id;
        }
        scenarioId = tree->createScenario(name);
        auto s = tree->getScenario(scenarioId);
        settings_.name = name;
        s->setSettings(settings_);
        for (Id m : modelOrder_) s->attachModel(m);
        for (const std::string& d : destinationOrder_) s->attachDestination(destinationIds_.at(d));
        for (const auto& [gname, members] : groups_) {
            Id g = s->createGroup(GroupSettings(gname));
            // Must be recorded before the actions run, as routeId() finds groups through this map.
            groupIds_[gname] = g;
            for (const std::string& d : members) s->attachGroupDestination({g, destinationIds_.at(d)});
        }
        // Created in file order, the order in which read() worked out the range starts. The
        // actions use those starts as keys, so the periods must exist first and begin where read()
        // expects.
        for (const PeriodSettings& p : periods_) s->createPeriod(p);
        for (const auto& action : actions_) action(*s);
        s->push();
    } catch (...) {
        // The scenario goes first, since it may have the new destinations attached. An error
        // during this cleanup ends it and is swallowed, so that the rethrow below passes on the
        // original failure.
        try {
            if (scenarioId != UNDEFINED_ID) tree->eraseScenario(scenarioId);
            for (Id id : created) project_->eraseDestination(id);
        } catch (...) {
        }
        throw;
    }
    return scenarioId;
}

}  // namespace

// Does not depend on the locale: from_chars takes only a point as decimal separator, so "1,5"
// stops at the comma and is refused. `value` may have been written even when the result is false.
bool parseLegacyNumber(const std::string& text, double& value)
{
    std::string t = lower(text);
    size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    t = t.substr(a, b - a + 1);
    // Words for infinity are mapped here, before from_chars, which knows "inf" and "nan" by
    // itself; the isfinite test at the end refuses what is left of those, such as "nan".
    if (t == "inf" || t == "+inf" || t == "unlimited" || t == "infinity") {
        value = UNLIMITED_VALUE;
        return true;
    }
    if (t == "-inf" || t == "-infinity") {
        value = UNDEFINED_VALUE;
        return true;
    }
    const char* first = t.data();
    const char* last = first + t.size();
    // from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    auto r = std::from_chars(first, last, value);
    // The whole text must be consumed, so "12m" is refused, and a number too large for a double,
    // such as "1e999", fails through r.ec.
    return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

DestinationType parseDestinationType(const std::string& file, const XmlElement& e)
{
    // An absent type means process, but an empty one is refused. The numbers 0 and 1 are accepted
    // as well as the words.
    std::string t = lower(e.attr("type", "process"));
    if (t == "process" || t == "0") return DestinationType::PROCESS;
    if (t == "dump" || t == "1") return DestinationType::DUMP;
    throw IException(ErrorCode::PARSE, "Legacy file " + file + ", line " + std::to_string(e.line) +
                                           ": a destination type must be \"process\" or \"dump\", not '" + e.attr("type") + "'");
}

VariableType parseVariableTypeName(const std::string& file, const XmlElement& e)
{
    std::string t = lower(e.attr("type"));
    for (int i = 0; i < 12; ++i) {
        auto type = static_cast<VariableType>(i);
        // Both spellings are compared in lower case. The last test accepts "economic value" for
        // index 5 regardless of what the names table holds.
        if (t == TYPE_WORDS[i] || t == lower(VARIABLES_TYPES_NAMES.at(type)) || (i == 5 && t == "economic value"))
            return type;
    }
    throw IException(ErrorCode::PARSE, "Legacy file " + file + ", line " + std::to_string(e.line) +
                                           ": unknown field type '" + e.attr("type") + "'");
}

VariableUnit parseUnitName(const std::string& file, const XmlElement& e)
{
    std::string t = lower(e.attr("unit"));
    // The bound is the length of UNIT_WORDS, and at() needs a name in VARIABLES_UNITS_NAMES for
    // each unit up to the match.
    for (int i = 0; i < 8; ++i) {
        auto unit = static_cast<VariableUnit>(i);
        if (t == UNIT_WORDS[i] || t == lower(VARIABLES_UNITS_NAMES.at(unit))) return unit;
    }
    throw IException(ErrorCode::PARSE, "Legacy file " + file + ", line " + std::to_string(e.line) +
                                           ": unknown unit '" + e.attr("unit") + "'");
}

Id importScenario(P project, Id treeId, const std::string& path, ProgressCallbacks*)
{
    auto root = readXmlFile(path, "legacy scenario");
    if (root->name != "config")
        throw IException(ErrorCode::PARSE, "The legacy scenario " + path + " does not start with a <config> element");
    unsigned long version = 0;
    try {
        // A missing version counts as 0. stoul throws standard exceptions for text without a
        // number and for overflow; they are turned into a PARSE error naming the file.
        version = std::stoul(root->attr("version", "0"));
    } catch (const std::exception&) {
        throw IException(ErrorCode::PARSE, "The legacy scenario " + path + " has an unreadable version '" +
                                               root->attr("version") + "'");
    }
    // Tested before the content is read, so a newer file is reported as unsupported and not as
    // malformed.
    if (version > SCENARIO_VERSION)
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The legacy scenario " + path + " has format version " +
                                                            std::to_string(version) + "; this program reads up to " +
                                                            std::to_string(SCENARIO_VERSION));
    Plan plan(project, path);
    plan.read(*root);

    // Named after the file, unique among every scenario of the project.
    std::string base = std::filesystem::path(path).stem().string();
    if (base.empty()) base = "Scenario";
    std::set<std::string> taken;
    // Names are gathered from all trees, not just the target tree.
    for (Id t : project->getTreeIds()) {
        auto tree = project->getTree(t);
        for (Id s : tree->getScenarioIds()) taken.insert(tree->getScenario(s)->getInfo().name);
    }
    std::string name = base;
    // With "S1" and "S1 (2)" taken, the new scenario becomes "S1 (3)".
    for (int k = 2; taken.count(name); ++k) name = base + " (" + std::to_string(k) + ")";
    return plan.apply(treeId, name);
}

}  // namespace oldb::legacy
