// Feeds arbitrary text to the expression compiler and evaluates what compiles over
// a few blocks of awkward values.

#include "oldb/parse/Expression.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

using namespace oldb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The three lists have seven entries each, one per block; they must keep the same length, as
    // blockCount comes from doubles alone.
    static const std::vector<double> doubles{0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(), 1e308,
                                             -0.0, 7.0};
    static const std::vector<int32_t> ints{0, -1, 2147483647, -2147483647 - 1, 3, 5, 9};
    static const std::vector<int32_t> valid{1, 1, 1, 1, 0, 1, 1};
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // An IException is the normal answer to bad text; any other exception escapes and ends the run
    // as a finding.
    try {
        Expression e(text);
        ExpressionContext ctx;
        ctx.blockCount = doubles.size();
        ctx.isValid = valid.data();
        // One input per reference, in the same order. Odd ids read doubles and even ids integers,
        // so one text can mix both types.
        for (const auto& r : e.references()) {
            if (r.id % 2) ctx.inputs.push_back({DataType::DOUBLE, doubles.data()});
            else ctx.inputs.push_back({DataType::INT, ints.data()});
        }
        std::vector<double> out(ctx.blockCount);
        e.evaluate(ctx, 0, ctx.blockCount, out.data());
        // Block 3 holds infinity and the smallest 32-bit integer.
        e.evaluateAt(ctx, 3);
        e.checkReferences([](Id id) { return id < 10; });
    } catch (const IException&) {
    }
    return 0;
}
