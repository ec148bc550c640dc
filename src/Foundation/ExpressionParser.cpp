/*
 * Evaluates a text formula to a double by recursive descent, computing while it reads instead of
 * building a tree. parse resets the state and loads the first token. Each parse method then
 * handles one precedence level, gets its operands from the next tighter one and leaves the first
 * token it does not use for its caller. From loosest to tightest the levels are assignment,
 * bitwise, comparison, sum, product, power, factorial, minus sign, function, parentheses and
 * value. Malformed text reports no error: a missing operand counts as 0.
 */
#include "Foundation/ExpressionParser.h"

#include "Foundation/StringUtils.h"
#include "Foundation/Vector2.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
// 171! is beyond the double range.
constexpr int32_t kLargestFactorial = 170;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Minus is left out because getToken makes it a token of its own; "2*-3" thus splits into "*" and
// "-".
bool isOperatorChar(char c)
{
    return std::string_view("&|<>=+/*%^!").find(c) != std::string_view::npos;
}

double factorial(double a)
{
    const int32_t n = truncateToInt32(a);
    if (n > kLargestFactorial) {
        return std::numeric_limits<double>::infinity();
    }
    // 0! is 1; 1! and every negative number stay as they are (the loop below would not run for them).
    if (n < 2) {
        return n == 0 ? 1.0 : n;
    }
    double r = n;
    // For 4 this multiplies 4 by 3 and by 2, giving 24.
    for (int32_t k = n - 1; k >= 2; --k) {
        r *= k;
    }
    return r == 0.0 ? 1.0 : r;
}

double integerOperation(std::string_view op, double left, double right)
{
    const int32_t a = truncateToInt32(left);
    const int32_t b = truncateToInt32(right);
    if (op == "&") {
        return a & b;
    }
    if (op == "|") {
        return a | b;
    }
    // "||" is exclusive or, not a logical or: 6 || 3 gives 5.
    if (op == "||") {
        return a ^ b;
    }
    if (op == "<<") {
        // Shifting as unsigned avoids signed overflow, and the mask keeps the count in 0..31, as
        // larger counts are undefined. A count of 33 acts as 1.
        return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31));
    }
    if (op == ">>") {
        return a >> (b & 31);
    }
    // "%": a zero divisor has no remainder, and INT32_MIN % −1 overflows; both give 0.
    if (b == 0 || (a == std::numeric_limits<int32_t>::min() && b == -1)) {
        return 0.0;
    }
    return a % b;
}

double comparison(std::string_view op, double a, double b)
{
    bool holds = false;
    if (op == "=") {
        holds = a == b;
    } else if (op == "<>") {
        holds = a != b;
    } else if (op == "<") {
        holds = a < b;
    } else if (op == ">") {
        holds = a > b;
    } else if (op == "<=") {
        holds = a <= b;
    } else {
        holds = a >= b;
    }
    return holds ? 1.0 : 0.0;
}

// Expects the name in upper case, as parseFunction passes it; an unknown name gives 0. Angles are
// in radians, LOG is the natural logarithm, and SQRT of a negative number gives NaN.
double applyFunction(std::string_view upperName, double x)
{
    struct Entry
    {
        std::string_view name;
        double (*apply)(double);
    };
    static constexpr Entry kFunctions[] = {
        {"ABS", [](double v) { return std::fabs(v); }},
        {"EXP", [](double v) { return std::exp(v); }},
        {"SIGN", [](double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }},
        {"SQRT", [](double v) { return std::sqrt(v); }},
        {"LOG", [](double v) { return std::log(v); }},
        {"LOG10", [](double v) { return std::log10(v); }},
        {"SIN", [](double v) { return std::sin(v); }},
        {"COS", [](double v) { return std::cos(v); }},
        {"TAN", [](double v) { return std::tan(v); }},
        {"ASIN", [](double v) { return std::asin(v); }},
        {"ACOS", [](double v) { return std::acos(v); }},
        {"ATAN", [](double v) { return std::atan(v); }},
        {"FACTORIAL", factorial},
    };
    for (const Entry& entry : kFunctions) {
        if (entry.name == upperName) {
            return entry.apply(x);
        }
    }
    return 0.0;
}

} // namespace

double ExpressionParser::parse(std::string_view text)
{
    expression.assign(text);
    cursor = 0;
    depth = 0;
    result = 0.0;
    getToken();
    result = parseAssignment();
    // Defined after the evaluation, so an Ans inside the text reads the value from before this
    // call.
    defineVariable("Ans", result);
    return result;
}

void ExpressionParser::getToken()
{
    token.clear();
    tokenKind = TokenKind::None;
    while (cursor < expression.size() && (expression[cursor] == ' ' || expression[cursor] == '\t')) {
        ++cursor;
    }
    const size_t start = cursor;
    if (cursor >= expression.size()) {
        // The end is a Delimiter with empty text, which equals no operator and so ends the loops
        // of the parse methods.
        tokenKind = TokenKind::Delimiter;
        return;
    }
    const char c = expression[cursor];
    if (c == '-' || c == '(' || c == ')') {
        ++cursor;
        tokenKind = TokenKind::Delimiter;
    } else if (isOperatorChar(c)) {
        // Takes the whole run of operator characters, so "<=", "<<" and "||" arrive as one token.
        while (cursor < expression.size() && isOperatorChar(expression[cursor])) {
            ++cursor;
        }
        tokenKind = TokenKind::Delimiter;
    } else if (isDigit(c) || c == '.') {
        while (cursor < expression.size() && (isDigit(expression[cursor]) || expression[cursor] == '.')) {
            ++cursor;
        }
        // An exponent belongs to the number, so "2E3" is one token worth 2000.
        if (cursor < expression.size() && (expression[cursor] == 'E' || expression[cursor] == 'e')) {
            ++cursor;
            if (cursor < expression.size() && (expression[cursor] == '+' || expression[cursor] == '-')) {
                ++cursor;
            }
            while (cursor < expression.size() && isDigit(expression[cursor])) {
                ++cursor;
            }
        }
        tokenKind = TokenKind::Number;
    } else if (isLetter(c) || c == '_') {
        while (cursor < expression.size() &&
               (isLetter(expression[cursor]) || isDigit(expression[cursor]) || expression[cursor] == '_')) {
            ++cursor;
        }
        // Looks past blanks without moving the cursor: "sin (1)" is still a function call, and the
        // parenthesis stays for the next token.
        size_t next = cursor;
        while (next < expression.size() && (expression[next] == ' ' || expression[next] == '\t')) {
            ++next;
        }
        tokenKind =
            next < expression.size() && expression[next] == '(' ? TokenKind::Function : TokenKind::Variable;
    } else {
        // An unexpected character swallows the rest of the text, and parseValue counts the token
        // as 0.
        cursor = expression.size();
        tokenKind = TokenKind::Unknown;
    }
    token.assign(expression, start, cursor - start);
}

// Only a name at the very start followed by "=" assigns. Elsewhere, as in "3 = x" or "(x = 3)",
// the sign compares.
double ExpressionParser::parseAssignment()
{
    if (tokenKind == TokenKind::Variable) {
        const size_t savedCursor = cursor;
        const std::string name = token;
        getToken();
        if (isDelimiter("=")) {
            getToken();
            const double value = parseBitwise();
            defineVariable(name, value);
            return value;
        }
        // No assignment, so the name becomes the current token again and the cursor returns to
        // just behind it.
        cursor = savedCursor;
        token = name;
        tokenKind = TokenKind::Variable;
    }
    return parseBitwise();
}

// Shifts bind more loosely than comparisons here: "1 << 2 < 3" is 1 << 1, which gives 2.
double ExpressionParser::parseBitwise()
{
    double value = parseComparison();
    while (isDelimiter("&") || isDelimiter("|") || isDelimiter("<<") || isDelimiter(">>")) {
        // Copied because getToken overwrites token before the operator is applied.
        const std::string op = token;
        getToken();
        value = integerOperation(op, value, parseComparison());
    }
    return value;
}

double ExpressionParser::parseComparison()
{
    double value = parseSum();
    while (isDelimiter("=") || isDelimiter("<>") || isDelimiter("<") || isDelimiter(">") ||
           isDelimiter("<=") || isDelimiter(">=")) {
        const std::string op = token;
        getToken();
        value = comparison(op, value, parseSum());
    }
    return value;
}

// Works from left to right: "10 - 4 - 3" is 3.
double ExpressionParser::parseSum()
{
    double value = parseProduct();
    while (isDelimiter("+") || isDelimiter("-")) {
        const bool add = token == "+";
        getToken();
        const double right = parseProduct();
        value = add ? value + right : value - right;
    }
    return value;
}

double ExpressionParser::parseProduct()
{
    double value = parsePower();
    // "||" binds as tightly as "*", unlike the other bitwise operators: "1 + 6 || 3" is 1 + 5 = 6.
    while (isDelimiter("*") || isDelimiter("/") || isDelimiter("%") || isDelimiter("||")) {
        const std::string op = token;
        getToken();
        const double right = parsePower();
        if (op == "*") {
            value *= right;
        } else if (op == "/") {
            value /= right;
        } else {
            value = integerOperation(op, value, right);
        }
    }
    return value;
}

double ExpressionParser::parsePower()
{
    double value = parseFactorial();
    // Powers group from the left, so "2^3^2" is 8^2 = 64. The minus sign binds tighter, so "-2^2"
    // is 4.
    while (isDelimiter("^")) {
        getToken();
        value = std::pow(value, parseFactorial());
    }
    return value;
}

double ExpressionParser::parseFactorial()
{
    double value = parseNegation();
    while (isDelimiter("!")) {
        value = factorial(value);
        getToken();
    }
    return value;
}

double ExpressionParser::parseNegation()
{
    if (isDelimiter("-")) {
        getToken();
        return -parseFunction();
    }
    return parseFunction();
}

double ExpressionParser::parseFunction()
{
    if (tokenKind != TokenKind::Function) {
        return parseParentheses();
    }
    // The name is saved before getToken moves on to the "(" that made this token a function; the
    // parenthesised group alone is the argument.
    const std::string name = toUpperCase(token);
    getToken();
    return applyFunction(name, parseParentheses());
}

double ExpressionParser::parseParentheses()
{
    if (!isDelimiter("(")) {
        return parseValue();
    }
    if (depth >= kMaxNesting) {
        // Each level costs stack; text nested this deep is not an expression the scripts write.
        cursor = expression.size();
        // Loads the end token, so that the enclosing levels stop as well.
        getToken();
        return 0.0;
    }
    ++depth;
    getToken();
    const double value = parseBitwise();
    // Whatever token follows is taken as the closing parenthesis.
    getToken();
    --depth;
    return value;
}

double ExpressionParser::parseValue()
{
    if (tokenKind == TokenKind::Number) {
        // strtod stops where the number ends: "1.2.3" reads as 1.2.
        const double value = std::strtod(token.c_str(), nullptr);
        getToken();
        return value;
    }
    // The token is not consumed, so the caller still sees it.
    if (tokenKind != TokenKind::Variable) {
        return 0.0;
    }
    const std::string upper = toUpperCase(token);
    double value = 0.0;
    // The constants come before the lookup, in either case, so a variable named e or pi is never
    // read. An undefined variable counts as 0.
    if (upper == "E") {
        value = kE;
    } else if (upper == "PI") {
        value = kPi;
    } else if (!variables.getValue(token, value)) {
        value = 0.0;
    }
    getToken();
    return value;
}
