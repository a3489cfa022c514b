#pragma once
// The expression language of computed fields, compiled once and evaluated
// column-wise over the blocks of a model.
//
// Grammar, loosest binding first: `|`; `&`; comparisons `< <= > >= == !=`; `+ -`;
// `* / // %`; power `**` or `^` (right-associative); unary `-` and `+`, which bind
// tightest (-2^2 is 4, as in spreadsheets). Operands: numbers (1, 2.5, .5, 1e3),
// field references "[id]", parentheses, and the functions if(c, a, b), abs(x),
// trunc(x), round(x) and round(x, digits), and min, max, sum, avg over one or more
// arguments, each taken block by block.
// Values are doubles. Comparisons, `&` and `|` give 1 or 0; a condition is true
// when non-zero. A missing value (NaN: an invalid block, an empty cell) makes the
// result missing, also through comparisons, `&`, `|` and if. Division follows IEEE:
// x/0 is +-inf, 0/0 NaN; `//` is floor(a / b) and `%` takes the sign of the divisor
// (as in Python), both NaN or inf for a zero divisor. Nothing throws while evaluating.
// Errors are IException code 7 whose message starts with "[p] ", p being the
// zero-based character position in the expression.

#include "oldb/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oldb {

/// A field the expression refers to, with the position of its first "[".
struct ExpressionReference {
    Id id = 0;
    size_t position = 0;
};

/// Borrowed values of one referenced field: int32_t or double values, one per block.
struct ExpressionInput {
    DataType dataType = DataType::DOUBLE;
    const void* data = nullptr;
};

/// What an evaluation reads: one input per reference (same order), the number of
/// blocks, and optionally the validity flags of the blocks (0 = no block: NaN).
struct ExpressionContext {
    std::vector<ExpressionInput> inputs;
    size_t blockCount = 0;
    const int32_t* isValid = nullptr;
};

/// A compiled expression; immutable and safe to evaluate from several threads.
class Expression {
public:
    /// Deepest nesting of parentheses, calls and unary or power operators accepted.
    static constexpr size_t MAX_DEPTH = 200;

    /// Compiles `text`; throws IException code 7 with the position on a syntax error.
    explicit Expression(std::string_view text);

    const std::string& text() const { return text_; }
    /// Distinct referenced fields in order of first appearance.
    const std::vector<ExpressionReference>& references() const { return references_; }

    /// Throws "[p] unknown field [id]" (code 7) for the first reference that
    /// `known` refuses.
    void checkReferences(const std::function<bool(Id)>& known) const;
    /// Throws IException code 7 with `message` after the position of `reference`.
    [[noreturn]] void failAt(const ExpressionReference& reference, const std::string& message) const;

    /// Evaluates blocks [first, last) into out[0 .. last - first). Throws code 7 when
    /// an input is missing or holds text, code 3 when the range passes blockCount.
    void evaluate(const ExpressionContext& context, size_t first, size_t last, double* out) const;
    /// The value in one block (the preview).
    double evaluateAt(const ExpressionContext& context, size_t block) const;
    /// Every block, on worker threads, with progress and cancellation (code 9).
    std::vector<double> evaluateAll(const ExpressionContext& context,
                                    ProgressCallbacks* callbacks = nullptr,
                                    unsigned threads = 0) const;
    /// The same into caller storage of blockCount values (e.g. the new field's column).
    void evaluateAllInto(const ExpressionContext& context, double* out,
                         ProgressCallbacks* callbacks = nullptr, unsigned threads = 0) const;

    enum class Op : uint8_t;
    struct Instruction {
        Op op;
        bool constRight = false;  ///< the right operand is `value`, not on the stack
        uint32_t arg = 0;         ///< reference slot or argument count
        double value = 0.0;
    };

private:
    void checkContext(const ExpressionContext& context) const;

    std::string text_;
    std::vector<ExpressionReference> references_;
    std::vector<Instruction> code_;
    size_t maxStack_ = 0;
};

/// Rounds an evaluated value for an INT field: half away from zero; a missing value and
/// values outside the 32-bit range become 0.
int32_t roundToInt(double value);
/// roundToInt over evaluated values.
std::vector<int32_t> toIntValues(const std::vector<double>& values);

}  // namespace oldb
