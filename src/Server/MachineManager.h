#pragma once

#include "Server/ICollectionListener.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

class FMODEvent;
class MachineGroup;
class ServerObjectCollection;

// Turns the machine parts and valves of the server's world into machines: it groups them by tag as
// they join and leave the collection, counts a machine down while all its valves are held, lets the
// authority announce the explosion (a MachineDestroyedPacket both machines apply), shakes the camera
// and plays the machines' three looped sounds and their build sound. The server owns one and updates
// it once per step after the objects. Main thread only.
class MachineManager : public ICollectionListener
{
public:
    // The looped sounds.
    enum Loop : int32_t { kAmbientLoop = 0, kOneValveLoop = 1, kAllValvesLoop = 2 };
    // How many announced group ids the manager remembers.
    static constexpr size_t kRememberedGroups = 10;

    // Listens to the collection, which must outlive the manager.
    explicit MachineManager(ServerObjectCollection* collection);
    // Deletes the groups and stops the loops.
    ~MachineManager() override;
    MachineManager(const MachineManager&) = delete;
    MachineManager& operator=(const MachineManager&) = delete;

    // Parts and valves join the group of their tag, made when the tag has none.
    void onObjectAdded(ServerObject* object) override;
    void onObjectRemoved(ServerObject* object) override;

    // One step over the groups in ascending tag order: the sounds, the deletion of empty groups, the
    // explosion countdown and its announcement on the authority, the "valves" shake.
    void update(float dt);
    bool isGroupValveFullyPressed(int32_t tag) const;
    // Destroys, on this machine only, every group whose lowest id is groupId.
    void destroyGroup(int32_t groupId);
    // The build sound at the cell, once per cell row until clearBuildSounds.
    void playBuildSound(int32_t x, int32_t y);
    void clearBuildSounds() { builtRows.clear(); }
    void stopAllLoops();
    // The server's world was cleared: the loops stop, and the groups, the announced ids and the built
    // rows of the world that ended are forgotten.
    void reset();

    // The group of the tag, or null.
    const MachineGroup* findGroup(int32_t tag) const;
    size_t getGroupCount() const { return groups.size(); }
    // Whether the loop is playing: started and not stopped since (with or without a sound to play).
    bool isLoopOn(Loop loop) const { return loopOn[size_t(loop)]; }
    const std::deque<int32_t>& getDestroyedGroupIds() const { return destroyedGroupIds; }

private:
    // Starts the loop unless it plays; parameter -1 starts it without a parameter value.
    void startLoop(Loop loop, float parameter);
    void stopLoop(Loop loop);
    void announceExplosion(const MachineGroup& group, int32_t id);

    ServerObjectCollection* collection;
    std::map<int32_t, std::unique_ptr<MachineGroup>> groups;
    // The tags update walks, kept between steps.
    std::vector<int32_t> stepTags;
    std::deque<int32_t> destroyedGroupIds;
    std::set<int32_t> builtRows;
    std::array<std::unique_ptr<FMODEvent>, 3> loops;
    std::array<bool, 3> loopOn{};
};
