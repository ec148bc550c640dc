/*
 * Registers each debug entry in a group while it is being built, then lets the console read the
 * bound variable as text and change it through action codes. Every read and step goes through the
 * publisher's pointer, so a label shows the variable's value at the moment of the call.
 */
#include "Foundation/StatsEntry.h"

#include "Foundation/Stats.h"

#include <cstdio>
#include <limits>
#include <sstream>
#include <type_traits>

StatsEntry::StatsEntry(std::string name) : name(std::move(name))
{
    Stats::getInstance().getRegistrationGroup()->add(this);
}

StatsEntry::StatsEntry(std::string name, StatsGroup* group) : name(std::move(name))
{
    group->add(this);
}

StatsEntry::StatsEntry(std::string name, const std::string& groupName) : name(std::move(name))
{
    Stats::getInstance().getOrAddGroup(groupName)->add(this);
}

std::string StatsEntry::getLabel() const
{
    return name + ": " + getValueText();
}

void StatsPtrBool::applyAction(int32_t action)
{
    if (action == kActionToggle) {
        *value = !*value;
    }
}

namespace {

// value + delta; an int saturates at its range instead of overflowing.
template <class T> T stepped(T value, T delta)
{
    // Chosen at compile time, since the overflow builtin accepts only integers and would not
    // compile for float or double.
    if constexpr (std::is_integral_v<T>) {
        T sum = 0;
        if (__builtin_add_overflow(value, delta, &sum)) {
            // The sign of delta tells which end was passed: the largest int plus 1 stays the
            // largest int.
            return delta > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
        }
        return sum;
    } else {
        return value + delta;
    }
}

} // namespace

template <class T> void StatsPtrNum<T>::applyAction(int32_t action)
{
    if (action == kActionIncrease) {
        *value = stepped(*value, step);
        // Only the bound in the direction of the action is checked: with maximum 10 and step 4, 8
        // becomes 12 and is cut to 10.
        if (hasMaximum && *value > maximum) {
            *value = maximum;
        }
    } else if (action == kActionDecrease) {
        *value = stepped(*value, static_cast<T>(-step));
        if (hasMinimum && *value < minimum) {
            *value = minimum;
        }
    }
}

// applyAction is defined in this source file, so a number type without a line here would fail to
// link.
template class StatsPtrNum<int>;
template class StatsPtrNum<float>;
template class StatsPtrNum<double>;

std::string StatsPtrNumi::getValueText() const
{
    // The longest int text, "-2147483648", takes 11 characters and the terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", *value);
    return text;
}

std::string StatsPtrNumf::getValueText() const
{
    return statsFloatText(*value);
}

std::string StatsPtrNumd::getValueText() const
{
    return statsFloatText(static_cast<float>(*value));
}

std::string statsFloatText(float value)
{
    std::ostringstream stream;
    // The stream's default format rounds to six significant digits: 1234567 becomes "1.23457e+06".
    stream << value;
    std::string text = stream.str();
    // Only zeros of a fraction go: in "1.5e+10" the zeros belong to the exponent.
    if (text.find('.') != std::string::npos && text.find('e') == std::string::npos) {
        while (text.size() > 1 && text.back() == '0') {
            text.pop_back();
        }
    }
    return text;
}
