#pragma once
// Minimal JSON document used for the project's record state. Integers keep all 64
// bits; doubles write infinities and NaN as Infinity, -Infinity and NaN, which
// Python's json module reads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oldb::json {

class Value {
public:
    enum class Kind { Null, Bool, Int, Double, String, Array, Object };

    Value() = default;
    Value(bool b) : kind_(Kind::Bool), int_(b) {}
    Value(int v) : kind_(Kind::Int), int_(v), neg_(v < 0) {}
    Value(int64_t v) : kind_(Kind::Int), int_(static_cast<uint64_t>(v)), neg_(v < 0) {}
    Value(uint32_t v) : kind_(Kind::Int), int_(v) {}
    Value(uint64_t v) : kind_(Kind::Int), int_(v) {}
    Value(double v) : kind_(Kind::Double), double_(v) {}
    Value(const char* s) : kind_(Kind::String), string_(s) {}
    Value(std::string s) : kind_(Kind::String), string_(std::move(s)) {}

    static Value array() { Value v; v.kind_ = Kind::Array; return v; }
    static Value object() { Value v; v.kind_ = Kind::Object; return v; }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // Typed reads; a wrong kind throws IException 6 (the document is damaged).
    bool asBool() const;
    int64_t asInt() const;
    uint64_t asUInt() const;
    uint32_t asU32() const;
    double asDouble() const;
    const std::string& asString() const;
    const std::vector<Value>& items() const;
    std::vector<Value>& items();

    // Objects keep insertion order.
    Value& set(const std::string& key, Value v);
    const Value& operator[](const std::string& key) const;  ///< Null when absent
    bool has(const std::string& key) const;
    void push(Value v);
    size_t size() const;

    std::string dump() const;
    static Value parse(const std::string& text);

private:
    void dumpTo(std::string& out) const;
    friend class Parser;

    Kind kind_ = Kind::Null;
    uint64_t int_ = 0;
    bool neg_ = false;
    double double_ = 0.0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> fields_;
};

}  // namespace oldb::json
