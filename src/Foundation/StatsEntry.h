#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class StatsGroup;

// A debug value the console shows as "name: value". Entries are made with new and register at once
// into a group, which owns them from then on: the publisher may drop the pointer, and must not
// delete it. The forms without a group register into the current group of Stats (into "General"
// when there is none); the forms with a group name make that group when it is missing. Entries bound
// by pointer read and write the publisher's variable, which must outlive them. Main thread only.
class StatsEntry
{
public:
    // Action codes.
    static constexpr int32_t kActionIncrease = 0;
    static constexpr int32_t kActionDecrease = 1;
    static constexpr int32_t kActionToggle = 2;

    virtual ~StatsEntry() = default;
    StatsEntry(const StatsEntry&) = delete;
    StatsEntry& operator=(const StatsEntry&) = delete;

    // The name, ": " and the value text.
    virtual std::string getLabel() const;
    // The action codes the entry accepts, in a fixed order.
    virtual std::vector<int32_t> getActions() const { return {}; }
    // Changes the bound value; codes the entry does not accept do nothing.
    virtual void applyAction(int32_t) {}
    virtual std::string getValueText() const = 0;

    const std::string& getName() const { return name; }

protected:
    // Registers into the current group.
    explicit StatsEntry(std::string name);
    StatsEntry(std::string name, StatsGroup* group);
    StatsEntry(std::string name, const std::string& groupName);

private:
    std::string name;
};

// A bool shown as "TRUE" or "FALSE"; the toggle action negates it.
class StatsPtrBool final : public StatsEntry
{
public:
    StatsPtrBool(std::string name, bool* value) : StatsEntry(std::move(name)), value(value) {}
    StatsPtrBool(std::string name, bool* value, StatsGroup* group)
        : StatsEntry(std::move(name), group), value(value)
    {
    }
    StatsPtrBool(std::string name, const std::string& groupName, bool* value)
        : StatsEntry(std::move(name), groupName), value(value)
    {
    }

    std::vector<int32_t> getActions() const override { return {kActionToggle}; }
    void applyAction(int32_t action) override;
    std::string getValueText() const override { return *value ? "TRUE" : "FALSE"; }

private:
    bool* value;
};

// A number stepped up and down by the actions, within the bounds that are set. As made: unbounded,
// step 1.
template <class T> class StatsPtrNum : public StatsEntry
{
public:
    std::vector<int32_t> getActions() const override { return {kActionDecrease, kActionIncrease}; }
    void applyAction(int32_t action) override;

protected:
    StatsPtrNum(std::string name, T* value) : StatsEntry(std::move(name)), value(value) {}

    T minimum = 0;
    T maximum = 0;
    bool hasMinimum = false;
    bool hasMaximum = false;
    T step = 1;
    T* value;
};

// An int as printf "%d" writes it.
class StatsPtrNumi final : public StatsPtrNum<int>
{
public:
    StatsPtrNumi(std::string name, int* value) : StatsPtrNum<int>(std::move(name), value) {}
    std::string getValueText() const override;
};

// A float in general notation with six significant digits, trailing zeros of the fraction removed
// ("100", "0.5", "1e-05").
class StatsPtrNumf final : public StatsPtrNum<float>
{
public:
    StatsPtrNumf(std::string name, float* value) : StatsPtrNum<float>(std::move(name), value) {}
    std::string getValueText() const override;
};

// A double narrowed to float, shown as StatsPtrNumf shows it.
class StatsPtrNumd final : public StatsPtrNum<double>
{
public:
    StatsPtrNumd(std::string name, double* value) : StatsPtrNum<double>(std::move(name), value) {}
    std::string getValueText() const override;
};

// A copy of a bound string.
class StatsPtrStr final : public StatsEntry
{
public:
    StatsPtrStr(std::string name, std::string* value) : StatsEntry(std::move(name)), value(value) {}
    StatsPtrStr(std::string name, std::string* value, StatsGroup* group)
        : StatsEntry(std::move(name), group), value(value)
    {
    }
    StatsPtrStr(std::string name, const std::string& groupName, std::string* value)
        : StatsEntry(std::move(name), groupName), value(value)
    {
    }

    std::string getValueText() const override { return *value; }

private:
    std::string* value;
};

// An entry that holds its value itself; the publisher keeps the pointer and assigns new values.
template <class T> class StatsVal : public StatsEntry
{
public:
    T value;

protected:
    StatsVal(std::string name, T initial) : StatsEntry(std::move(name)), value(std::move(initial)) {}
};

// A text the publisher writes into value.
class StatsVals final : public StatsVal<std::string>
{
public:
    StatsVals(std::string name, std::string initial)
        : StatsVal<std::string>(std::move(name), std::move(initial))
    {
    }
    std::string getValueText() const override { return value; }
};

// How StatsPtrNumf and StatsPtrNumd write a value.
std::string statsFloatText(float value);
