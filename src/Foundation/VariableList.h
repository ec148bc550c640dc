#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The named values of an expression evaluator, in the order they were first defined. Names compare
// without regard to letter case and count only their first kMaxNameLength characters. One thread at
// a time.
class VariableList
{
public:
    static constexpr size_t kMaxNameLength = 30;

    // Adds the variable, or gives the variable of that name (any case) the value and the name as
    // written now. Always succeeds.
    void setValue(std::string_view name, double value);
    // False, with value untouched, when no variable has that name.
    bool getValue(std::string_view name, double& value) const;
    size_t getCount() const { return variables.size(); }

private:
    struct Variable
    {
        std::string name;
        double value = 0.0;
    };
    // Index of the variable of that name; the count when there is none.
    size_t indexOf(std::string_view name) const;

    std::vector<Variable> variables;
};
