/*
 * Evaluates expression texts and compares the numbers they give, from ordinary arithmetic to
 * malformed and oversized input. A parser keeps its variables, including Ans, from one parse to
 * the next. The table test therefore builds a new parser for each row, while the assignment test
 * runs its steps through one parser in a fixed order. The remaining tests cover text length, name
 * length, nesting depth and the variable list used on its own.
 */
#include "Foundation/ExpressionParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Given to full double precision, because the assignment steps compare with EXPECT_DOUBLE_EQ,
// which accepts a difference of only a few units in the last place.
constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Some rows differ from common conventions. Powers group from the left, so 2^3^2 is 8^2 = 64, and
// a leading minus binds before the power, so -2^2 is 4. Shift counts wrap at 32, so 1 << 33 shifts
// by one and gives 2. The expected value may be infinite but not NaN, as the comparisons below
// would fail on it.
struct ExpressionCase
{
    std::string_view text;
    double expected;
};

// Every case is evaluated by a fresh parser.
constexpr ExpressionCase kExpressionCases[] = {
    // Precedence and associativity.
    {"2+3*4", 14},
    {"2^3^2", 64},
    {"-2^2", 4},
    {"2 * (3 + 4)", 14},
    {"((2))", 2},
    {"2 - -3", 5},
    {"-(2+3)", -5},
    {"10 / 4", 2.5},
    {"1 + 2 < 4", 1},
    {"1 | 2 = 2", 1},
    // Numbers and constants.
    {"pi", 3.141592653589793},
    {"E", 2.718281828459045},
    {"2e3", 2000},
    {"1.5e-1", 0.15},
    {".5", 0.5},
    {"1.2.3", 1.2},
    // Factorial.
    {"5!", 120},
    {"0!", 1},
    {"2.7!", 2},
    {"-3!", -3},
    {"3! + 1", 7},
    {"3!!", 3},
    {"factorial(4)", 24},
    // Negative numbers beyond 32 bits saturate and stay as they are, at once and without overflow.
    {"-4e11!", -2147483648.0},
    {"1!", 1},
    // Comparisons.
    {"3 < 4", 1},
    {"4 < 3", 0},
    {"2 <= 2", 1},
    {"2 >= 3", 0},
    {"2 > 1", 1},
    {"2 <> 2", 0},
    {"1 = 1", 1},
    {"(0/0) = (0/0)", 0},
    {"(0/0) < 1", 0},
    {"(0/0) <> 1", 1},
    // Integer operators.
    {"7 % 3", 1},
    {"-7 % 3", -1},
    {"7 % -3", 1},
    {"7.9 % 3.9", 1},
    {"6 || 3", 5},
    {"5 & 3", 1},
    {"5 | 3", 7},
    {"1 << 33", 2},
    {"1 << -1", INT_MIN},
    {"-16 >> 2", -4},
    // Functions.
    {"sin(PI/2)", 1},
    {"abs(-3)", 3},
    {"SIGN(-2)", -1},
    {"sign(0)", 0},
    {"sign(0/0)", 0},
    {"sqrt(16)", 4},
    {"exp(0)", 1},
    {"log(E)", 1},
    {"log10(1000)", 3},
    {"cos(0)", 1},
    {"tan(0)", 0},
    {"asin(1)", kPi / 2},
    {"acos(1)", 0},
    {"atan(1)", kPi / 4},
    {"Sqrt (9)", 3},
    // Malformed text still gives a number.
    {"foo(2)", 0},
    {"unknownVariable", 0},
    {"1 2", 1},
    {"", 0},
    {"   ", 0},
    {"(1+2", 3},
    {"(1+2]", 3},
    {"2 // 3", 2},
    {"2 + #5", 2},
    {"3 + ", 3},
    {")", 0},
    {"*", 0},
    {"1 / 0", kInf},
    // Text from content files: robustness limits.
    {"7 % 0", 0},
    {"7 % 0.5", 0},
    {"-2147483648 % -1", 0},
    {"1e20 & 1", 1},
    {"-1e20 | 0", INT_MIN},
    {"1e20 % 7", 1},
    {"(0/0) | 5", 5},
    {"171!", kInf},
    {"1e9!", kInf},
    {"1e300!", kInf},
    {"(0/0)!", 1},
};

TEST(ExpressionParser, EvaluatesTheExpressionTable)
{
    for (const ExpressionCase& c : kExpressionCases) {
        SCOPED_TRACE(testing::Message() << "text '" << c.text << "'");
        ExpressionParser parser;
        const double value = parser.parse(c.text);
        // Infinity needs an exact comparison: the difference of two infinities is NaN, which no
        // tolerance accepts.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(value, c.expected);
        } else {
            // The tolerance is relative above 1 and absolute below it: 5! = 120 may be off by
            // 1.2e-10, while an expected 0 still allows 1e-12.
            EXPECT_NEAR(value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)));
        }
        double ans = 0.0;
        // Ans must exist after every row, even for empty or malformed text.
        ASSERT_TRUE(parser.getVariables().getValue("Ans", ans));
        EXPECT_EQ(std::isnan(ans), std::isnan(value));
        EXPECT_EQ(parser.getResult(), value);
    }
}

TEST(ExpressionParser, LargeFactorialStaysFinite)
{
    ExpressionParser parser;
    // 170! is the largest factorial a double can hold; the table expects infinity for 171!.
    const double value = parser.parse("170!");
    EXPECT_TRUE(std::isfinite(value));
    // Comparing the ratio with 1 makes the tolerance relative. Neighbouring doubles of this size
    // lie far more than 1e-12 apart.
    EXPECT_NEAR(value / 7.257415615307994e306, 1.0, 1e-12);
}

TEST(ExpressionParser, AssignmentsAndAnsCarryOver)
{
    ExpressionParser parser;
    struct Step
    {
        const char* text;
        double expected;
    };
    // The order matters: "ans + 1" adds to the 6 of the step before it, and "y * x" multiplies the
    // stored 5 and 3. Assigning to pi returns 3 but leaves the constant as it was, which the next
    // step shows.
    const Step steps[] = {
        {"x = 3", 3},  {"X*2", 6},    {"ans + 1", 7}, {"y = 2 + 3", 5}, {"y * x", 15},
        {"x == 3", 3}, {"pi = 3", 3}, {"pi", kPi},    {"z = ", 0},      {"z", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_DOUBLE_EQ(parser.parse(step.text), step.expected);
    }
    double x = 0.0;
    ASSERT_TRUE(parser.getVariables().getValue("x", x));
    EXPECT_EQ(x, 3.0);
}

TEST(ExpressionParser, DefinedVariablesIgnoreLetterCase)
{
    ExpressionParser parser;
    parser.defineVariable("Speed", 2.0);
    EXPECT_EQ(parser.parse("speed * 2"), 4.0);
    parser.defineVariable("SPEED", 5.0);
    EXPECT_EQ(parser.parse("Speed"), 5.0);
    // A third entry here would mean that the second spelling had been stored beside the first.
    EXPECT_EQ(parser.getVariables().getCount(), 2u) << "Speed and Ans";
}

TEST(ExpressionParser, LongTextAndNamesNeedNoFixedBuffer)
{
    ExpressionParser parser;
    std::string sum = "1";
    for (int i = 0; i < 5000; ++i) {
        sum += "+1";
    }
    EXPECT_EQ(parser.parse(sum), 5001.0);

    // The name is longer than the 30 characters that count, yet assignment and use agree because
    // both are cut the same way. The lookup with 30 letters then finds the same variable.
    const std::string longName(40, 'v');
    EXPECT_EQ(parser.parse(longName + " = 4"), 4.0);
    EXPECT_EQ(parser.parse(longName + " + 1"), 5.0);
    double value = 0.0;
    EXPECT_TRUE(parser.getVariables().getValue(std::string(30, 'v'), value)) << "names count 30 characters";
    EXPECT_EQ(value, 4.0);

    EXPECT_EQ(parser.parse(std::string(200, '9') + " > 1"), 1.0);
    // The explicit length carries the zero byte and the 2 after it into the view. The literal is
    // split because "\02" would be read as a single octal escape.
    EXPECT_EQ(parser.parse(std::string_view("1+\0"
                                            "2",
                                            4)),
              1.0);
}

TEST(ExpressionParser, DeepNestingEndsWithoutExhaustingTheStack)
{
    ExpressionParser parser;
    const int allowed = ExpressionParser::kMaxNesting;
    EXPECT_EQ(parser.parse(std::string(allowed, '(') + "7" + std::string(allowed, ')')), 7.0);
    // Every nest that fits in 255 characters evaluates: 70 deep (141 characters) and 127 deep (255).
    for (int nest : {70, 127}) {
        SCOPED_TRACE(testing::Message() << "nest " << nest);
        const std::string text = std::string(nest, '(') + "7" + std::string(nest, ')');
        EXPECT_LE(text.size(), 255u);
        EXPECT_EQ(parser.parse(text), 7.0);
        // The minus takes the place of one bracket pair, so the text is twice the nest in length,
        // 254 characters for 127.
        EXPECT_EQ(parser.parse("-" + std::string(nest - 1, '(') + "7" + std::string(nest - 1, ')')), -7.0);
    }
    // The operand nested beyond the limit adds nothing, so the sum keeps its left side, 1.
    EXPECT_EQ(parser.parse("1 + " + std::string(100000, '(') + "1"), 1.0);
    // Runs of minus signs alternate negation (of a missing operand, 0) and subtraction, in a loop.
    EXPECT_EQ(parser.parse(std::string(100000, '-') + "1"), -1.0);
    EXPECT_EQ(parser.parse("sin(" + std::string(100000, '(')), 0.0);
}

TEST(VariableList, KeepsTheOrderAndTheLatestSpelling)
{
    VariableList list;
    // A value the list never stores, so a failed lookup that wrote to it would show.
    double value = 42.0;
    EXPECT_FALSE(list.getValue("a", value));
    EXPECT_EQ(value, 42.0) << "untouched when not found";
    list.setValue("alpha", 1.0);
    list.setValue("Beta", 2.0);
    list.setValue("ALPHA", 3.0);
    EXPECT_EQ(list.getCount(), 2u);
    ASSERT_TRUE(list.getValue("Alpha", value));
    EXPECT_EQ(value, 3.0);
    ASSERT_TRUE(list.getValue("bETA", value));
    EXPECT_EQ(value, 2.0);
}

} // namespace
