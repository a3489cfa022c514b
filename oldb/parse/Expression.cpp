/*
 * Turns the text of a formula over numbered fields into postfix code once, then runs that code
 * over ranges of blocks. The compiler reads the text by recursive descent, folds constant parts
 * and records every distinct [id] as a reference; the caller later supplies one input per
 * reference, in that same order. Evaluation keeps a stack of tiles of doubles and applies an
 * instruction to a whole tile before going on to the next, and the run over a full model splits it
 * into tasks that do this in parallel. Comparisons and logic yield 1, 0 or NaN.
 */
#include "oldb/parse/Expression.h"

#include "oldb/parse/ParallelRun.h"
#include "oldb/parse/ProgressGate.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

namespace oldb {

// Sum and Avg name functions during parsing only: emitFold turns them into Add and Div, so neither
// reaches the code. A new operator needs a case both in applyBinary or applyUnary and in the loops
// of evaluate, since the default branches there report no error.
enum class Expression::Op : uint8_t {
    Const,
    Ref,
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    FloorDiv,
    Mod,
    Pow,
    Lt,
    Le,
    Gt,
    Ge,
    Eq,
    Ne,
    And,
    Or,
    If,
    Abs,
    Trunc,
    Round,
    RoundDigits,
    Min,
    Max,
    Sum,
    Avg,
};

namespace {

using Op = Expression::Op;
using Instruction = Expression::Instruction;

// Blocks handled per instruction. A tile takes 8 KB, so an expression with a stack depth of 3
// works in 24 KB however large the model is, while the cost of the switch is spread over 1024
// blocks.
constexpr size_t kTile = 1024;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Characters (code points) of the UTF-8 text before `byteOffset`.
size_t characterPosition(std::string_view text, size_t byteOffset)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. In "é+1" the '+' is at
    // byte 2 but at character 1.
    size_t n = 0;
    for (size_t i = 0; i < byteOffset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// Every syntax error leaves through here, so that messages share the form "[position] text", with
// the position counted from 0 in characters rather than bytes.
[[noreturn]] void failAtByte(std::string_view text, size_t byteOffset, const std::string& message)
{
    throw IException(ErrorCode::PARSE,
                     "[" + std::to_string(characterPosition(text, byteOffset)) + "] " + message);
}

// Scalar semantics shared by constant folding and the tile loops.
inline double truth(bool b) { return b ? 1.0 : 0.0; }
inline bool anyNaN(double a, double b) { return std::isnan(a) || std::isnan(b); }

// Rounds towards minus infinity, so -7 // 2 gives -4, where truncation would give -3.
inline double floorDiv(double a, double b) { return std::floor(a / b); }
// The remainder takes the sign of the divisor. For -7 and 3, fmod gives -1, whose sign differs, so
// 3 is added and the result is 2; for 7 and -3, 1 becomes -2. A divisor of 0 gives NaN.
inline double pyMod(double a, double b)
{
    double r = std::fmod(a, b);
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}
// Scales by a power of ten, rounds half away from zero and scales back: 1.234 with 2 digits
// becomes 123.4, then 123, then 1.23. Negative digits round before the decimal point, so 1234 with
// -2 gives 1200.
inline double roundDigits(double x, double digits)
{
    // Must come before the cast below, because converting NaN to int is undefined behaviour; clamp
    // would let it through.
    if (std::isnan(digits)) return kNaN;
    int n = static_cast<int>(std::clamp(std::round(digits), -15.0, 15.0));
    double f = std::pow(10.0, n);
    double r = std::round(x * f) / f;
    // A large x can overflow when multiplied by f; it is then returned unrounded instead of as
    // infinity.
    return std::isfinite(r) ? r : x;
}

// Used to fold constants during compilation. Each case must give the same result as its loop in
// evaluate, otherwise 2 < 3 and [1] < 3 would follow different rules.
double applyBinary(Op op, double a, double b)
{
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::FloorDiv: return floorDiv(a, b);
    case Op::Mod: return pyMod(a, b);
    // pow does not pass on every NaN: by the C standard pow(NaN, 0) and pow(1, NaN) are both 1.
    case Op::Pow: return std::pow(a, b);
    case Op::Lt: return anyNaN(a, b) ? kNaN : truth(a < b);
    case Op::Le: return anyNaN(a, b) ? kNaN : truth(a <= b);
    case Op::Gt: return anyNaN(a, b) ? kNaN : truth(a > b);
    case Op::Ge: return anyNaN(a, b) ? kNaN : truth(a >= b);
    case Op::Eq: return anyNaN(a, b) ? kNaN : truth(a == b);
    case Op::Ne: return anyNaN(a, b) ? kNaN : truth(a != b);
    // There is no short circuit for NaN: 0 & NaN is NaN, although the 0 alone would settle a plain
    // logical and.
    case Op::And: return anyNaN(a, b) ? kNaN : truth(a != 0 && b != 0);
    case Op::Or: return anyNaN(a, b) ? kNaN : truth(a != 0 || b != 0);
    case Op::Min: return anyNaN(a, b) ? kNaN : std::min(a, b);
    case Op::Max: return anyNaN(a, b) ? kNaN : std::max(a, b);
    case Op::RoundDigits: return roundDigits(a, b);
    default: return kNaN;
    }
}

// The folding counterpart of the four unary loops in evaluate, under the same need to agree with
// them.
double applyUnary(Op op, double a)
{
    switch (op) {
    case Op::Neg: return -a;
    case Op::Abs: return std::fabs(a);
    case Op::Trunc: return std::trunc(a);
    case Op::Round: return std::round(a);
    default: return kNaN;
    }
}

// Only the condition decides whether the result is NaN by itself; a NaN in the branch not chosen
// has no effect.
inline double applyIf(double c, double a, double b) { return std::isnan(c) ? kNaN : (c != 0 ? a : b); }

/// Recursive-descent compiler emitting postfix code with constant folding.
class Compiler {
public:
    // Keeps references to the caller's vectors and a view of its text, so all three must outlive
    // the compiler.
    Compiler(std::string_view text, std::vector<ExpressionReference>& refs,
             std::vector<Instruction>& code)
        : text_(text), refs_(refs), code_(code)
    {
    }

    // Compiles the whole text and returns the number of tiles evaluate needs. Precedence rises
    // along the chain of calls: parseOr, parseAnd, parseComparison, parseSum, parseProduct,
    // parsePower, parseUnary, parsePrimary.
    size_t run()
    {
        skipBlanks();
        if (pos_ == text_.size()) failAtByte(text_, 0, "the expression is empty");
        parseOr();
        skipBlanks();
        // parseOr stops at the first thing it cannot use, so any text left over is an error. "2 3"
        // stops at character 2 and reports a missing operator before '3'.
        if (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ')') fail(pos_, "')' without a matching '('");
            if (c == ',') fail(pos_, "',' outside a function call");
            fail(pos_, "an operator is missing before " + describe(pos_));
        }
        return maxStack_;
    }

private:
    [[noreturn]] void fail(size_t at, const std::string& message) { failAtByte(text_, at, message); }

    // Quotes the character at a byte offset for a message. The lead byte tells how many bytes it
    // takes, so a multi-byte character is quoted whole, not cut after its first byte.
    std::string describe(size_t at) const
    {
        if (at >= text_.size()) return "the end";
        unsigned char c = static_cast<unsigned char>(text_[at]);
        size_t len = 1;
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        return "'" + std::string(text_.substr(at, len)) + "'";
    }

    void skipBlanks()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    // Matches a bare prefix, so callers must try longer tokens first: "<=" before "<", "//" before
    // "/". Leading blanks are consumed even when the token does not match.
    bool accept(std::string_view token)
    {
        skipBlanks();
        if (text_.substr(pos_, token.size()) == token) {
            pos_ += token.size();
            return true;
        }
        return false;
    }

    // Limits recursion so that deep nesting ends in an error message rather than exhausting the
    // call stack. It is placed where the grammar recurses: parentheses, calls, signs and powers.
    // Long chains such as 1+1+1 run in loops and do not count.
    struct DepthGuard {
        DepthGuard(Compiler& c, size_t at) : c_(c)
        {
            // When this throws, the destructor does not run and depth_ stays raised; that has no
            // effect, because the exception ends the compilation.
            if (++c_.depth_ > Expression::MAX_DEPTH) c_.fail(at, "the expression is nested too deeply");
        }
        ~DepthGuard() { --c_.depth_; }
        Compiler& c_;
    };

    // Emission with folding and stack accounting.
    void push(const Instruction& ins)
    {
        // stack_ mirrors the tile count evaluate will have at this point, and its maximum sizes
        // the buffer there. Emitting code without adjusting stack_ to match would make evaluate
        // write past that buffer.
        code_.push_back(ins);
        ++stack_;
        maxStack_ = std::max(maxStack_, stack_);
    }
    void pushConst(double v) { push({Op::Const, false, 0, v}); }

    // Looks at the instruction `back` places from the end. A Const there is a complete operand,
    // because in postfix code it pushes one value and takes none.
    bool lastIsConst(size_t back = 0) const
    {
        return code_.size() > back && code_[code_.size() - 1 - back].op == Op::Const;
    }

    void emitUnary(Op op)
    {
        // Folds in place, so -5 becomes the single constant -5 and the stack depth does not
        // change.
        if (lastIsConst()) {
            code_.back().value = applyUnary(op, code_.back().value);
            return;
        }
        code_.push_back({op, false, 0, 0.0});
    }

    void emitBinary(Op op)
    {
        // Two trailing constants are both operands of this operator, so 2 + 3 shrinks to one Const
        // 5. As code grows from left to right, 2 + 3 + [1] folds to 5 + [1], but [1] + 2 + 3 keeps
        // two additions.
        if (lastIsConst(0) && lastIsConst(1) && !code_[code_.size() - 1].constRight) {
            double b = code_.back().value;
            code_.pop_back();
            --stack_;
            code_.back().value = applyBinary(op, code_.back().value, b);
            return;
        }
        // A constant on the right moves into the instruction: [1] * 2 becomes Ref, then Mul with
        // constRight and value 2, which spares filling a tile with 2. maxStack_ has already
        // counted the constant, so it may exceed the real need by one tile.
        if (lastIsConst()) {
            double b = code_.back().value;
            code_.pop_back();
            --stack_;
            code_.push_back({op, true, 0, b});
            return;
        }
        code_.push_back({op, false, 0, 0.0});
        --stack_;
    }

    void emitIf()
    {
        // Folds only when the condition and both branches are constant. Otherwise all three stay
        // in the code, and evaluate computes both branches for every block.
        if (lastIsConst(0) && lastIsConst(1) && lastIsConst(2)) {
            double b = code_.back().value;
            code_.pop_back();
            double a = code_.back().value;
            code_.pop_back();
            code_.back().value = applyIf(code_.back().value, a, b);
            stack_ -= 2;
            return;
        }
        code_.push_back({Op::If, false, 3, 0.0});
        stack_ -= 2;
    }

    // The n arguments already lie on the stack, so they combine from the right: avg(1, 2, 6)
    // computes 2 + 6 = 8, then 1 + 8 = 9, then 9 / 3 = 3. A single argument emits nothing and is
    // its own result.
    void emitFold(Op op, uint32_t n)
    {
        // min, max, sum and avg fold pairwise; avg divides once at the end.
        Op pair = op == Op::Min ? Op::Min : op == Op::Max ? Op::Max : Op::Add;
        for (uint32_t i = 1; i < n; ++i) emitBinary(pair);
        if (op == Op::Avg && n > 1) {
            pushConst(static_cast<double>(n));
            emitBinary(Op::Div);
        }
    }

    // Also the entry point for the inside of parentheses and for each function argument, so a full
    // expression may stand in either place.
    void parseOr()
    {
        parseAnd();
        for (;;) {
            skipBlanks();
            if (accept("|")) {
                parseAnd();
                emitBinary(Op::Or);
            } else {
                return;
            }
        }
    }

    void parseAnd()
    {
        parseComparison();
        while (accept("&")) {
            parseComparison();
            emitBinary(Op::And);
        }
    }

    // Comparisons chain from the left on their 1 or 0 results: 3 > 2 > 1 becomes 1 > 1 and gives
    // 0.
    void parseComparison()
    {
        parseSum();
        for (;;) {
            skipBlanks();
            Op op;
            if (accept("<=")) op = Op::Le;
            else if (accept(">=")) op = Op::Ge;
            else if (accept("==")) op = Op::Eq;
            else if (accept("!=")) op = Op::Ne;
            else if (accept("<")) op = Op::Lt;
            else if (accept(">")) op = Op::Gt;
            else if (text_.substr(pos_, 1) == "=") fail(pos_, "use '==' to compare values");
            else return;
            parseSum();
            emitBinary(op);
        }
    }

    // The loop makes the operators left-associative: 10 - 4 - 3 emits the first subtraction before
    // reading the 3, giving 3 and not 9.
    void parseSum()
    {
        parseProduct();
        for (;;) {
            Op op;
            if (accept("+")) op = Op::Add;
            else if (accept("-")) op = Op::Sub;
            else return;
            parseProduct();
            emitBinary(op);
        }
    }

    void parseProduct()
    {
        parsePower();
        for (;;) {
            skipBlanks();
            Op op;
            if (text_.substr(pos_, 2) == "**") return;
            if (accept("//")) op = Op::FloorDiv;
            else if (accept("*")) op = Op::Mul;
            else if (accept("/")) op = Op::Div;
            else if (accept("%")) op = Op::Mod;
            else return;
            parsePower();
            emitBinary(op);
        }
    }

    // The right side is parsed by recursion, which makes powers right-associative: 2 ^ 3 ^ 2 is 2
    // ^ 9 = 512. The left side is a parseUnary, so a sign binds tighter than the power and -2 ^ 2
    // gives 4.
    void parsePower()
    {
        parseUnary();
        skipBlanks();
        size_t at = pos_;
        if (accept("**") || accept("^")) {
            DepthGuard guard(*this, at);
            parsePower();
            emitBinary(Op::Pow);
        }
    }

    void parseUnary()
    {
        skipBlanks();
        size_t at = pos_;
        if (accept("-")) {
            DepthGuard guard(*this, at);
            parseUnary();
            // Emitted after the operand, as postfix order requires; the recursion above lets signs
            // stack, so --5 is 5.
            emitUnary(Op::Neg);
            return;
        }
        if (accept("+")) {
            DepthGuard guard(*this, at);
            parseUnary();
            return;
        }
        parsePrimary();
    }

    void parsePrimary()
    {
        skipBlanks();
        if (pos_ >= text_.size()) fail(pos_, "the expression ends where a value is expected");
        const size_t at = pos_;
        const char c = text_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            double v = 0;
            // Reads independently of the locale, so the decimal separator is a point on every
            // system.
            auto r = fast_float::from_chars(text_.data() + pos_, text_.data() + text_.size(), v);
            if (r.ptr == text_.data() + pos_) fail(at, "malformed number");
            if (r.ec != std::errc() || !std::isfinite(v)) fail(at, "number out of range");
            pos_ = static_cast<size_t>(r.ptr - text_.data());
            // The number parser stops at the first character it cannot use, so "1.2.3" or "2x"
            // would otherwise look like a number followed by a missing operator.
            if (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                        text_[pos_] == '.'))
                fail(at, "malformed number");
            pushConst(v);
            return;
        }
        if (c == '[') {
            size_t close = text_.find(']', pos_);
            std::string_view inner =
                close == std::string_view::npos ? text_.substr(pos_ + 1) : text_.substr(pos_ + 1, close - pos_ - 1);
            // At most 10 digits are allowed, which keeps std::stoull below from overflowing. The
            // range check after it then refuses values such as 4294967296, one above the 32-bit
            // maximum.
            bool digits = !inner.empty() && inner.size() <= 10 &&
                          std::all_of(inner.begin(), inner.end(),
                                      [](char d) { return d >= '0' && d <= '9'; });
            if (close == std::string_view::npos) fail(at, "'[' without a matching ']'");
            if (!digits) fail(at, "unknown field [" + std::string(inner.substr(0, 60)) + "]");
            unsigned long long id = std::stoull(std::string(inner));
            if (id > 0xFFFFFFFFull) fail(at, "unknown field [" + std::string(inner) + "]");
            // Repeated fields share a slot: [7] + [9] * [7] yields references 7 and 9, and both
            // uses of 7 read input 0. The position kept for messages is that of the first use.
            uint32_t slot = 0;
            while (slot < refs_.size() && refs_[slot].id != id) ++slot;
            if (slot == refs_.size()) refs_.push_back({static_cast<Id>(id), characterPosition(text_, at)});
            pos_ = close + 1;
            push({Op::Ref, false, slot, 0.0});
            return;
        }
        if (c == '(') {
            DepthGuard guard(*this, at);
            ++pos_;
            parseOr();
            if (!accept(")")) expectedHere("')'");
            return;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t end = pos_;
            while (end < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
                ++end;
            std::string name(text_.substr(pos_, end - pos_));
            // Function names ignore case, so IF and If both find "if"; messages show the
            // lower-case form.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            pos_ = end;
            parseCall(name, at);
            return;
        }
        if (c == ')') fail(at, "a value is missing before ')'");
        fail(at, "unexpected " + describe(at));
    }

    [[noreturn]] void expectedHere(const std::string& what)
    {
        skipBlanks();
        fail(pos_, what + " expected instead of " + describe(pos_));
    }

    // Parses the arguments in order, leaving one value each on the stack, and emits the operator
    // after them. `at` is the start of the name, where errors about the function or its argument
    // count point.
    void parseCall(const std::string& name, size_t at)
    {
        struct Fn {
            const char* name;
            Op op;
            uint32_t minArgs, maxArgs;
        };
        static const Fn fns[] = {
            {"if", Op::If, 3, 3},         {"abs", Op::Abs, 1, 1},
            {"trunc", Op::Trunc, 1, 1},   {"round", Op::Round, 1, 2},
            {"min", Op::Min, 1, 1u << 30}, {"max", Op::Max, 1, 1u << 30},
            {"sum", Op::Sum, 1, 1u << 30}, {"avg", Op::Avg, 1, 1u << 30},
        };
        const Fn* fn = nullptr;
        for (const Fn& f : fns)
            if (name == f.name) fn = &f;
        if (!fn) fail(at, "unknown function '" + name + "'");
        if (!accept("(")) expectedHere("'(' after " + name);
        DepthGuard guard(*this, at);
        uint32_t n = 0;
        skipBlanks();
        // An empty list is accepted here and refused by the count check below. A trailing comma,
        // as in min(1,), fails earlier, because parseOr expects a value after it.
        if (!accept(")")) {
            for (;;) {
                parseOr();
                ++n;
                if (accept(",")) continue;
                if (accept(")")) break;
                expectedHere("',' or ')'");
            }
        }
        if (n < fn->minArgs || n > fn->maxArgs) {
            std::string count = fn->minArgs == fn->maxArgs ? std::to_string(fn->minArgs)
                                : fn->maxArgs == 2        ? "1 or 2"
                                                          : "at least 1";
            const bool one = count == "1" || count == "at least 1";
            fail(at, name + "() takes " + count + (one ? " argument" : " arguments") + ", not " +
                         std::to_string(n));
        }
        switch (fn->op) {
        case Op::If: emitIf(); break;
        case Op::Abs: case Op::Trunc: emitUnary(fn->op); break;
        case Op::Round:
            if (n == 2) emitBinary(Op::RoundDigits);
            else emitUnary(Op::Round);
            break;
        default: emitFold(fn->op, n); break;
        }
    }

    std::string_view text_;
    std::vector<ExpressionReference>& refs_;
    std::vector<Instruction>& code_;
    size_t pos_ = 0;
    size_t depth_ = 0;
    size_t stack_ = 0;
    size_t maxStack_ = 0;
};

// Writes the result over the left operand, which is how the stack shrinks without copying. The
// choice on constRight stays outside the loops, and b may be null when it is set.
template <class F>
inline void binaryLoop(double* a, const double* b, double k, bool constRight, size_t n, F f)
{
    if (constRight)
        for (size_t i = 0; i < n; ++i) a[i] = f(a[i], k);
    else
        for (size_t i = 0; i < n; ++i) a[i] = f(a[i], b[i]);
}

// Gives comparisons and logic their NaN rule, so f only sees real values; x != x is true for NaN
// alone.
template <class F>
inline void compareLoop(double* a, const double* b, double k, bool constRight, size_t n, F f)
{
    binaryLoop(a, b, k, constRight, n, [f](double x, double y) {
        return (x != x || y != y) ? kNaN : (f(x, y) ? 1.0 : 0.0);
    });
}

}  // namespace

Expression::Expression(std::string_view text) : text_(text)
{
    // A syntax error throws out of the constructor, so an Expression that exists holds complete
    // code and the stack depth that belongs to it.
    Compiler compiler(text_, references_, code_);
    maxStack_ = compiler.run();
}

// Gives errors found after compilation the same form as syntax errors, using the character
// position stored with the reference.
void Expression::failAt(const ExpressionReference& reference, const std::string& message) const
{
    throw IException(ErrorCode::PARSE, "[" + std::to_string(reference.position) + "] " + message);
}

// Throws at the first reference, in order of appearance, that `known` rejects. An empty function
// counts as knowing no field, while an expression without references passes either way.
void Expression::checkReferences(const std::function<bool(Id)>& known) const
{
    for (const auto& r : references_)
        if (!known || !known(r.id)) failAt(r, "unknown field [" + std::to_string(r.id) + "]");
}

// Checks the number, type and presence of the inputs. Their length cannot be seen from here: every
// array must hold blockCount values, because evaluate indexes them by block number.
void Expression::checkContext(const ExpressionContext& context) const
{
    if (context.inputs.size() != references_.size())
        throw IException(ErrorCode::INVALID_ARGUMENT,
                         "The expression needs " + std::to_string(references_.size()) +
                             " fields, but " + std::to_string(context.inputs.size()) +
                             " were given.");
    for (size_t k = 0; k < references_.size(); ++k) {
        const ExpressionInput& in = context.inputs[k];
        if (in.dataType == DataType::STRING)
            failAt(references_[k],
                   "the field [" + std::to_string(references_[k].id) + "] holds text");
        // A null pointer is accepted for a model without blocks, since no value is then read.
        if (!in.data && context.blockCount)
            failAt(references_[k],
                   "the field [" + std::to_string(references_[k].id) + "] has no values");
    }
}

// Computes the blocks from first up to, but not including, last. out[0] receives block `first`,
// not block 0, so callers pass a pointer already moved to their range.
void Expression::evaluate(const ExpressionContext& context, size_t first, size_t last,
                          double* out) const
{
    checkContext(context);
    if (first > last || last > context.blockCount)
        throw IException(ErrorCode::INVALID_ARGUMENT, "The blocks to evaluate lie outside the model.");
    // Local to the call, so several threads can evaluate the same Expression at once.
    std::vector<double> stack(std::max<size_t>(maxStack_, 1) * kTile);
    // Each pass runs the whole code on up to 1024 blocks: for a range of 2500, the tiles hold
    // 1024, 1024 and 452 blocks.
    for (size_t base = first; base < last; base += kTile) {
        const size_t n = std::min(kTile, last - base);
        size_t sp = 0;  // number of tiles on the stack
        auto tile = [&](size_t i) { return stack.data() + i * kTile; };
        for (const Instruction& ins : code_) {
            switch (ins.op) {
            case Op::Const: {
                double* t = tile(sp++);
                std::fill(t, t + n, ins.value);
                break;
            }
            case Op::Ref: {
                double* t = tile(sp++);
                const ExpressionInput& in = context.inputs[ins.arg];
                // Anything that is not DOUBLE is read as int32_t, which relies on checkContext
                // having refused STRING. Every int32_t converts to double exactly.
                if (in.dataType == DataType::DOUBLE) {
                    const double* src = static_cast<const double*>(in.data) + base;
                    std::copy(src, src + n, t);
                } else {
                    const int32_t* src = static_cast<const int32_t*>(in.data) + base;
                    for (size_t i = 0; i < n; ++i) t[i] = src[i];
                }
                break;
            }
            case Op::If: {
                // The result replaces the condition, the lowest of the three tiles, so dropping
                // two leaves it on top.
                double* c = tile(sp - 3);
                const double* a = tile(sp - 2);
                const double* b = tile(sp - 1);
                for (size_t i = 0; i < n; ++i) c[i] = applyIf(c[i], a[i], b[i]);
                sp -= 2;
                break;
            }
            case Op::Neg: { double* a = tile(sp - 1); for (size_t i = 0; i < n; ++i) a[i] = -a[i]; break; }
            case Op::Abs: { double* a = tile(sp - 1); for (size_t i = 0; i < n; ++i) a[i] = std::fabs(a[i]); break; }
            case Op::Trunc: { double* a = tile(sp - 1); for (size_t i = 0; i < n; ++i) a[i] = std::trunc(a[i]); break; }
            case Op::Round: { double* a = tile(sp - 1); for (size_t i = 0; i < n; ++i) a[i] = std::round(a[i]); break; }
            default: {
                const bool k = ins.constRight;
                // With a constant on the right only one tile takes part and the stack height stays
                // the same; otherwise the left operand lies one tile below the top, and the right
                // one is dropped after the loop.
                double* a = tile(k ? sp - 1 : sp - 2);
                const double* b = k ? nullptr : tile(sp - 1);
                const double v = ins.value;
                switch (ins.op) {
                case Op::Add: binaryLoop(a, b, v, k, n, [](double x, double y) { return x + y; }); break;
                case Op::Sub: binaryLoop(a, b, v, k, n, [](double x, double y) { return x - y; }); break;
                case Op::Mul: binaryLoop(a, b, v, k, n, [](double x, double y) { return x * y; }); break;
                case Op::Div: binaryLoop(a, b, v, k, n, [](double x, double y) { return x / y; }); break;
                case Op::FloorDiv: binaryLoop(a, b, v, k, n, floorDiv); break;
                case Op::Mod: binaryLoop(a, b, v, k, n, pyMod); break;
                case Op::Pow: binaryLoop(a, b, v, k, n, [](double x, double y) { return std::pow(x, y); }); break;
                case Op::Lt: compareLoop(a, b, v, k, n, [](double x, double y) { return x < y; }); break;
                case Op::Le: compareLoop(a, b, v, k, n, [](double x, double y) { return x <= y; }); break;
                case Op::Gt: compareLoop(a, b, v, k, n, [](double x, double y) { return x > y; }); break;
                case Op::Ge: compareLoop(a, b, v, k, n, [](double x, double y) { return x >= y; }); break;
                case Op::Eq: compareLoop(a, b, v, k, n, [](double x, double y) { return x == y; }); break;
                case Op::Ne: compareLoop(a, b, v, k, n, [](double x, double y) { return x != y; }); break;
                case Op::And: compareLoop(a, b, v, k, n, [](double x, double y) { return x != 0 && y != 0; }); break;
                case Op::Or: compareLoop(a, b, v, k, n, [](double x, double y) { return x != 0 || y != 0; }); break;
                case Op::Min: binaryLoop(a, b, v, k, n, [](double x, double y) { return (x != x || y != y) ? kNaN : (y < x ? y : x); }); break;
                case Op::Max: binaryLoop(a, b, v, k, n, [](double x, double y) { return (x != x || y != y) ? kNaN : (y > x ? y : x); }); break;
                case Op::RoundDigits: binaryLoop(a, b, v, k, n, roundDigits); break;
                default: break;
                }
                if (!k) --sp;
                break;
            }
            }
        }
        double* result = tile(0);
        // Applied last, so a block marked 0 becomes NaN even where the expression would give a
        // number without reading any field, such as a plain constant.
        if (context.isValid) {
            const int32_t* valid = context.isValid + base;
            for (size_t i = 0; i < n; ++i)
                if (!valid[i]) result[i] = kNaN;
        }
        std::copy(result, result + n, out + (base - first));
    }
}

// Runs a range of one block. Each call checks the context and allocates the full tile stack, so a
// range passed to evaluate costs far less than a loop over this.
double Expression::evaluateAt(const ExpressionContext& context, size_t block) const
{
    double v = kNaN;
    evaluate(context, block, block + 1, &v);
    return v;
}

std::vector<double> Expression::evaluateAll(const ExpressionContext& context,
                                            ProgressCallbacks* callbacks, unsigned threads) const
{
    // Checked before the allocation, so that a bad context fails without first reserving a double
    // for every block.
    checkContext(context);
    std::vector<double> out(context.blockCount);
    evaluateAllInto(context, out.data(), callbacks, threads);
    return out;
}

void Expression::evaluateAllInto(const ExpressionContext& context, double* out,
                                 ProgressCallbacks* callbacks, unsigned threads) const
{
    ProgressGate gate(callbacks, "The expression evaluation");
    gate.info("Evaluating the expression");
    gate.progress(0.0);
    // Checked on the calling thread, so a bad context throws before any task starts.
    checkContext(context);
    gate.checkAbort();
    constexpr size_t kBlocksPerTask = 1 << 16;
    // Rounds up so the remainder gets its own task: 100000 blocks make two tasks, 0 to 65535 and
    // 65536 to 99999. A full task is exactly 64 tiles.
    const size_t tasks = (context.blockCount + kBlocksPerTask - 1) / kBlocksPerTask;
    // Atomic because tasks on several threads add to it while the progress function reads it.
    std::atomic<size_t> done{0};
    runParallel(
        tasks, workerCount(threads), gate,
        [&] { return static_cast<double>(done.load()) / static_cast<double>(tasks); },
        [&](size_t t, const std::atomic<bool>&) {
            size_t first = t * kBlocksPerTask;
            size_t last = std::min(first + kBlocksPerTask, context.blockCount);
            // Tasks write to separate parts of `out`, so they need no lock and may finish in any
            // order.
            evaluate(context, first, last, out + first);
            ++done;
        });
    gate.progress(1.0);
}

// NaN, infinities and values outside the int32_t range all become 0, so a 0 in the result does not
// tell whether the input was one. 2.5 gives 3 and -2.5 gives -3.
int32_t roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);  // half away from zero
    // Tested after rounding, since that is the value being cast: 2147483647.4 still fits, while
    // 2147483647.5 rounds to 2147483648 and gives 0. An out-of-range cast would be undefined
    // behaviour.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<int32_t>(rounded);
}

// Keeps length and order, so index i still means the same block; NaN entries turn into 0.
std::vector<int32_t> toIntValues(const std::vector<double>& values)
{
    std::vector<int32_t> out(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = roundToInt(values[i]);
    return out;
}

}  // namespace oldb
