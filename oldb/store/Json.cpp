/*
 * Turns a tree of Values into JSON text and back, and gives checked access to its parts.
 * Value::parse hands the text to a recursive-descent Parser that moves one index forward through
 * it, while dump walks the tree and appends to one string. A wrong kind in a typed accessor, or
 * text the parser refuses, ends in the same IException through damaged(). NaN and the infinities
 * are written as bare words outside standard JSON, which the parser reads back.
 */
#include "oldb/store/Json.h"

#include "oldb/NumberText.h"
#include "oldb/Types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oldb::json {

namespace {
// Being noreturn, it lets the accessors below end in a call to it without a return value.
[[noreturn]] void damaged(const std::string& what)
{
    throw IException(ErrorCode::UNSUPPORTED_FORMAT, "The project's record state is damaged: " + what);
}
// What operator[] returns for a missing key; it lives as long as the program, so the reference
// stays valid.
const Value kNull;
}  // namespace

bool Value::asBool() const
{
    // Flags and integers share int_, so the kind check is what keeps the number 1 from passing as
    // true.
    if (kind_ != Kind::Bool) damaged("expected a flag");
    return int_ != 0;
}
int64_t Value::asInt() const
{
    if (kind_ == Kind::Int) return static_cast<int64_t>(int_);
    // A fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (kind_ == Kind::Double) return static_cast<int64_t>(double_);
    damaged("expected an integer");
}
uint64_t Value::asUInt() const
{
    if (kind_ == Kind::Int) return int_;
    damaged("expected an unsigned integer");
}
uint32_t Value::asU32() const
{
    uint64_t v = asUInt();
    // A negative number is held as its two's complement bits, so -1 is far above this limit and is
    // refused too.
    if (v > 0xFFFFFFFFull) damaged("integer out of range");
    return static_cast<uint32_t>(v);
}
double Value::asDouble() const
{
    if (kind_ == Kind::Double) return double_;
    // neg_ tells how to read the bits in int_: without the signed cast, -3 would come out as about
    // 1.8e19.
    if (kind_ == Kind::Int) return neg_ ? static_cast<double>(static_cast<int64_t>(int_)) : static_cast<double>(int_);
    damaged("expected a number");
}
const std::string& Value::asString() const
{
    if (kind_ != Kind::String) damaged("expected a text");
    return string_;
}
const std::vector<Value>& Value::items() const
{
    if (kind_ != Kind::Array) damaged("expected a list");
    return items_;
}
std::vector<Value>& Value::items()
{
    if (kind_ != Kind::Array) damaged("expected a list");
    return items_;
}
// Makes the value an object and appends the field without looking for an equal key. After setting
// "a" to 1 and then to 2, a lookup gives 1 and dump writes both.
Value& Value::set(const std::string& key, Value v)
{
    kind_ = Kind::Object;
    fields_.emplace_back(key, std::move(v));
    return *this;
}
// Searches in insertion order, so the first of equal keys wins. A missing key gives a null value,
// not an exception; has() tells it from a stored null.
const Value& Value::operator[](const std::string& key) const
{
    for (auto& f : fields_)
        if (f.first == key) return f.second;
    return kNull;
}
bool Value::has(const std::string& key) const
{
    for (auto& f : fields_)
        if (f.first == key) return true;
    return false;
}
void Value::push(Value v)
{
    kind_ = Kind::Array;
    items_.push_back(std::move(v));
}
// Counts list items or object fields; for a text this is not its length.
size_t Value::size() const { return kind_ == Kind::Array ? items_.size() : fields_.size(); }

static void writeString(std::string& out, const std::string& s)
{
    out += '"';
    // The bytes are read as unsigned so that those of UTF-8 sequences, 0x80 and up, don't turn
    // negative and fall into the control character branch below.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);  // UTF-8 passes through
            }
        }
    }
    out += '"';
}

// Appends to out without clearing it, so nested values write straight into their parent's text.
// Fields keep their insertion order.
void Value::dumpTo(std::string& out) const
{
    switch (kind_) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += int_ ? "true" : "false"; break;
    case Kind::Int:
        // Values above the signed 64-bit maximum keep all their digits because they are printed
        // unsigned.
        out += neg_ ? std::to_string(static_cast<int64_t>(int_)) : std::to_string(int_);
        break;
    case Kind::Double:
        if (std::isnan(double_)) out += "NaN";
        else if (std::isinf(double_)) out += double_ > 0 ? "Infinity" : "-Infinity";
        else {
            // Parser::number() takes digits alone for an integer, so a text such as 2 must be
            // written as 2.0.
            const std::string text = numberText(double_);
            out += text;
            // keep it a double on the way back
            if (text.find_first_of(".e") == std::string::npos) out += ".0";
        }
        break;
    case Kind::String: writeString(out, string_); break;
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (auto& v : items_) {
            if (!first) out += ',';
            first = false;
            v.dumpTo(out);
        }
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        bool first = true;
        for (auto& f : fields_) {
            if (!first) out += ',';
            first = false;
            writeString(out, f.first);
            out += ':';
            f.second.dumpTo(out);
        }
        out += '}';
        break;
    }
    }
}

std::string Value::dump() const
{
    std::string out;
    dumpTo(out);
    return out;
}

class Parser {
public:
    explicit Parser(const std::string& t) : s(t) {}
    Value parseValue(int depth)
    {
        // Bounds the recursion, and with it the stack that a hostile or broken text can use: 65
        // lists inside each other pass, a 66th is refused.
        if (depth > 64) damaged("nesting too deep");
        ws();
        if (i >= s.size()) damaged("unexpected end");
        char c = s[i];
        if (c == '{') {
            ++i;
            Value v = Value::object();
            ws();
            // An empty object is accepted only here; after a comma str() demands a quote, so a
            // trailing comma is refused.
            if (peek('}')) { ++i; return v; }
            for (;;) {
                ws();
                std::string key = str();
                ws();
                expect(':');
                v.set(key, parseValue(depth + 1));
                ws();
                if (peek(',')) { ++i; continue; }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            ++i;
            Value v = Value::array();
            ws();
            if (peek(']')) { ++i; return v; }
            for (;;) {
                // After a comma a value must follow: in [1,] the bracket reaches number(), which
                // finds no digits and throws.
                v.items_.push_back(parseValue(depth + 1));
                ws();
                if (peek(',')) { ++i; continue; }
                expect(']');
                return v;
            }
        }
        if (c == '"') return Value(str());
        if (word("true")) return Value(true);
        if (word("false")) return Value(false);
        if (word("null")) return Value();
        if (word("NaN")) return Value(std::nan(""));
        if (word("Infinity")) return Value(HUGE_VAL);
        // Must be tried before number(), which would take the minus sign alone and refuse it.
        if (word("-Infinity")) return Value(-HUGE_VAL);
        return number();
    }
    // Refuses anything but white space after the outermost value.
    void end()
    {
        ws();
        if (i != s.size()) damaged("trailing characters");
    }

private:
    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    bool peek(char c) const { return i < s.size() && s[i] == c; }
    void expect(char c)
    {
        if (!peek(c)) damaged(std::string("expected '") + c + "'");
        ++i;
    }
    bool word(const char* w)
    {
        size_t n = std::strlen(w);
        // compare() stops at the end of the text, so a cut-off word such as "tru" simply doesn't
        // match.
        if (s.compare(i, n, w) == 0) {
            i += n;
            return true;
        }
        return false;
    }
    std::string str()
    {
        expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) damaged("bad escape");
            char e = s[i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (i + 4 > s.size()) damaged("bad escape");
                unsigned cp = static_cast<unsigned>(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16));
                i += 4;
                if (cp < 0x80) out += static_cast<char>(cp);
                else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                break;
            }
            default: damaged("bad escape");
            }
        }
        // The loop also stops at the end of the text, so this is where an unclosed string is
        // found.
        expect('"');
        return out;
    }
    // Gathers the longest run of number characters first and leaves its check to the conversions:
    // 1.5e-3 is one token, read as a double. A run of digits is read unsigned, and signed only
    // after a minus, so the whole range of both 64-bit types is kept.
    Value number()
    {
        size_t start = i;
        bool isDouble = false;
        if (peek('-')) ++i;
        while (i < s.size()) {
            char c = s[i];
            if (c >= '0' && c <= '9') ++i;
            else if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && i > start)) {
                isDouble = true;
                ++i;
            } else break;
        }
        const std::string_view tok(s.data() + start, i - start);
        if (tok.empty() || tok == "-") damaged("unexpected character");
        if (isDouble) {
            const std::optional<double> d = readNumber(tok);
            if (!d) damaged("bad number");
            return Value(*d);
        }
        if (tok[0] == '-') return Value(integer<int64_t>(tok));
        return Value(integer<uint64_t>(tok));
    }
    template <class T>
    static T integer(std::string_view tok)
    {
        T v = 0;
        const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
        // Both checks are needed: ec reports an overflow, such as 18446744073709551616 for
        // uint64_t, and ptr shows that the whole token was used.
        if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) damaged("integer out of range");
        return v;
    }

    // A reference, not a copy: the text must outlive the parser, as it does in Value::parse.
    const std::string& s;
    size_t i = 0;
};

Value Value::parse(const std::string& text)
{
    Parser p(text);
    Value v = p.parseValue(0);
    // Without this call, text such as "1 2" would be accepted as 1.
    p.end();
    return v;
}

}  // namespace oldb::json
