/*
 * Tests how arithmetic expressions over block columns are parsed and evaluated. Many cases go
 * through eval(), which parses the text, binds one input per distinct reference with contextFor()
 * and computes three blocks. Error cases use errorOf(), which only parses and returns the message.
 * Inputs carry no field id, so they must be added in the order of references(). Other tests fill a
 * context by hand to cover invalid blocks, unsuitable inputs, progress reports and aborting.
 */
#include "oldb/parse/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>

using namespace oldb;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// Field [1] holds doubles, field [2] integers, field [3] a missing value in block 1.
const std::vector<double> kField1{2.0, -3.5, 0.0};
// Block 2 pairs -6 here with 0.0 in field [1], which the division test uses to reach negative
// infinity.
const std::vector<int32_t> kField2{4, 5, -6};
const std::vector<double> kField3{1.0, std::nan(""), 7.0};

// Pushes inputs in reference order, so for "[2] / [1]" the INT column comes first. Ids other than
// 1 and 2 get the column of field [3]. The context holds raw pointers, so the columns must outlive
// it, as the constants above do.
ExpressionContext contextFor(const Expression& e)
{
    ExpressionContext ctx;
    ctx.blockCount = 3;
    for (const auto& r : e.references()) {
        if (r.id == 1) ctx.inputs.push_back({DataType::DOUBLE, kField1.data()});
        else if (r.id == 2) ctx.inputs.push_back({DataType::INT, kField2.data()});
        else ctx.inputs.push_back({DataType::DOUBLE, kField3.data()});
    }
    return ctx;
}

std::vector<double> eval(const std::string& text)
{
    Expression e(text);
    ExpressionContext ctx = contextFor(e);
    std::vector<double> out(3);
    e.evaluate(ctx, 0, 3, out.data());
    return out;
}

// Block 0 has [1] = 2, [2] = 4 and [3] = 1.
double eval0(const std::string& text) { return eval(text)[0]; }

// Nothing is evaluated, so only errors raised by the constructor are seen. The fallback text
// matches no expected message, so an expression accepted by mistake fails in the caller's
// comparison.
std::string errorOf(const std::string& text)
{
    try {
        Expression e(text);
    } catch (const IException& ex) {
        EXPECT_EQ(ex.code(), ErrorCode::PARSE);
        return ex.message();
    }
    return "(no error)";
}

/// The position the desktop reads: the first "[digits]" of the message.
int positionOf(const std::string& message)
{
    std::smatch m;
    // The search stops at the first match, so "[7] unknown field [3]" gives 7 and not the field
    // id. Without a bracketed number the result is -1.
    if (!std::regex_search(message, m, std::regex("\\[(\\d+)\\]"))) return -1;
    return std::stoi(m[1]);
}

}  // namespace

TEST(Expression, FollowsPrecedenceAndAssociativity)
{
    // Unary minus binds tighter than power, so -2 ^ 2 is (-2) ^ 2 = 4, while power groups from the
    // right: 2 ** 3 ** 2 is 2 ** 9 = 512. Integer division rounds down (-7 // 2 = -4) and the
    // remainder takes the divisor's sign (7 % -3 = -2). round() moves halves away from zero, and
    // function names ignore case.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1 + 2 * 3", 7},         {"(1 + 2) * 3", 9},          {"2 ** 3 ** 2", 512},
        {"2 ^ 3 ^ 2", 512},       {"-2 ^ 2", 4},               {"2 ^ -1", 0.5},
        {"10 - 4 - 3", 3},        {"2 * 3 ^ 2", 18},           {"7 // 2", 3},
        {"-7 // 2", -4},          {"-7 % 3", 2},               {"7 % -3", -2},
        {"1 + 2 > 2", 1},         {"1 < 2 & 3 < 2", 0},        {"1 < 2 | 3 < 2", 1},
        {"0 | 1 & 0", 0},         {"2 == 2.0", 1},             {"2 != 2", 0},
        {"3 >= 3", 1},            {"3 <= 2", 0},               {"--3", 3},
        {"+4", 4},                {".5 + 1e1", 10.5},          {"abs(-2.5)", 2.5},
        {"trunc(-2.7)", -2},      {"round(2.5)", 3},           {"round(-2.5)", -3},
        {"round(3.14159, 2)", 3.14}, {"min(3, 1, 2)", 1},     {"max(3, 1, 2)", 3},
        {"sum(1, 2, 3)", 6},      {"avg(1, 2, 6)", 3},         {"avg(5)", 5},
        {"if(1 > 0, 10, 20)", 10}, {"IF(0, 10, 20)", 20},
        {"if(([1] > -1) & ([1] < 3), [1], 0)", 2},
        {"if([1] > [2], (if([1] > 0, [1], 0)), [2])", 4},
        {"[1] * 2 + [2]", 8},     {"[2] / 8", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This comparison tolerates a few units in the last place, so round(3.14159, 2) need not
        // match the literal 3.14 bit for bit.
        EXPECT_DOUBLE_EQ(eval0(c.text), c.value);
    }
}

TEST(Expression, EvaluatesBlockByBlock)
{
    EXPECT_EQ(eval("[1] + [2]"), (std::vector<double>{6, 1.5, -6}));
    // The constant joins in every block: block 2 is max(0, -6, 0) = 0.
    EXPECT_EQ(eval("max([1], [2], 0)"), (std::vector<double>{4, 5, 0}));
    EXPECT_EQ(eval("if([2] > 0, 1, 2)"), (std::vector<double>{1, 1, 2}));
}

TEST(Expression, DivisionByZeroFollowsIeee)
{
    EXPECT_EQ(eval0("1 / 0"), kInf);
    EXPECT_EQ(eval0("-1 / 0"), -kInf);
    EXPECT_TRUE(std::isnan(eval0("0 / 0")));
    EXPECT_EQ(eval("[2] / [1]")[2], -kInf);  // -6 / 0
    // A remainder by zero is NaN, whereas integer division by zero on the next line gives
    // infinity.
    EXPECT_TRUE(std::isnan(eval0("5 % 0")));
    EXPECT_EQ(eval0("5 // 0"), kInf);
}

TEST(Expression, MissingValuesStayMissing)
{
    // A plain C++ comparison with NaN is false, which would turn "[3] > 0" into 0 and make if()
    // pick its last argument. The missing value must instead pass through comparisons, min() and
    // even "| 1".
    for (const char* text : {"[3] + 1", "[3] > 0", "if([3] > 0, 1, 2)", "min([3], 1)",
                             "([3] > 0) | 1", "avg([3], 1)", "abs([3])"}) {
        SCOPED_TRACE(text);
        std::vector<double> v = eval(text);
        // Block 0 holds 1.0 and acts as the control: only the missing input may make the result
        // missing.
        EXPECT_FALSE(std::isnan(v[0]));
        EXPECT_TRUE(std::isnan(v[1]));
    }
    EXPECT_EQ(eval("if(1, 5, [3])")[1], 5);  // the branch not taken does not matter
}

TEST(Expression, InvalidBlocksGiveMissingValues)
{
    Expression e("[1] + 1");
    ExpressionContext ctx = contextFor(e);
    // One flag per block, 0 meaning invalid. Field [1] has the ordinary value -3.5 in block 1, so
    // the NaN expected there can only come from this mask.
    const int32_t valid[] = {1, 0, 1};
    ctx.isValid = valid;
    std::vector<double> out(3);
    e.evaluate(ctx, 0, 3, out.data());
    EXPECT_EQ(out[0], 3);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(e.evaluateAt(ctx, 2), 1);
}

TEST(Expression, ListsDistinctReferencesWithPositions)
{
    // [12] occurs twice but is listed once, with the position of its first use. Position 7 is the
    // opening bracket of [3].
    Expression e("[12] + [3]*[12] + 2");
    ASSERT_EQ(e.references().size(), 2u);
    EXPECT_EQ(e.references()[0].id, 12u);
    EXPECT_EQ(e.references()[0].position, 0u);
    EXPECT_EQ(e.references()[1].id, 3u);
    EXPECT_EQ(e.references()[1].position, 7u);
    try {
        // The callback tells which ids exist. Parsing accepted both references, so unknown ids
        // surface only in this separate call.
        e.checkReferences([](Id id) { return id == 12; });
        FAIL() << "unknown field accepted";
    } catch (const IException& ex) {
        EXPECT_EQ(ex.message(), "[7] unknown field [3]");
        EXPECT_EQ(ex.code(), ErrorCode::PARSE);
        EXPECT_EQ(positionOf(ex.message()), 7);
    }
}

TEST(Expression, ErrorsStartWithTheirZeroBasedPosition)
{
    // The position marks the offending token, the function name for a wrong argument count, or the
    // text length when something is missing at the end: "[1] +" has five characters, hence [5]. An
    // id too large for 32 bits is reported as unknown instead of wrapping round to another field.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "[0] the expression is empty"},
        {"   ", "[0] the expression is empty"},
        {"[1] +", "[5] the expression ends where a value is expected"},
        {"[1] [2]", "[4] an operator is missing before '['"},
        {"(1 + 2", "[6] ')' expected instead of the end"},
        {"1 + 2)", "[5] ')' without a matching '('"},
        {"1, 2", "[1] ',' outside a function call"},
        {"foo(1)", "[0] unknown function 'foo'"},
        {"if(1, 2)", "[0] if() takes 3 arguments, not 2"},
        {"abs(1, 2)", "[0] abs() takes 1 argument, not 2"},
        {"round()", "[0] round() takes 1 or 2 arguments, not 0"},
        {"2 * max()", "[4] max() takes at least 1 argument, not 0"},
        {"abs 1", "[4] '(' after abs expected instead of '1'"},
        {"[Au] + 1", "[0] unknown field [Au]"},
        {"1 + [4", "[4] '[' without a matching ']'"},
        {"[99999999999]", "[0] unknown field [99999999999]"},
        {"1 = 2", "[2] use '==' to compare values"},
        {"1.2.3", "[0] malformed number"},
        {"2abs(1)", "[0] malformed number"},
        {"1e999", "[0] number out of range"},
        {"1 + $", "[4] unexpected '$'"},
        {"1 + é", "[4] unexpected 'é'"},
        {"()", "[1] a value is missing before ')'"},
        {"if(1, 2, 3", "[10] ',' or ')' expected instead of the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string m = errorOf(c.text);
        EXPECT_EQ(m, c.message);
    }
}

TEST(Expression, RefusesDeepNestingWithoutExhaustingTheStack)
{
    // Each of the four texts nests in its own way: parentheses, unary minus, function calls and
    // the right-grouping power operator, which nests without any brackets. errorOf() only parses,
    // so the depth has to be refused before evaluation.
    const size_t deep = 100000;
    for (const std::string& text :
         {std::string(deep, '(') + "1" + std::string(deep, ')'), std::string(deep, '-') + "1",
          [&] {
              std::string s;
              for (size_t i = 0; i < deep; ++i) s += "abs(";
              return s + "1" + std::string(deep, ')');
          }(),
          [&] {
              std::string s = "2";
              for (size_t i = 0; i < deep; ++i) s += "^2";
              return s;
          }()}) {
        std::string m = errorOf(text);
        EXPECT_NE(m.find("the expression is nested too deeply"), std::string::npos) << m;
    }
    // Nesting within the limit works, and long flat chains need no nesting at all.
    EXPECT_EQ(eval0(std::string(Expression::MAX_DEPTH - 1, '(') + "1" +
                    std::string(Expression::MAX_DEPTH - 1, ')')),
              1);
    // Addition groups from the left, so the length of the chain must not count as depth. Whole
    // numbers up to 100000 are exact in a double, which permits the exact comparison.
    std::string chain = "0";
    for (int i = 0; i < 100000; ++i) chain += "+1";
    EXPECT_EQ(eval0(chain), 100000);
}

TEST(Expression, RefusesTextFieldsAndMissingInputs)
{
    Expression e("1 + [7]");
    ExpressionContext ctx;
    ctx.blockCount = 1;
    std::vector<std::string> text{"a"};
    // The single input serves the single reference, [7], whatever its id. Its type is known only
    // from the context, so the text column is refused at evaluation and not by the constructor.
    ctx.inputs.push_back({DataType::STRING, text.data()});
    try {
        e.evaluateAt(ctx, 0);
        FAIL() << "text accepted";
    } catch (const IException& ex) {
        EXPECT_EQ(ex.message(), "[4] the field [7] holds text");
    }
    // The reference now has no input to read, which must throw.
    ctx.inputs.clear();
    EXPECT_THROW(e.evaluateAt(ctx, 0), IException);
    ctx.inputs.push_back({DataType::DOUBLE, kField1.data()});
    EXPECT_THROW(e.evaluateAt(ctx, 1), IException);  // beyond blockCount
}

TEST(Expression, EvaluatesLargeColumnsInParallelWithProgress)
{
    const size_t n = 300000;
    std::vector<double> a(n);
    std::vector<int32_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        // Multiples of 0.5 are exact in a double, so results can be compared without tolerance.
        // The condition first holds at i = 2001, where 1000.5 - 6 gives 994.5.
        a[i] = static_cast<double>(i) * 0.5;
        b[i] = static_cast<int32_t>(i % 7);
    }
    Expression e("if([1] > 1000, [1] - [2], [2] * 2)");
    ExpressionContext ctx;
    ctx.blockCount = n;
    ctx.inputs = {{DataType::DOUBLE, a.data()}, {DataType::INT, b.data()}};
    std::vector<double> shares;
    ProgressCallbacks cb;
    cb.progress = [&](void*, double s) { shares.push_back(s); };
    std::vector<double> out = e.evaluateAll(ctx, &cb, 4);
    ASSERT_EQ(out.size(), n);
    // The step 997 is not a multiple of 7, so the samples run through all values of b and fall on
    // both sides of the condition.
    for (size_t i = 0; i < n; i += 997)
        EXPECT_EQ(out[i], a[i] > 1000 ? a[i] - b[i] : b[i] * 2.0) << i;
    EXPECT_EQ(shares.back(), 1.0);

    // The progress callback stays set. An abort must end in an exception, not in a partly filled
    // result.
    cb.aborted = [](void*) { return true; };
    try {
        e.evaluateAll(ctx, &cb, 4);
        FAIL() << "not aborted";
    } catch (const IException& ex) {
        EXPECT_EQ(ex.code(), ErrorCode::ABORTED);
    }
}

TEST(Expression, RoundsValuesForIntegerFields)
{
    // Halves round away from zero. NaN has no integer counterpart and becomes 0, and so does 1e12,
    // which exceeds the int32_t range and is not clamped to its limit.
    EXPECT_EQ(toIntValues({1.5, -1.5, 2.4, std::nan(""), 1e12}),
              (std::vector<int32_t>{2, -2, 2, 0, 0}));
}
