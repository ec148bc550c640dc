#include "Server/MachineGroup.h"

#include "Foundation/Constants.h"
#include "Server/Server.h"
#include "Server/ServerMachine.h"
#include "Server/ServerValve.h"

#include <algorithm>

namespace {

template <class Component> std::vector<Component*> resolve(const std::vector<int32_t>& ids)
{
    std::vector<Component*> found;
    for (int32_t id : ids) {
        if (auto* component = dynamic_cast<Component*>(Server::getInstance().findObject(id))) {
            found.push_back(component);
        }
    }
    return found;
}

void removeAll(std::vector<int32_t>& ids, int32_t id)
{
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
    const std::vector<ServerValve*> valves = getValves();
    return std::all_of(valves.begin(), valves.end(),
                       [](const ServerValve* v) { return v->getPressedAmount() == 1.0f; });
}

bool MachineGroup::anyValveFullyPressed() const
{
    const std::vector<ServerValve*> valves = getValves();
    return std::any_of(valves.begin(), valves.end(),
                       [](const ServerValve* v) { return v->getPressedAmount() == 1.0f; });
}

void MachineGroup::advanceDeath(float dt)
{
    deathProgress += dt / MACHINE_DEATH_TIMER_LENGTH;
}

float MachineGroup::getDeathProgress() const
{
    return std::clamp(deathProgress, 0.0f, 1.0f);
}

int32_t MachineGroup::getLowestId() const
{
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
    const std::vector<ServerMachineComponent*> components = getComponents();
    if (components.empty()) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const ServerMachineComponent* component : components) {
        sum += component->getCellCenter().x;
    }
    return sum / float(components.size());
}

float MachineGroup::getMaxForce() const
{
    float force = 0.0f;
    for (const ServerMachineComponent* component : getComponents()) {
        force = std::max(force, component->getForce());
    }
    return force;
}

void MachineGroup::destroyAll(bool localOnly)
{
    for (ServerMachineComponent* component : getComponents()) {
        component->destroy(localOnly);
    }
}
