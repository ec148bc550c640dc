#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StatsEntry;

// A named group of debug values, in registration order; owns its entries. Main thread only.
class StatsGroup
{
public:
    StatsGroup();
    ~StatsGroup();
    StatsGroup(const StatsGroup&) = delete;
    StatsGroup& operator=(const StatsGroup&) = delete;

    // Takes ownership of entry (entries call it as they are built).
    void add(StatsEntry* entry);
    const std::vector<std::unique_ptr<StatsEntry>>& getEntries() const { return entries; }

private:
    std::vector<std::unique_ptr<StatsEntry>> entries;
};

// The registry of debug values that the debug console shows, one group at a time: groups in creation
// order (owned) and by name, and the current group, which new entries register into. Main thread
// only.
class Stats : public Singleton<Stats>
{
public:
    // Policies of addGroup for a name already taken: replace the group (its entries are destroyed),
    // or keep it and make it current. Any other value adds a new group under the name and leaves the
    // old one in the creation list, where only paging reaches it.
    static constexpr int32_t kPolicyReplace = 1;
    static constexpr int32_t kPolicyReuse = 2;

    // The game uses the one instance of Singleton<Stats>, which entries without a group register
    // with; other instances hold only groups given to entries by pointer.
    Stats() = default;
    ~Stats() override;

    // Makes a group of that name current, as policy says (kPolicyReplace by default).
    void addGroup(const std::string& name);
    void addGroup(const std::string& name, int32_t policy);
    // Destroys the group of that name with its entries; when it was current, no group is current.
    // Nothing for an unknown name.
    void removeGroup(const std::string& name);
    // Current group = the group of that name / at that position of the creation list; an unknown
    // name or a position outside the list changes nothing.
    void setCurrentGroup(const std::string& name);
    void selectGroup(size_t index);
    // The group after / before the current one in creation order, wrapping around; a current group
    // that is not in the list counts as the end position. Nothing with no groups.
    void nextGroup();
    void previousGroup();

    // The group of that name, or null.
    StatsGroup* getGroup(const std::string& name) const;
    bool hasGroup(const std::string& name) const { return names.count(name) != 0; }
    StatsGroup* getCurrentGroup() const { return currentGroup; }
    // The first name (in name order) of the current group; "error" when none names it.
    std::string getCurrentGroupName() const;
    size_t getGroupCount() const { return groups.size(); }

    // The group that a new entry goes into: the current one, or when there is none the group
    // "General", made when missing (the current group stays none).
    StatsGroup* getRegistrationGroup();
    // The group of that name, made when missing (appended, not made current).
    StatsGroup* getOrAddGroup(const std::string& name);

private:
    std::vector<std::unique_ptr<StatsGroup>> groups;
    std::map<std::string, StatsGroup*> names;
    StatsGroup* currentGroup = nullptr;
    int32_t defaultPolicy = kPolicyReplace;
};
