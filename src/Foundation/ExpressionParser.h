#pragma once

#include "Foundation/VariableList.h"

#include <cstddef>
#include <string>
#include <string_view>

// Evaluator of arithmetic expressions written as text (the enemy movement scripts): a recursive-
// descent parser that computes in double precision while it parses, with numbers, the constants E
// and PI, named variables, thirteen functions and eighteen operators. It never fails: malformed
// text still yields a number (a missing operand or an unknown token counts 0 at its place, a
// missing closing parenthesis is tolerated, text after a complete expression is ignored). Text
// comes from content files: any length is taken, "%" by 0 gives 0, conversions to integers
// saturate, and parentheses nested deeper than kMaxNesting end the evaluation with 0 at that place.
// One thread at a time.
//
// Operators from the lowest precedence up, each level left-associative: "name = …" (assignment,
// only at the start); "&", "|", "<<", ">>"; "=", "<>", "<", ">", "<=", ">="; "+", "-"; "*", "/", "%",
// "||" (exclusive or); "^" (power); "!" after an operand (factorial); a leading "-". The bitwise
// operators and "%" work on 32-bit integers truncated toward zero; comparisons give 1 or 0.
class ExpressionParser
{
public:
    // A text of 255 characters, the longest the scripts write, nests at most 127 parentheses.
    static constexpr int kMaxNesting = 128;

    ExpressionParser() = default;

    // Evaluates the text, stores the value as the variable "Ans" and returns it.
    double parse(std::string_view text);
    // Adds the variable or gives the existing one of that name (any case) the value; names longer
    // than 30 characters are cut to 30.
    void defineVariable(std::string_view name, double value) { variables.setValue(name, value); }
    const VariableList& getVariables() const { return variables; }
    // The value of the last parse; 0 before the first.
    double getResult() const { return result; }

private:
    enum class TokenKind { None, Delimiter, Number, Variable, Function, Unknown };

    void getToken();
    bool isDelimiter(std::string_view text) const
    {
        return tokenKind == TokenKind::Delimiter && token == text;
    }
    double parseAssignment();
    double parseBitwise();
    double parseComparison();
    double parseSum();
    double parseProduct();
    double parsePower();
    double parseFactorial();
    double parseNegation();
    double parseFunction();
    double parseParentheses();
    double parseValue();

    std::string expression;
    size_t cursor = 0;
    std::string token;
    TokenKind tokenKind = TokenKind::None;
    int depth = 0;
    double result = 0.0;
    VariableList variables;
};
