/*
 * Looks names up by a linear scan that compares shortened, upper-cased copies, so reading and
 * writing both take time in proportion to the list.
 */
#include "Foundation/VariableList.h"

#include "Foundation/StringUtils.h"

namespace {

std::string_view cut(std::string_view name)
{
    return name.substr(0, VariableList::kMaxNameLength);
}

bool sameName(std::string_view a, std::string_view b)
{
    // The length test comes first, so names of different length never cost the two upper-case
    // copies.
    return a.size() == b.size() && toUpperCase(std::string(a)) == toUpperCase(std::string(b));
}

} // namespace

size_t VariableList::indexOf(std::string_view name) const
{
    const std::string_view key = cut(name);
    size_t i = 0;
    while (i < variables.size() && !sameName(variables[i].name, key)) {
        ++i;
    }
    return i;
}

void VariableList::setValue(std::string_view name, double value)
{
    // Names are stored already cut, which lets indexOf compare them whole with its own cut key.
    const std::string_view key = cut(name);
    const size_t i = indexOf(key);
    if (i == variables.size()) {
        variables.push_back({std::string(key), value});
        return;
    }
    variables[i].name.assign(key);
    variables[i].value = value;
}

bool VariableList::getValue(std::string_view name, double& value) const
{
    const size_t i = indexOf(name);
    if (i == variables.size()) {
        return false;
    }
    value = variables[i].value;
    return true;
}
