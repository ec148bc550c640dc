/*
 * Follows the collection's additions and removals to keep one group of components per tag, and
 * drives the groups once per step: sounds, countdown, explosion announcement and camera shake. The
 * three loops are shared by all groups. Removal only takes a component out of its group; the
 * emptied group is deleted by the next update. Announcing an explosion queues packets and
 * remembers the group's id, while the destruction itself is a separate call, destroyGroup, which
 * finds the group by that id.
 */
#include "Server/MachineManager.h"

#include "Application/FMODEvent.h"
#include "Application/SoundManager.h"
#include "Foundation/Constants.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectType.h"
#include "Networking/SFXFactory.h"
#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Server/MachineGroup.h"
#include "Server/Server.h"
#include "Server/ServerMachineComponent.h"
#include "Server/ServerObjectCollection.h"
#include "Server/detail/PlayRole.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The parameter value that starts a loop without setting one.
constexpr float kNoParameter = -1.0f;

// The type number decides first, so objects of other types are turned away without a cast.
ServerMachineComponent* asComponent(ServerObject* object)
{
    const int32_t type = object->getObjectType();
    if (type != int32_t(ObjectType::Machine) && type != int32_t(ObjectType::Valve)) {
        return nullptr;
    }
    return dynamic_cast<ServerMachineComponent*>(object);
}

const std::string& loopSound(MachineManager::Loop loop)
{
    switch (loop) {
    case MachineManager::kAmbientLoop:
        return SFX_MACH_AMBIENT;
    case MachineManager::kOneValveLoop:
        return SFX_MACH_ONE_VALVE_PRESSED;
    default:
        return SFX_MACH_TWO_VALVES_PRESSED;
    }
}

} // namespace

MachineManager::MachineManager(ServerObjectCollection* collection) : collection(collection)
{
    collection->addListener(this);
}

MachineManager::~MachineManager()
{
    // Leaving the collection comes first, so that no addition or removal can reach the manager
    // while its groups are being deleted.
    collection->removeListener(this);
    groups.clear();
    stopAllLoops();
}

void MachineManager::onObjectAdded(ServerObject* object)
{
    ServerMachineComponent* component = asComponent(object);
    if (component == nullptr) {
        return;
    }
    // Indexing creates a null entry for a new tag, and the reference lets the new group be stored
    // right in that entry.
    std::unique_ptr<MachineGroup>& group = groups[component->getTag()];
    if (group == nullptr) {
        group = std::make_unique<MachineGroup>();
    }
    if (object->getObjectType() == int32_t(ObjectType::Machine)) {
        group->addMachine(component);
    } else {
        group->addValve(component);
    }
}

void MachineManager::onObjectRemoved(ServerObject* object)
{
    ServerMachineComponent* component = asComponent(object);
    if (component == nullptr) {
        return;
    }
    // The component must still carry the tag it joined with, since that is the only way to its
    // group. find is used instead of indexing so that an unknown tag leaves no null entry behind,
    // which update would dereference.
    auto found = groups.find(component->getTag());
    if (found == groups.end()) {
        return;
    }
    if (object->getObjectType() == int32_t(ObjectType::Machine)) {
        found->second->removeMachine(component);
    } else {
        found->second->removeValve(component);
    }
}

void MachineManager::update(float dt)
{
    // The tags as they are at the start of the step, in a list that keeps its memory.
    std::vector<int32_t>& tags = stepTags;
    tags.clear();
    for (const auto& entry : groups) {
        tags.push_back(entry.first);
    }
    for (int32_t tag : tags) {
        auto found = groups.find(tag);
        if (found == groups.end()) {
            continue;
        }
        MachineGroup& group = *found->second;
        if (group.isEmpty()) {
            // Erasing is possible here because the loop runs over the tag list and not over the
            // map. The group reference is invalid from here on, hence the continue below. Stopping
            // the loops also silences the other groups: if tag 3 is active and tag 5 is empty, the
            // loops of 3 stop now and start again in the next step.
            groups.erase(found);
            stopAllLoops();
            continue;
        }
        // The force matters only when the loop starts, as startLoop returns early while it has an
        // event. The pan, by contrast, is renewed in each step.
        startLoop(kAmbientLoop, group.getMaxForce());
        if (loops[kAmbientLoop] != nullptr) {
            loops[kAmbientLoop]->setPanFromPosition(group.getAverageX());
        }
        if (group.allValvesFullyPressed()) {
            startLoop(kAllValvesLoop, kNoParameter);
            group.advanceDeath(dt);
            const int32_t id = group.getLowestId();
            // isDead stays true in the steps after the countdown fills, so the remembered ids are
            // what keeps the same id from being announced again in each of them. Without authority
            // the countdown still runs, but nothing is announced.
            if (group.isDead() && isAuthority() &&
                std::find(destroyedGroupIds.begin(), destroyedGroupIds.end(), id) ==
                    destroyedGroupIds.end()) {
                announceExplosion(group, id);
            }
        } else {
            stopLoop(kAllValvesLoop);
            group.resetDeath();
        }
        // Tested apart from the branch above, so the one-valve loop goes on beside the all-valves
        // loop when every valve is held.
        if (group.anyValveFullyPressed()) {
            startLoop(kOneValveLoop, kNoParameter);
            // The strength rises in a straight line with the countdown: progress 0 gives the
            // minimum, and 0.5 the value midway to the maximum.
            auto shake = std::make_unique<CameraShakePacket>(
                MACHINE_CAMERA_SHAKE_MIN +
                (MACHINE_CAMERA_SHAKE_MAX - MACHINE_CAMERA_SHAKE_MIN) * group.getDeathProgress());
            shake->name = "valves";
            shake->setForLocalClient(true);
            Server::getInstance().queueMessage(std::move(shake));
        } else {
            stopLoop(kOneValveLoop);
        }
    }
}

void MachineManager::announceExplosion(const MachineGroup& group, int32_t id)
{
    Server& server = Server::getInstance();
    auto shake = std::make_unique<CameraShakePacket>(MACHINE_EXPLOSION_CAMERA_SHAKE);
    shake->duration = MACHINE_EXPLOSION_CAMERA_SHAKE_TIME;
    shake->attenuation = MACHINE_EXPLOSION_CAMERA_SHAKE_ATTENUATION;
    shake->setForLocalClient(true);
    server.queueMessage(std::move(shake));
    auto destroyed = std::make_unique<MachineDestroyedPacket>();
    destroyed->x = group.getAverageX();
    destroyed->group = id;
    server.queueMessage(std::move(destroyed));
    destroyedGroupIds.push_back(id);
    // The eleventh id pushes out the oldest, so the list stays at ten.
    if (destroyedGroupIds.size() > kRememberedGroups) {
        destroyedGroupIds.pop_front();
    }
}

bool MachineManager::isGroupValveFullyPressed(int32_t tag) const
{
    const MachineGroup* group = findGroup(tag);
    return group != nullptr && group->anyValveFullyPressed();
}

const MachineGroup* MachineManager::findGroup(int32_t tag) const
{
    auto found = groups.find(tag);
    return found != groups.end() ? found->second.get() : nullptr;
}

void MachineManager::destroyGroup(int32_t groupId)
{
    // The map keeps its entries while components are destroyed, because onObjectRemoved only
    // empties groups; erasing them there would break this loop.
    for (const auto& entry : groups) {
        if (entry.second->getLowestId() == groupId) {
            entry.second->destroyAll(true);
        }
    }
}

void MachineManager::playBuildSound(int32_t x, int32_t y)
{
    // The row alone is the key: cells (3, 7) and (5, 7) give one sound, at the first of them.
    if (builtRows.insert(y).second) {
        Server::getInstance().getSfxFactory()->createSound(Vector2(float(x), float(y)),
                                                           uint32_t(SoundEffect::MachBuild));
    }
}

void MachineManager::stopAllLoops()
{
    stopLoop(kAmbientLoop);
    stopLoop(kOneValveLoop);
    stopLoop(kAllValvesLoop);
}

void MachineManager::reset()
{
    stopAllLoops();
    groups.clear();
    destroyedGroupIds.clear();
    builtRows.clear();
}

void MachineManager::startLoop(Loop loop, float parameter)
{
    // Set before the sound is created, so the flag holds even when that fails. The slot then stays
    // null, and the next call tries again.
    loopOn[size_t(loop)] = true;
    if (loops[size_t(loop)] != nullptr) {
        return;
    }
    SoundManager* sounds = getSoundManager();
    const Camera* camera = getClientServices().getCamera();
    if (sounds == nullptr) {
        return;
    }
    loops[size_t(loop)].reset(
        sounds->createSoundEvent(loopSound(loop), camera != nullptr ? camera->getPosition() : Vector2()));
    if (loops[size_t(loop)] == nullptr) {
        return;
    }
    // An exact comparison is enough, as the marker is passed on unchanged. A group's force can't
    // be mistaken for it, because getMaxForce never gives less than 0.
    if (parameter == kNoParameter) {
        loops[size_t(loop)]->start();
    } else {
        loops[size_t(loop)]->startWithValue(parameter);
    }
}

// For a loop without an event this just clears the flag, so update can call it in every step.
void MachineManager::stopLoop(Loop loop)
{
    loopOn[size_t(loop)] = false;
    if (std::unique_ptr<FMODEvent>& event = loops[size_t(loop)]) {
        // A keyed-off event passes to the sound manager, which releases it after its fade.
        event->stop(false);
        event.reset();
    }
}
