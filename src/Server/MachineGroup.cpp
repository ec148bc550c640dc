/*
 * Keeps a machine's parts and valves as two lists of runtime ids and looks the live objects up
 * through the server at each query, so a component that has left the world is passed over instead
 * of being reached through a stale pointer. The queries walk the ids directly, while destruction
 * works on a collected list. The countdown is a plain number that the caller raises or resets.
 */
#include "Server/MachineGroup.h"

#include "Foundation/Constants.h"
#include "Server/Server.h"
#include "Server/ServerMachine.h"
#include "Server/ServerValve.h"

#include <algorithm>

namespace {

// Calls visit with each id's component that is still in the world, in the ids' order.
template <class Component, class Visit> void forEachResolved(const std::vector<int32_t>& ids, Visit visit)
{
    // An id whose object is gone or of another class is skipped but stays in its list. The visitor
    // must not add or remove ids, because the loop runs over the list itself.
    for (int32_t id : ids) {
        if (auto* component = dynamic_cast<Component*>(Server::getInstance().findObject(id))) {
            visit(component);
        }
    }
}

template <class Component> std::vector<Component*> resolve(const std::vector<int32_t>& ids)
{
    std::vector<Component*> found;
    forEachResolved<Component>(ids, [&found](Component* component) { found.push_back(component); });
    return found;
}

void removeAll(std::vector<int32_t>& ids, int32_t id)
{
    // An id entered twice goes in one call, and an absent id changes nothing.
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

} // namespace

void MachineGroup::addMachine(const ServerMachineComponent* machine)
{
    machineIds.push_back(machine->getRuntimeId());
}

void MachineGroup::addValve(const ServerMachineComponent* valve)
{
    valveIds.push_back(valve->getRuntimeId());
}

void MachineGroup::removeMachine(const ServerMachineComponent* machine)
{
    removeAll(machineIds, machine->getRuntimeId());
}

void MachineGroup::removeValve(const ServerMachineComponent* valve)
{
    removeAll(valveIds, valve->getRuntimeId());
}

std::vector<ServerMachine*> MachineGroup::getMachines() const
{
    return resolve<ServerMachine>(machineIds);
}

std::vector<ServerValve*> MachineGroup::getValves() const
{
    return resolve<ServerValve>(valveIds);
}

std::vector<ServerMachineComponent*> MachineGroup::getComponents() const
{
    std::vector<ServerMachineComponent*> components;
    for (ServerMachine* machine : getMachines()) {
        components.push_back(machine);
    }
    for (ServerValve* valve : getValves()) {
        components.push_back(valve);
    }
    return components;
}

bool MachineGroup::allValvesFullyPressed() const
{
    // Valves at 1 and 0.99 give false, as the comparison is exact. Ids that no longer resolve have
    // no say.
    bool all = true;
    forEachResolved<ServerValve>(valveIds, [&all](const ServerValve* v) { all = all && v->getPressedAmount() == 1.0f; });
    return all;
}

bool MachineGroup::anyValveFullyPressed() const
{
    bool any = false;
    forEachResolved<ServerValve>(valveIds, [&any](const ServerValve* v) { any = any || v->getPressedAmount() == 1.0f; });
    return any;
}

void MachineGroup::advanceDeath(float dt)
{
    // The sum may run past 1: 0.9 and a step of 0.2 give 1.1, for which isDead holds and
    // getDeathProgress reports 1.
    deathProgress += dt / MACHINE_DEATH_TIMER_LENGTH;
}

float MachineGroup::getDeathProgress() const
{
    return std::clamp(deathProgress, 0.0f, 1.0f);
}

int32_t MachineGroup::getLowestId() const
{
    // Starting from the largest int32_t lets the first id win the comparison. Ids count here
    // whether or not they still resolve.
    int32_t lowest = kNoId;
    for (int32_t id : machineIds) {
        lowest = std::min(lowest, id);
    }
    for (int32_t id : valveIds) {
        lowest = std::min(lowest, id);
    }
    return lowest;
}

float MachineGroup::getAverageX() const
{
    // Summed in the order getComponents lists them: the machines, then the valves.
    float sum = 0.0f;
    // Counts the components found, not the ids, so missing ones don't pull the mean towards 0:
    // centres at 10, 10 and 16 give 12.
    size_t count = 0;
    const auto add = [&sum, &count](const ServerMachineComponent* component) {
        sum += component->getCellCenter().x;
        ++count;
    };
    forEachResolved<ServerMachine>(machineIds, add);
    forEachResolved<ServerValve>(valveIds, add);
    return count == 0 ? 0.0f : sum / float(count);
}

float MachineGroup::getMaxForce() const
{
    // Starting at 0 makes 0 the floor: forces of -2 and -1 give 0.
    float force = 0.0f;
    const auto take = [&force](const ServerMachineComponent* component) {
        force = std::max(force, component->getForce());
    };
    forEachResolved<ServerMachine>(machineIds, take);
    forEachResolved<ServerValve>(valveIds, take);
    return force;
}

void MachineGroup::destroyAll(bool localOnly)
{
    // getComponents returns a list of its own, so this loop stays valid if a destroy call leads to
    // changes in the id lists.
    for (ServerMachineComponent* component : getComponents()) {
        component->destroy(localOnly);
    }
}
