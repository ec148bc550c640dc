#pragma once

#include <cstdint>
#include <vector>

class ServerMachine;
class ServerMachineComponent;
class ServerValve;

// The parts and valves of one machine, those sharing a tag, kept by runtime id and found in the
// server's world when needed (ids that no longer resolve are skipped), with the machine's explosion
// countdown. Main thread only.
class MachineGroup
{
public:
    // The group's identity on the wire while it has no components.
    static constexpr int32_t kNoId = 2147483647;

    virtual ~MachineGroup() = default;

    void addMachine(const ServerMachineComponent* machine);
    void addValve(const ServerMachineComponent* valve);
    // Removes every occurrence of the object's runtime id.
    void removeMachine(const ServerMachineComponent* machine);
    void removeValve(const ServerMachineComponent* valve);
    std::vector<ServerMachine*> getMachines() const;
    std::vector<ServerValve*> getValves() const;
    // The machines, then the valves.
    std::vector<ServerMachineComponent*> getComponents() const;
    bool isEmpty() const { return machineIds.empty() && valveIds.empty(); }
    // Every valve is at exactly 1; true for a group without valves.
    bool allValvesFullyPressed() const;
    bool anyValveFullyPressed() const;
    // The countdown gains dt / MACHINE_DEATH_TIMER_LENGTH.
    void advanceDeath(float dt);
    void resetDeath() { deathProgress = 0.0f; }
    bool isDead() const { return deathProgress >= 1.0f; }
    // The countdown within 0..1.
    float getDeathProgress() const;
    // The smallest runtime id of its valves and machines; kNoId when it has none.
    int32_t getLowestId() const;
    // The mean x of the components' cell centres; 0 with none.
    float getAverageX() const;
    // The largest force of its components, 0 when none is larger.
    float getMaxForce() const;
    // Destroys every component (localOnly: without telling the peer).
    void destroyAll(bool localOnly);

private:
    std::vector<int32_t> machineIds;
    std::vector<int32_t> valveIds;
    float deathProgress = 0.0f;
};
