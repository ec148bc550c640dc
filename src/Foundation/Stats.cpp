/*
 * Keeps the debug groups in two structures: a list that owns them in creation order, used for
 * paging, and a map of plain pointers that finds them by name. The current group is a third,
 * non-owning pointer to a group in the list. Removing a group therefore has to clear the map entry
 * and the current pointer as well as the list element.
 */
#include "Foundation/Stats.h"

#include "Foundation/StatsEntry.h"

#include <algorithm>

// Defined here, where StatsEntry is a complete type: the header only declares it, and destroying
// the owned entries needs its destructor.
StatsGroup::StatsGroup() = default;
StatsGroup::~StatsGroup() = default;

void StatsGroup::add(StatsEntry* entry)
{
    // Entries call this from their base constructor, so the derived part does not exist yet: the
    // pointer may be stored, but getValueText must not be called here.
    entries.emplace_back(entry);
}

Stats::~Stats() = default;

void Stats::addGroup(const std::string& name)
{
    addGroup(name, defaultPolicy);
}

void Stats::addGroup(const std::string& name, int32_t policy)
{
    if (hasGroup(name)) {
        if (policy == kPolicyReuse) {
            currentGroup = names[name];
            return;
        }
        if (policy == kPolicyReplace) {
            removeGroup(name);
        }
    }
    groups.push_back(std::make_unique<StatsGroup>());
    names[name] = groups.back().get();
    currentGroup = groups.back().get();
}

void Stats::removeGroup(const std::string& name)
{
    const auto found = names.find(name);
    if (found == names.end()) {
        return;
    }
    // Copied out first, because the erase below invalidates found.
    StatsGroup* group = found->second;
    names.erase(found);
    // The current group would dangle; addGroup makes its new group current right after.
    if (currentGroup == group) {
        currentGroup = nullptr;
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [group](const std::unique_ptr<StatsGroup>& g) { return g.get() == group; }),
                 groups.end());
}

void Stats::setCurrentGroup(const std::string& name)
{
    if (StatsGroup* group = getGroup(name)) {
        currentGroup = group;
    }
}

void Stats::selectGroup(size_t index)
{
    if (index < groups.size()) {
        currentGroup = groups[index].get();
    }
}

namespace {

// Position of group in the list; the list's size when it is not in it.
size_t positionOf(const std::vector<std::unique_ptr<StatsGroup>>& groups, const StatsGroup* group)
{
    const auto found =
        std::find_if(groups.begin(), groups.end(),
                     [group](const std::unique_ptr<StatsGroup>& g) { return g.get() == group; });
    return static_cast<size_t>(found - groups.begin());
}

} // namespace

void Stats::nextGroup()
{
    if (groups.empty()) {
        return;
    }
    // With three groups, position 2 gives 3 and wraps to 0; a current group not in the list has
    // position 3, gives 4 and also lands on 0.
    const size_t next = positionOf(groups, currentGroup) + 1;
    selectGroup(next < groups.size() ? next : 0);
}

void Stats::previousGroup()
{
    if (groups.empty()) {
        return;
    }
    // With three groups, position 0 wraps to 2, and a current group not in the list (position 3)
    // also selects 2, the last.
    const size_t position = positionOf(groups, currentGroup);
    selectGroup(position > 0 ? position - 1 : groups.size() - 1);
}

StatsGroup* Stats::getGroup(const std::string& name) const
{
    const auto found = names.find(name);
    return found != names.end() ? found->second : nullptr;
}

std::string Stats::getCurrentGroupName() const
{
    // The map is keyed by name, so the pointer is searched for; a group whose name now points to a
    // newer one is not found.
    for (const auto& [name, group] : names) {
        if (group == currentGroup) {
            return name;
        }
    }
    return "error";
}

StatsGroup* Stats::getRegistrationGroup()
{
    // The fallback does not become current, so later entries come through here again and find the
    // same group by name.
    return currentGroup != nullptr ? currentGroup : getOrAddGroup("General");
}

StatsGroup* Stats::getOrAddGroup(const std::string& name)
{
    if (StatsGroup* group = getGroup(name)) {
        return group;
    }
    groups.push_back(std::make_unique<StatsGroup>());
    names[name] = groups.back().get();
    return groups.back().get();
}
