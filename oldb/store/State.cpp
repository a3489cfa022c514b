/*
 * Finds records of a project state by id, walks its column references and turns the state into
 * JSON text and back. The conversion helpers come in overloaded pairs, one taking the struct and
 * one taking a Value, so a key or array position changed in one half must change in the other.
 * toJson writes where a column's values lie, not the values, apart from a single fill value.
 * Pending references hold values that have no such place yet, and their size can be summed
 * beforehand. Result indicators can be left out of the text and travel as separate records,
 * matched to their result by scenario id and serial.
 */
#include "oldb/store/State.h"

#include "oldb/store/Json.h"
#include "oldb/impl/Column.h"

#include <set>

namespace oldb::store {

using json::Value;

// Linear search that stops at the first element with the id, or gives null when there is none. The
// return type is taken from front(), so a const container yields a pointer to const and one
// template serves both sets of lookups below.
template <class Items>
static auto byId(Items& v, Id id) -> decltype(&v.front())
{
    for (auto& x : v)
        if (x.id == id) return &x;
    return nullptr;
}

// The pointers returned by these lookups point into the state's own vectors. Adding or removing
// elements there can leave them dangling, so look the record up again after such a change.
ModelState* ProjectState::model(Id id) { return byId(models, id); }
DestinationState* ProjectState::destination(Id id) { return byId(destinations, id); }
TreeState* ProjectState::tree(Id id) { return byId(trees, id); }
ScenarioState* ProjectState::scenario(Id id) { return byId(scenarios, id); }
VariableState* findVariable(ModelState& model, Id id) { return byId(model.variables, id); }
SurfaceState* findSurface(ModelState& model, Id id) { return byId(model.surfaces, id); }
const ModelState* ProjectState::model(Id id) const { return byId(models, id); }
const ScenarioState* ProjectState::scenario(Id id) const { return byId(scenarios, id); }
const VariableState* findVariable(const ModelState& model, Id id) { return byId(model.variables, id); }
const SurfaceState* findSurface(const ModelState& model, Id id) { return byId(model.surfaces, id); }

// Gives writable pointers, so a caller can replace a reference in place. For each model the
// variables' columns come first, then one column per surface. The pointers hold only while none of
// the vectors involved is resized.
std::vector<ColumnRef*> allColumnRefs(ProjectState& state)
{
    std::vector<ColumnRef*> out;
    for (auto& m : state.models) {
        for (auto& v : m.variables)
            for (auto& c : v.columns) out.push_back(&c);
        for (auto& s : m.surfaces) out.push_back(&s.column);
    }
    return out;
}

namespace {

// Adapter for values that already exist as a column: values() hands out the shared pointer given
// at construction and computes nothing. It lets finished columns go through the same PendingValues
// interface as other sources.
class ReadyValues final : public PendingValues {
public:
    explicit ReadyValues(std::shared_ptr<const impl::Column> values) : values_(std::move(values)) {}
    std::shared_ptr<const impl::Column> values() const override { return values_; }

private:
    std::shared_ptr<const impl::Column> values_;
};

}  // namespace

ColumnRef pendingRef(std::shared_ptr<const impl::Column> values)
{
    // Type and size are read into locals before the pointer is moved. Inside the call below the
    // order in which arguments are evaluated is unspecified, so reading them there could go
    // through an already emptied pointer. The pointer passed in must not be null.
    const DataType type = values->dataType();
    const uint64_t size = values->size();
    return pendingRef(type, size, std::make_shared<ReadyValues>(std::move(values)));
}

// Takes type and size separately, so they are known without asking the PendingValues for its
// column. They must agree with what values() will give, because pendingBytes and the JSON text
// rely on them alone.
ColumnRef pendingRef(DataType dataType, uint64_t size, std::shared_ptr<const PendingValues> values)
{
    ColumnRef r;
    r.kind = ColumnRef::Kind::Pending;
    r.dataType = dataType;
    r.size = size;
    r.pending = std::move(values);
    return r;
}

namespace {

// Calls f once per pending reference, not once per distinct set of values: two references sharing
// one PendingValues give two calls. It walks the same columns as allColumnRefs, so a new place
// that holds a ColumnRef has to be added to both.
template <class F>
void forEachPending(const ProjectState& state, F f)
{
    auto visit = [&](const ColumnRef& c) {
        if (c.kind == ColumnRef::Kind::Pending) f(c);
    };
    for (auto& m : state.models) {
        for (auto& v : m.variables)
            for (auto& c : v.columns) visit(c);
        for (auto& s : m.surfaces) visit(s.column);
    }
}

}  // namespace

bool hasPending(const ProjectState& state)
{
    bool any = false;
    // The walk has no early exit, so it goes through the whole state even after the first hit.
    forEachPending(state, [&](const ColumnRef&) { any = true; });
    return any;
}

// Estimates the bytes that the pending values take: 4 per INT value and 8 per value of any other
// type. It works from the declared sizes and never calls values().
uint64_t pendingBytes(const ProjectState& state)
{
    // Values are told apart by the address of their PendingValues. Two references sharing one
    // object of 1000 INT values add 4000 bytes, not 8000. Separate pendingRef calls on the same
    // column wrap it in separate objects, so those are counted twice.
    std::set<const PendingValues*> seen;
    uint64_t bytes = 0;
    forEachPending(state, [&](const ColumnRef& r) {
        if (seen.insert(r.pending.get()).second) bytes += r.size * (r.dataType == DataType::INT ? 4 : 8);  // texts: a guess
    });
    return bytes;
}

namespace {

// Stores an enumerator as its number, which makes the numbers part of the stored format:
// renumbering an enumeration changes the meaning of existing texts.
template <class E>
Value en(E e)
{
    return Value(static_cast<int64_t>(e));
}
// An enumeration read from a file takes only the values the library knows: a type or
// unit of 99 would reach every switch and table over the enumeration.
template <class E>
E de(const Value& v)
{
    // A missing key arrives here as a Null value, and asInt throws on it, so an enumeration field
    // is never silently given a default.
    const int64_t x = v.asInt();
    if (!knownValue(static_cast<E>(x)))
        throw IException(ErrorCode::UNSUPPORTED_FORMAT,
                         "The project's record state is damaged: " + std::string(enumName(E{})) + " " + std::to_string(x) +
                             " is not a known value");
    return static_cast<E>(x);
}

// Here and in the pairs that follow, the argument type picks the direction: a struct or vector is
// written, a Value is read.
Value strings(const std::vector<std::string>& v)
{
    Value a = Value::array();
    for (auto& s : v) a.push(s);
    return a;
}
std::vector<std::string> strings(const Value& v)
{
    std::vector<std::string> out;
    for (auto& s : v.items()) out.push_back(s.asString());
    return out;
}
Value ids(const std::vector<Id>& v)
{
    Value a = Value::array();
    for (Id i : v) a.push(i);
    return a;
}
std::vector<Id> ids(const Value& v)
{
    std::vector<Id> out;
    for (auto& s : v.items()) out.push_back(s.asU32());
    return out;
}
Value doubles(const std::vector<double>& v)
{
    Value a = Value::array();
    for (double d : v) a.push(d);
    return a;
}
std::vector<double> doubles(const Value& v)
{
    std::vector<double> out;
    for (auto& s : v.items()) out.push_back(s.asDouble());
    return out;
}

Value data(const Data& d)
{
    Value o = Value::object();
    // The tag is the index of the variant's active alternative, so the integer 7 becomes t 0 with
    // v 7. Reordering the alternatives of Data would make stored texts read back as the wrong
    // type.
    o.set("t", static_cast<int64_t>(d.index()));
    if (d.index() == 0) o.set("v", static_cast<int64_t>(std::get<int32_t>(d)));
    else if (d.index() == 1) o.set("v", std::get<double>(d));
    else o.set("v", std::get<std::string>(d));
    return o;
}
Data data(const Value& v)
{
    // Tags other than 0 and 1 are taken as text. If v is then not a string, asString throws.
    int64_t t = v["t"].asInt();
    if (t == 0) return static_cast<int32_t>(v["v"].asInt());
    if (t == 1) return v["v"].asDouble();
    return v["v"].asString();
}

// Writes kind, type and size for every reference, then only the fields its kind needs: the value
// for Fill, the dataset path for H5, and offset, length and checksum for Journal.
Value column(const ColumnRef& c)
{
    Value o = Value::object();
    o.set("kind", static_cast<int64_t>(c.kind));
    o.set("dataType", en(c.dataType));
    o.set("size", c.size);
    switch (c.kind) {
    case ColumnRef::Kind::Fill: o.set("fill", data(c.fill)); break;
    case ColumnRef::Kind::H5: o.set("dataset", c.path); break;
    case ColumnRef::Kind::Journal:
        o.set("offset", c.offset);
        o.set("bytes", c.bytes);
        o.set("crc", c.crc);
        break;
    case ColumnRef::Kind::Pending:
        // Only sizes are ever taken of such a text; a commit stores the values first.
        break;
    }
    return o;
}
ColumnRef column(const Value& v)
{
    ColumnRef c;
    int64_t k = v["kind"].asInt();
    // The number is tested before the cast, so nothing outside 0 to 2 becomes a Kind. The
    // enumerators for the kinds that can be stored must keep their numbers within that range, and
    // a new stored kind needs this limit raised as well as a case below.
    if (k < 0 || k > 2) throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: column kind");
    c.kind = static_cast<ColumnRef::Kind>(k);
    c.dataType = de<DataType>(v["dataType"]);
    c.size = v["size"].asUInt();
    switch (c.kind) {
    case ColumnRef::Kind::Fill: c.fill = data(v["fill"]); break;
    case ColumnRef::Kind::H5: c.path = v["dataset"].asString(); break;
    case ColumnRef::Kind::Journal:
        c.offset = v["offset"].asUInt();
        c.bytes = v["bytes"].asUInt();
        c.crc = v["crc"].asU32();
        break;
    }
    return c;
}

Value vec3d(const Vector3d& v)
{
    Value a = Value::array();
    a.push(v.x);
    a.push(v.y);
    a.push(v.z);
    return a;
}
Vector3d vec3d(const Value& v)
{
    auto& i = v.items();
    // Indexing a vector with brackets is not checked, so the length must be verified first. Longer
    // arrays are refused too.
    if (i.size() != 3) throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: vector");
    return {i[0].asDouble(), i[1].asDouble(), i[2].asDouble()};
}
Value vec3s(const Vector3s& v)
{
    Value a = Value::array();
    // The casts select the uint64_t constructor of Value. An integer type without an exactly
    // matching constructor would make the call ambiguous.
    a.push(static_cast<uint64_t>(v.x));
    a.push(static_cast<uint64_t>(v.y));
    a.push(static_cast<uint64_t>(v.z));
    return a;
}
Vector3s vec3s(const Value& v)
{
    auto& i = v.items();
    if (i.size() != 3) throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: vector");
    return {i[0].asUInt(), i[1].asUInt(), i[2].asUInt()};
}

// Used for a model's own configuration and for the per-model ones of a scenario. The scenario
// writer adds a modelId key to the returned object, which the reader below does not look at.
Value config(const ConfigurationSettings& c)
{
    Value o = Value::object();
    o.set("densityValue", c.densityValue);
    o.set("densityVariableId", c.densityVariableId);
    o.set("slopeValue", c.slopeValue);
    o.set("slopeVariableId", c.slopeVariableId);
    return o;
}
ConfigurationSettings config(const Value& v)
{
    // The values are matched to members by position, so this list has to follow the member order
    // of ConfigurationSettings.
    return {v["densityValue"].asDouble(), v["densityVariableId"].asU32(), v["slopeValue"].asDouble(),
            v["slopeVariableId"].asU32()};
}

// Covers the six limits that the average and sum constraint settings have in common. The weightId
// of an average constraint is stored next to this object, not in it, and the scenario functions
// handle it.
template <class S>
Value constraint(const S& s)
{
    Value o = Value::object();
    o.set("penaltyMin", s.penaltyMin);
    o.set("penaltyMax", s.penaltyMax);
    o.set("averageMin", s.averageMin);
    o.set("averageMax", s.averageMax);
    o.set("simulationsMin", s.simulationsMin);
    o.set("simulationsMax", s.simulationsMax);
    return o;
}
// S appears only in the return type and cannot be deduced, so callers name it, as in
// constraint<SumConstraintSettings>(v).
template <class S>
S constraint(const Value& v)
{
    S s;
    s.penaltyMin = v["penaltyMin"].asDouble();
    s.penaltyMax = v["penaltyMax"].asDouble();
    s.averageMin = v["averageMin"].asDouble();
    s.averageMax = v["averageMax"].asDouble();
    s.simulationsMin = v["simulationsMin"].asDouble();
    s.simulationsMax = v["simulationsMax"].asDouble();
    return s;
}

Value model(const ModelState& m)
{
    Value o = Value::object();
    o.set("id", m.id);
    o.set("name", m.settings.name);
    Value g = Value::object();
    g.set("azimuth", m.grid.azimuth);
    g.set("spacings", vec3d(m.grid.spacings));
    g.set("origins", vec3d(m.grid.origins));
    g.set("sizes", vec3s(m.grid.sizes));
    o.set("grid", g);
    o.set("configuration", config(m.configuration));
    Value vars = Value::array();
    for (auto& v : m.variables) {
        Value x = Value::object();
        x.set("id", v.id);
        x.set("name", v.settings.name);
        x.set("unit", en(v.settings.unit));
        x.set("type", en(v.type));
        x.set("source", en(v.source));
        x.set("dataType", en(v.dataType));
        x.set("nBlocks", v.nBlocks);
        x.set("expression", v.expression);
        // The order of the columns is kept: they are pushed in sequence here and appended in the
        // same sequence on reading.
        Value cols = Value::array();
        for (auto& c : v.columns) cols.push(column(c));
        x.set("columns", cols);
        vars.push(x);
    }
    o.set("variables", vars);
    Value surfs = Value::array();
    for (auto& s : m.surfaces) {
        Value x = Value::object();
        x.set("id", s.id);
        x.set("name", s.settings.name);
        x.set("source", en(s.source));
        x.set("column", column(s.column));
        surfs.push(x);
    }
    o.set("surfaces", surfs);
    return o;
}
// Every key is required. An absent one reads as Null, on which the typed reads throw, so even a
// model without variables or surfaces needs both arrays present, if empty. A field added later
// needs a has() test if texts written before it are still to load.
ModelState model(const Value& o)
{
    ModelState m;
    m.id = o["id"].asU32();
    m.settings.name = o["name"].asString();
    auto& g = o["grid"];
    m.grid.azimuth = g["azimuth"].asDouble();
    m.grid.spacings = vec3d(g["spacings"]);
    m.grid.origins = vec3d(g["origins"]);
    m.grid.sizes = vec3s(g["sizes"]);
    m.configuration = config(o["configuration"]);
    for (auto& x : o["variables"].items()) {
        VariableState v;
        v.id = x["id"].asU32();
        v.settings.name = x["name"].asString();
        v.settings.unit = de<VariableUnit>(x["unit"]);
        v.type = de<VariableType>(x["type"]);
        v.source = de<VariableSource>(x["source"]);
        v.dataType = de<DataType>(x["dataType"]);
        v.nBlocks = x["nBlocks"].asUInt();
        v.expression = x["expression"].asString();
        for (auto& c : x["columns"].items()) v.columns.push_back(column(c));
        m.variables.push_back(std::move(v));
    }
    for (auto& x : o["surfaces"].items()) {
        SurfaceState s;
        s.id = x["id"].asU32();
        s.settings.name = x["name"].asString();
        s.source = de<SurfaceSource>(x["source"]);
        s.column = column(x["column"]);
        m.surfaces.push_back(std::move(s));
    }
    return m;
}

// The key is stored as six bare elements, so their order is the format. The same form serves the
// indicators inside a result and the separate records of indicatorJson.
Value indicatorKey(const ResultIndicatorKey& k)
{
    Value a = Value::array();
    a.push(en(k.indicatorType));
    a.push(en(k.resultType));
    a.push(en(k.routeType));
    a.push(k.routeId);
    a.push(k.modelId);
    a.push(k.variableId);
    return a;
}
ResultIndicatorKey indicatorKey(const Value& v)
{
    auto& i = v.items();
    // Exactly six elements are demanded, which makes the unchecked indexing below valid. The error
    // then names the indicator key instead of a general short entry.
    if (i.size() != 6) throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: indicator key");
    return {de<ResultIndicatorType>(i[0]), de<ResultType>(i[1]), de<RouteType>(i[2]),
            i[3].asU32(), i[4].asU32(), i[5].asU32()};
}

// Maps are written as arrays of entries because their keys have several parts or are numbers,
// while the keys of a JSON object are strings. withIndicators affects only the indicator values of
// the result; everything else is written either way.
Value scenario(const ScenarioState& s, bool withIndicators)
{
    Value o = Value::object();
    o.set("id", s.id);
    o.set("treeId", s.treeId);
    o.set("name", s.settings.name);
    o.set("description", s.settings.description);
    o.set("timeLimit", s.settings.timeLimit);
    // An empty name is left out, and the reader tests for the key, so absent and empty both come
    // back as an empty string.
    if (!s.sourceFile.empty()) o.set("sourceFile", s.sourceFile);
    o.set("destinations", ids(s.destinations));
    o.set("models", ids(s.models));
    Value groups = Value::array();
    for (auto& g : s.groups) {
        Value x = Value::object();
        x.set("id", g.id);
        x.set("name", g.settings.name);
        x.set("destinations", ids(g.destinations));
        groups.push(x);
    }
    o.set("groups", groups);
    Value ranges = Value::array();
    for (auto& r : s.ranges) {
        Value x = Value::object();
        x.set("key", r.key);
        x.set("to", r.settings.to);
        x.set("timeframe", r.settings.timeframe);
        x.set("description", r.settings.description);
        ranges.push(x);
    }
    o.set("periodRanges", ranges);
    o.set("nextRangeKey", s.nextRangeKey);
    Value prod = Value::array();
    // Each entry is a flat array of the three key parts followed by the value, and the reader
    // picks them by index. The economic fields below use the same layout, except that their middle
    // part is a plain number, not an enumeration.
    for (auto& [k, v] : s.production) {
        Value x = Value::array();
        x.push(std::get<0>(k));
        x.push(en(std::get<1>(k)));
        x.push(std::get<2>(k));
        x.push(v);
        prod.push(x);
    }
    o.set("production", prod);
    Value eco = Value::array();
    for (auto& [k, v] : s.economic) {
        Value x = Value::array();
        x.push(std::get<0>(k));
        x.push(std::get<1>(k));
        x.push(std::get<2>(k));
        x.push(v);
        eco.push(x);
    }
    o.set("economicFields", eco);
    // One generic lambda writes both constraint maps. The type of the mapped settings, known at
    // compile time, decides whether weightId is written. The five key parts must stay in the order
    // in which key5 reads them.
    auto constraintMap = [](auto& map, bool weight) {
        Value arr = Value::array();
        for (auto& [k, v] : map) {
            Value x = Value::object();
            Value key = Value::array();
            key.push(std::get<0>(k));
            key.push(en(std::get<1>(k)));
            key.push(std::get<2>(k));
            key.push(std::get<3>(k));
            key.push(std::get<4>(k));
            x.set("key", key);
            x.set("settings", constraint(v));
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, AverageConstraintSettings>)
                x.set("weightId", v.weightId);
            (void)weight;
            arr.push(x);
        }
        return arr;
    };
    o.set("averageConstraints", constraintMap(s.average, true));
    o.set("sumConstraints", constraintMap(s.sum, false));
    Value op = Value::array();
    for (auto& [k, v] : s.operational) {
        Value x = Value::object();
        x.set("range", std::get<0>(k));
        x.set("modelId", std::get<1>(k));
        x.set("bottomWidth", v.bottomWidth);
        x.set("miningWidth", v.miningWidth);
        x.set("miningLength", v.miningLength);
        x.set("verticalAdvance", v.verticalAdvance);
        x.set("restrictMiningId", v.restrictMiningId);
        x.set("forceMiningId", v.forceMiningId);
        op.push(x);
    }
    o.set("operationalConstraints", op);
    // This and the next two groups are optional: an unset one writes no key, and the reader then
    // leaves it unset. That keeps "never given" apart from "given with default values".
    if (s.economicSettings) {
        Value e = Value::object();
        e.set("discountRate", s.economicSettings->discountRate);
        e.set("discountFromZero", s.economicSettings->discountFromZero);
        e.set("rehandlingStock", s.economicSettings->rehandlingStock);
        e.set("miningCost", s.economicSettings->miningCost);
        o.set("economicSettings", e);
    }
    if (s.reportsSettings) {
        Value e = Value::object();
        e.set("fileSurfaces", s.reportsSettings->fileSurfaces);
        e.set("fileBlocks", en(s.reportsSettings->fileBlocks));
        e.set("visualizationSurfaces", s.reportsSettings->visualizationSurfaces);
        e.set("visualizationModel", s.reportsSettings->visualizationModel);
        o.set("reportsSettings", e);
    }
    if (s.reportFiles) {
        Value e = Value::object();
        e.set("blockFile", s.reportFiles->blockFile);
        e.set("indexColumns", s.reportFiles->indexColumns);
        o.set("reportFiles", e);
    }
    Value sp = Value::array();
    for (auto& [k, v] : s.stockpiles) {
        Value x = Value::array();
        x.push(k);
        x.push(v.stockLimit);
        sp.push(x);
    }
    o.set("stockpiles", sp);
    Value rec = Value::array();
    for (auto& [k, v] : s.recoveries) {
        Value x = Value::array();
        x.push(k.destinationId);
        x.push(k.modelId);
        x.push(k.variableId);
        x.push(v.value);
        x.push(v.variableId);
        rec.push(x);
    }
    o.set("recoveries", rec);
    Value conf = Value::array();
    for (auto& [k, v] : s.configurations) {
        // The model id goes into the same object as the four configuration fields, so the entry
        // stays flat and config() can read it directly.
        Value x = config(v);
        x.set("modelId", k);
        conf.push(x);
    }
    o.set("configurations", conf);
    Value pre = Value::array();
    for (auto& [k, v] : s.predefined) {
        Value x = Value::array();
        x.push(k);
        x.push(v);
        pre.push(x);
    }
    o.set("predefinedDestinations", pre);
    if (s.result) {
        auto& r = *s.result;
        Value x = Value::object();
        // The serial ties separately kept indicators to this result. carryIndicators and
        // applyIndicatorJson both compare it, so indicators of an earlier result with another
        // serial are not attached to this one.
        x.set("serial", r.serial);
        x.set("processingTime", r.settings.processingTime);
        x.set("warnings", strings(r.settings.warnings));
        x.set("nPeriods", r.nPeriods);
        Value vars = Value::array();
        for (auto& [k, v] : r.variables) {
            Value e = Value::array();
            e.push(std::get<0>(k));
            e.push(en(std::get<1>(k)));
            e.push(v);
            vars.push(e);
        }
        x.set("variables", vars);
        Value surfs = Value::array();
        for (auto& [k, v] : r.surfaces) {
            Value e = Value::array();
            e.push(std::get<0>(k));
            e.push(en(std::get<1>(k)));
            e.push(std::get<2>(k));
            e.push(v);
            surfs.push(e);
        }
        x.set("surfaces", surfs);
        // The array is written even when indicators are left out, because the reader calls items()
        // on it without testing for the key, and that would throw on Null.
        Value inds = Value::array();
        if (withIndicators)
        for (auto& [k, v] : r.indicators) {
            Value e = Value::object();
            e.set("key", indicatorKey(k));
            e.set("values", doubles(v));
            inds.push(e);
        }
        x.set("indicators", inds);
        o.set("result", x);
    }
    return o;
}

// Rebuilds the maps by assignment through the key, so if an entry occurs twice the later one wins.
// Fields added to the format over time are tested with has(); the rest must be present.
ScenarioState scenario(const Value& o)
{
    ScenarioState s;
    s.id = o["id"].asU32();
    s.treeId = o["treeId"].asU32();
    s.settings.name = o["name"].asString();
    s.settings.description = o["description"].asString();
    s.settings.timeLimit = o["timeLimit"].asUInt();
    if (o.has("sourceFile")) s.sourceFile = o["sourceFile"].asString();
    s.destinations = ids(o["destinations"]);
    s.models = ids(o["models"]);
    for (auto& x : o["groups"].items())
        s.groups.push_back({x["id"].asU32(), GroupSettings(x["name"].asString()), ids(x["destinations"])});
    for (auto& x : o["periodRanges"].items())
        s.ranges.push_back({x["key"].asU32(),
                            PeriodSettings(x["to"].asU32(), x["timeframe"].asDouble(), x["description"].asString())});
    s.nextRangeKey = o["nextRangeKey"].asU32();
    for (auto& x : o["production"].items()) {
        auto& i = x.items();
        // at() is used because the entry's length is not checked beforehand. An entry of three
        // elements makes at(3) throw std::out_of_range, which fromJson turns into the "short
        // entry" error. The arrays read with at() further down depend on the same catch.
        s.production[{i.at(0).asU32(), de<RouteType>(i.at(1)), i.at(2).asU32()}] = i.at(3).asDouble();
    }
    for (auto& x : o["economicFields"].items()) {
        auto& i = x.items();
        s.economic[{i.at(0).asU32(), i.at(1).asU32(), i.at(2).asU32()}] = i.at(3).asU32();
    }
    // Reads the five-part key shared by average and sum constraints. The result must match the key
    // type of both maps, so changing either map's key means separate readers.
    auto key5 = [](const Value& k) {
        auto& i = k.items();
        return std::make_tuple(i.at(0).asU32(), de<RouteType>(i.at(1)), i.at(2).asU32(), i.at(3).asU32(),
                               i.at(4).asU32());
    };
    for (auto& x : o["averageConstraints"].items()) {
        auto a = constraint<AverageConstraintSettings>(x["settings"]);
        // weightId is taken from the entry itself, beside its settings, since constraint() fills
        // only the common limits.
        a.weightId = x["weightId"].asU32();
        s.average[key5(x["key"])] = a;
    }
    for (auto& x : o["sumConstraints"].items()) s.sum[key5(x["key"])] = constraint<SumConstraintSettings>(x["settings"]);
    for (auto& x : o["operationalConstraints"].items()) {
        OperationalConstraintSettings v;
        v.bottomWidth = x["bottomWidth"].asDouble();
        v.miningWidth = x["miningWidth"].asDouble();
        v.miningLength = x["miningLength"].asDouble();
        v.verticalAdvance = x["verticalAdvance"].asDouble();
        v.restrictMiningId = x["restrictMiningId"].asU32();
        v.forceMiningId = x["forceMiningId"].asU32();
        s.operational[{x["range"].asU32(), x["modelId"].asU32()}] = v;
    }
    if (o.has("economicSettings")) {
        auto& e = o["economicSettings"];
        s.economicSettings = EconomicSettings(e["discountRate"].asDouble(), e["discountFromZero"].asDouble(),
                                              e["rehandlingStock"].asDouble(), e["miningCost"].asDouble());
    }
    if (o.has("reportsSettings")) {
        auto& e = o["reportsSettings"];
        s.reportsSettings = ReportsSettings(e["fileSurfaces"].asBool(), de<FileType>(e["fileBlocks"]),
                                            e["visualizationSurfaces"].asBool(), e["visualizationModel"].asBool());
    }
    // Only scenarios given other choices hold them; older files read the defaults.
    if (o.has("reportFiles")) {
        auto& e = o["reportFiles"];
        s.reportFiles = ScenarioState::ReportFiles{e["blockFile"].asBool(), e["indexColumns"].asBool()};
    }
    for (auto& x : o["stockpiles"].items()) s.stockpiles[x.items().at(0).asU32()] = StockPileSettings(x.items().at(1).asDouble());
    for (auto& x : o["recoveries"].items()) {
        auto& i = x.items();
        s.recoveries[{i.at(0).asU32(), i.at(1).asU32(), i.at(2).asU32()}] = RecoverySettings(i.at(3).asDouble(), i.at(4).asU32());
    }
    // config() picks out its four keys and ignores modelId, which is read here as the map key.
    for (auto& x : o["configurations"].items()) s.configurations[x["modelId"].asU32()] = config(x);
    for (auto& x : o["predefinedDestinations"].items()) s.predefined[x.items().at(0).asU32()] = x.items().at(1).asU32();
    if (o.has("result")) {
        auto& x = o["result"];
        ResultState r;
        // A result stored without a serial gets 0. Indicator records then fit it only if they also
        // carry serial 0.
        r.serial = x.has("serial") ? x["serial"].asUInt() : 0;
        r.settings.processingTime = x["processingTime"].asDouble();
        r.settings.warnings = strings(x["warnings"]);
        r.nPeriods = x["nPeriods"].asUInt();
        for (auto& e : x["variables"].items()) {
            auto& i = e.items();
            r.variables[{i.at(0).asU32(), de<ResultVariableType>(i.at(1))}] = i.at(2).asU32();
        }
        for (auto& e : x["surfaces"].items()) {
            auto& i = e.items();
            r.surfaces[{i.at(0).asU32(), de<ResultSurfaceType>(i.at(1)), i.at(2).asU32()}] = i.at(3).asU32();
        }
        // With indicators left out on writing, this loop has nothing to do and the map stays empty
        // until carryIndicators or applyIndicatorJson fills it.
        for (auto& e : x["indicators"].items()) r.indicators[indicatorKey(e["key"])] = doubles(e["values"]);
        s.result = std::move(r);
    }
    return s;
}

}  // namespace

// With withIndicators false the text still says that a result exists, and its serial, but holds no
// indicator values. A caller who wants them kept must store the output of indicatorRecords as
// well.
std::string toJson(const ProjectState& st, bool withIndicators)
{
    Value o = Value::object();
    o.set("name", st.settings.name);
    o.set("nextId", st.nextId);
    Value models = Value::array();
    for (auto& m : st.models) models.push(model(m));
    o.set("models", models);
    Value dests = Value::array();
    for (auto& d : st.destinations) {
        Value x = Value::object();
        x.set("id", d.id);
        x.set("name", d.settings.name);
        x.set("type", en(d.type));
        dests.push(x);
    }
    o.set("destinations", dests);
    Value trees = Value::array();
    for (auto& t : st.trees) {
        Value x = Value::object();
        x.set("id", t.id);
        x.set("name", t.settings.name);
        x.set("sortOrder", en(t.settings.sortOrder));
        x.set("orderBy", t.settings.orderBy);
        x.set("scenarios", ids(t.scenarios));
        trees.push(x);
    }
    o.set("trees", trees);
    Value scens = Value::array();
    for (auto& s : st.scenarios) scens.push(scenario(s, withIndicators));
    o.set("scenarios", scens);
    Value queue = Value::array();
    for (auto& q : st.queue) {
        Value x = Value::object();
        x.set("treeId", q.item.treeId);
        x.set("scenarioId", q.item.scenarioId);
        // Priority and run mode are widened as signed numbers, so negative values survive, and are
        // narrowed to int32_t again in fromJson.
        x.set("priority", static_cast<int64_t>(q.item.priority));
        x.set("runMode", static_cast<int64_t>(q.runMode));
        x.set("outcome", en(q.outcome));
        queue.push(x);
    }
    o.set("queue", queue);
    return o.dump();
}

// Builds the state in a local variable and returns it only when everything has been read, so
// damaged text gives an exception and never a half-filled state. References between records, such
// as the scenario ids in a tree, are not checked here.
ProjectState fromJson(const std::string& text)
{
    Value o = Value::parse(text);
    if (o.kind() != Value::Kind::Object)
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: not an object");
    try {
        ProjectState st;
        st.settings.name = o["name"].asString();
        st.nextId = o["nextId"].asU32();
        for (auto& m : o["models"].items()) st.models.push_back(model(m));
        for (auto& x : o["destinations"].items())
            st.destinations.push_back({x["id"].asU32(), DestinationSettings(x["name"].asString()), de<DestinationType>(x["type"])});
        for (auto& x : o["trees"].items())
            st.trees.push_back({x["id"].asU32(),
                                TreeSettings(x["name"].asString(), de<SortOrder>(x["sortOrder"]), x["orderBy"].asUInt()),
                                ids(x["scenarios"])});
        for (auto& s : o["scenarios"].items()) st.scenarios.push_back(scenario(s));
        for (auto& x : o["queue"].items()) {
            QueueEntry q;
            q.item = QueueItemData(x["treeId"].asU32(), x["scenarioId"].asU32(), static_cast<int32_t>(x["priority"].asInt()));
            q.runMode = static_cast<int32_t>(x["runMode"].asInt());
            q.outcome = de<QueueOutcome>(x["outcome"]);
            st.queue.push_back(q);
        }
        return st;
    } catch (const std::out_of_range&) {
        // Only at() on arrays that are too short is meant here, for example a recovery entry with
        // four elements instead of five. Other damage already throws IException, which passes
        // through this handler unchanged.
        throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: short entry");
    }
}

// Copies indicators between two states of the same project, for instance into one read from a text
// without them. Both the scenario id and the serial must agree: a result with serial 5 takes
// nothing from one with serial 4. The source is left unchanged.
void carryIndicators(const ProjectState& from, ProjectState& to)
{
    for (auto& s : to.scenarios) {
        if (!s.result) continue;
        for (auto& o : from.scenarios)
            if (o.id == s.id && o.result && o.result->serial == s.result->serial) {
                // emplace does not replace an existing key, so values the target already holds win
                // over those carried in.
                for (auto& [k, v] : o.result->indicators) s.result->indicators.emplace(k, v);
                break;
            }
    }
}

// Makes a self-contained record of one indicator: scenario id and serial say which result it
// belongs to, and the key says which entry of it.
std::string indicatorJson(Id scenarioId, uint64_t serial, const ResultIndicatorKey& key, const std::vector<double>& values)
{
    Value o = Value::object();
    o.set("scenarioId", scenarioId);
    o.set("serial", serial);
    o.set("key", indicatorKey(key));
    o.set("values", doubles(values));
    return o.dump();
}

// Gives one record per indicator of the scenario's result, or an empty list when there is no
// result. Feeding each text to applyIndicatorJson restores what toJson leaves out without
// indicators.
std::vector<std::string> indicatorRecords(const ScenarioState& scenario)
{
    std::vector<std::string> records;
    if (scenario.result)
        for (const auto& [key, values] : scenario.result->indicators)
            records.push_back(indicatorJson(scenario.id, scenario.result->serial, key, values));
    return records;
}

// Puts one record back into its result. The state must already hold the scenario and its result,
// so the state text has to be read first. Applying a second record with the same key replaces the
// first, unlike carryIndicators.
bool applyIndicatorJson(ProjectState& state, const std::string& text)
{
    Value o = Value::parse(text);
    auto* s = state.scenario(o["scenarioId"].asU32());
    // A record whose scenario is gone, has no result or has a result with another serial is
    // reported by false, not by an exception. Key and values are decoded only after this test, so
    // damage in them goes unnoticed in a record that does not match.
    if (!s || !s->result || s->result->serial != o["serial"].asUInt()) return false;
    s->result->indicators[indicatorKey(o["key"])] = doubles(o["values"]);
    return true;
}

}  // namespace oldb::store
