/*
 * Holds the live server objects as owning raw pointers and changes that list only in flushPending
 * and clear, with reorderByDependencies just permuting it. Requests from add and remove wait in
 * one queue, so code running inside update can ask for changes without disturbing the loop over
 * the list. Each update first sorts the list by the dependency pairs, then steps the objects in
 * that order. Pass numbers written on the objects replace lookup tables while sorting. The pairs
 * hold bare pointers, so an object's pairs have to be dropped before the object is deleted.
 */
#include "Server/ServerObjectCollection.h"

#include "Foundation/Log.h"
#include "Foundation/ObjectId.h"
#include "Networking/ObjectType.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/ServerObject.h"
#include "Server/detail/PlayRole.h"

#include <algorithm>
#include <functional>

ServerObjectCollection::ServerObjectCollection()
{
    // Being first in the list, the collection drops a leaving object's pairs before another
    // listener hears of the removal.
    addListener(this);
}

ServerObjectCollection::~ServerObjectCollection()
{
    for (ServerObject* object : objects) {
        delete object;
    }
    // Removal entries are discarded without a delete: their objects were either in the live list
    // or belong to an addition entry, which frees them once.
    deletePendingAdditions();
}

void ServerObjectCollection::addListener(ICollectionListener* listener)
{
    listeners.push_back(listener);
}

void ServerObjectCollection::removeListener(ICollectionListener* listener)
{
    // Erases every entry of the listener, so one that was added twice is gone after a single call.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

bool ServerObjectCollection::add(std::unique_ptr<ServerObject> object)
{
    if (findByRuntimeId(object->getRuntimeId()) != nullptr) {
        Log::write("Server object refused: runtime id " + std::to_string(object->getRuntimeId()) +
                   " is already in use");
        // Parked instead of deleted here, because pairs may already name the object; update drops
        // those before freeing it. Until then place skips it, since it never carries a live mark.
        rejected.push_back(std::move(object));
        return false;
    }
    // The live objects hear of the newcomer at the request, before it joins; listeners hear of it
    // only in the flush.
    for (ServerObject* live : objects) {
        live->onObjectAdded(object.get());
    }
    pending.push_back({0, object.release()});
    return true;
}

void ServerObjectCollection::remove(ServerObject* object)
{
    // A second removal entry would find the object already gone and only log a message. An
    // addition entry for the same object does not count as queued, so an object still waiting can
    // be removed.
    const bool queued = std::any_of(pending.begin(), pending.end(), [object](const PendingChange& change) {
        return change.operation == 1 && change.object == object;
    });
    if (!queued) {
        pending.push_back({1, object});
    }
}

void ServerObjectCollection::removeByRuntimeId(int32_t runtimeId)
{
    for (ServerObject* live : objects) {
        if (live->getRuntimeId() == runtimeId) {
            remove(live);
        }
    }
    // Searched from the back to reach the latest addition. Its removal entry lands behind the
    // addition entry, so the next flush lets the object join and then leave.
    for (auto change = pending.rbegin(); change != pending.rend(); ++change) {
        if (change->operation == 0 && change->object->getRuntimeId() == runtimeId) {
            remove(change->object);
            // The loop has to end here: remove may have grown the queue, which can invalidate the
            // iterator.
            break;
        }
    }
}

std::vector<ServerObject*> ServerObjectCollection::getPendingAdditions() const
{
    // A copy, so the caller may call remove while walking the result.
    std::vector<ServerObject*> waiting;
    for (const PendingChange& change : pending) {
        if (change.operation == 0) {
            waiting.push_back(change.object);
        }
    }
    return waiting;
}

void ServerObjectCollection::removeById(const ObjectId& id)
{
    for (ServerObject* live : objects) {
        if (live->getObjectId() == id) {
            remove(live);
        }
    }
    for (auto change = pending.rbegin(); change != pending.rend(); ++change) {
        if (change->operation == 0 && change->object->getObjectId() == id) {
            remove(change->object);
            // Stops for the same reason as in removeByRuntimeId: the queue may just have been
            // reallocated.
            break;
        }
    }
}

// Listeners may ask for more changes while they are told; those are carried out in this flush too.
void ServerObjectCollection::flushPending()
{
    // Indexed, with the size read again each turn, because a listener's request appends to this
    // queue during the loop.
    for (size_t i = 0; i < pending.size(); ++i) {
        // Copied, since a reference into the queue would dangle once an append reallocates it.
        const PendingChange change = pending[i];
        if (change.operation == 0) {
            // Listed before the listeners are told, so they can already find the object by its
            // runtime id.
            objects.push_back(change.object);
            for (size_t l = 0; l < listeners.size(); ++l) {
                listeners[l]->onObjectAdded(change.object);
            }
            continue;
        }
        // Compares addresses only and never reads through the pointer, which may belong to an
        // object already deleted.
        auto live = std::find(objects.begin(), objects.end(), change.object);
        if (live == objects.end()) {
            // Not one of ours (already gone, or never added): nothing to announce or delete.
            Log::write("Server object removal ignored: the object is not in the world");
            continue;
        }
        // Off the list before the listeners are told, yet alive until all of them have returned,
        // so they may still read it.
        objects.erase(live);
        // Otherwise a later object given the same runtime id would start out skipped on the guest.
        remotelyDisabled.erase(change.object->getRuntimeId());
        for (size_t l = 0; l < listeners.size(); ++l) {
            listeners[l]->onObjectRemoved(change.object);
        }
        delete change.object;
    }
    pending.clear();
}

void ServerObjectCollection::update(float dt)
{
    // Has to come before the loops below, because it may swap the contents of the list they walk.
    reorderByDependencies();
    // The contacts of the frame compare each box with where it stood before anything moved.
    for (ServerObject* object : objects) {
        if (PhysicsBox* box = object->getBox()) {
            box->rememberPosition();
        }
    }
    const bool guest = isOnlineGuest();
    const bool authority = isAuthority();
    for (ServerObject* object : objects) {
        // This and the camera check run for disabled objects too, as they are what can enable such
        // an object again.
        object->checkSpawnTimer();
        object->updateCameraDistance();
        if (authority) {
            object->checkOffLimits();
        }
        // The host's reports count only on the guest; elsewhere the object's own disablers decide
        // alone.
        if (object->isEnabled() && !(guest && remotelyDisabled.count(object->getRuntimeId()) != 0)) {
            object->update(dt);
        }
    }
    for (const std::unique_ptr<ServerObject>& object : rejected) {
        // Called directly, not through the listeners: they never heard of this object joining, but
        // its pairs must go before it is freed.
        onObjectRemoved(object.get());
    }
    rejected.clear();
}

void ServerObjectCollection::clear()
{
    // All notifications come before the first delete, so a listener may still reach the other live
    // objects.
    for (size_t i = 0; i < objects.size(); ++i) {
        for (size_t l = 0; l < listeners.size(); ++l) {
            listeners[l]->onObjectRemoved(objects[i]);
        }
    }
    for (ServerObject* object : objects) {
        delete object;
    }
    objects.clear();
    // Also discards removals the listeners asked for above, whose objects have just been deleted.
    deletePendingAdditions();
    rejected.clear();
    dependencies.clear();
    sortedDependencies.clear();
    dependenciesChanged = false;
    remotelyDisabled.clear();
}

void ServerObjectCollection::deletePendingAdditions()
{
    for (const PendingChange& change : pending) {
        if (change.operation == 0) {
            delete change.object;
        }
    }
    pending.clear();
}

ServerObject* ServerObjectCollection::findByRuntimeId(int32_t runtimeId) const
{
    for (ServerObject* object : objects) {
        if (object->getRuntimeId() == runtimeId) {
            return object;
        }
    }
    return nullptr;
}

void ServerObjectCollection::addDependency(ServerObject* dependent, ServerObject* prerequisite)
{
    // Equal pairs are kept as separate entries, and removeDependency takes out one at a time, so
    // each addition needs its own removal.
    dependencies.push_back({dependent, prerequisite});
    dependenciesChanged = true;
}

void ServerObjectCollection::removeDependency(ServerObject* dependent, ServerObject* prerequisite)
{
    auto found = std::find_if(dependencies.begin(), dependencies.end(), [&](const Dependency& pair) {
        return pair.dependent == dependent && pair.prerequisite == prerequisite;
    });
    if (found != dependencies.end()) {
        dependencies.erase(found);
        dependenciesChanged = true;
    }
}

void ServerObjectCollection::onObjectRemoved(ServerObject* object)
{
    const auto names = [object](const Dependency& pair) {
        return pair.dependent == object || pair.prerequisite == object;
    };
    // Only the unsorted list is cleaned. The sorted copy may still name the object, but the flag
    // has it rebuilt before place reads it again.
    const auto kept = std::remove_if(dependencies.begin(), dependencies.end(), names);
    if (kept != dependencies.end()) {
        dependencies.erase(kept, dependencies.end());
        dependenciesChanged = true;
    }
}

// Each object is placed after the prerequisites of its pairs, and once only, so a cycle of pairs ends;
// objects without pairs keep their order. The marks on the objects stand for "still to place" and
// "placed" of this pass and say where an object's pairs stand among the pairs sorted by dependent
// (list order kept among one dependent's pairs), so a frame's reorder stays linear in the objects.
void ServerObjectCollection::reorderByDependencies()
{
    if (dependencies.empty()) {
        return;
    }
    if (dependenciesChanged) {
        sortDependencies();
    }
    // A fresh number outdates all marks of earlier passes without resetting them. The first pass
    // is 1, so the initial 0 on a new object does not match.
    const uint32_t pass = ++reorderPass;
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i]->livePass = pass;
        objects[i]->orderIndex = uint32_t(i);
    }
    if (isOrderKept(pass)) {
        return;
    }
    std::vector<ServerObject*> remaining;
    remaining.swap(objects);
    objects.reserve(remaining.size());
    for (ServerObject* object : remaining) {
        place(object, pass);
    }
}

// When every pair of two live objects already has its prerequisite first, placing the objects in turn
// places each at its own turn, so the order stays as it is; a cycle always breaks the rule.
bool ServerObjectCollection::isOrderKept(uint32_t pass) const
{
    for (const Dependency& pair : dependencies) {
        // The index is meaningful only under this pass's live mark, hence the test order. Equal
        // indexes mean an object paired with itself, which counts as out of order.
        if (pair.dependent->livePass == pass && pair.prerequisite->livePass == pass &&
            pair.prerequisite->orderIndex >= pair.dependent->orderIndex) {
            return false;
        }
    }
    return true;
}

void ServerObjectCollection::sortDependencies()
{
    sortedDependencies = dependencies;
    std::stable_sort(sortedDependencies.begin(), sortedDependencies.end(),
                     [](const Dependency& a, const Dependency& b) {
                         // std::less gives a total order even for pointers to unrelated objects,
                         // which the plain operator does not promise.
                         return std::less<ServerObject*>()(a.dependent, b.dependent);
                     });
    // Ranges stored on objects that no longer have pairs become invalid through this new number.
    ++sortingPass;
    // Sorted pairs (A,P), (A,Q), (B,P) give A firstPair 0 and pairCount 2, and B firstPair 2 and
    // pairCount 1.
    for (size_t first = 0; first < sortedDependencies.size();) {
        ServerObject* dependent = sortedDependencies[first].dependent;
        size_t end = first + 1;
        while (end < sortedDependencies.size() && sortedDependencies[end].dependent == dependent) {
            ++end;
        }
        dependent->sortedPass = sortingPass;
        dependent->firstPair = uint32_t(first);
        dependent->pairCount = uint32_t(end - first);
        first = end;
    }
    dependenciesChanged = false;
}

void ServerObjectCollection::place(ServerObject* object, uint32_t pass)
{
    // The first test keeps out prerequisites that are still pending or were refused; without it
    // they would enter the live list.
    if (object->livePass != pass || object->placedPass == pass) {
        return;
    }
    // Marked before the recursion, which is what ends a cycle. With A and B requiring each other
    // and A placed first, B's call returns to A at once and the result is B, A.
    object->placedPass = pass;
    if (object->sortedPass == sortingPass) {
        for (uint32_t i = 0; i < object->pairCount; ++i) {
            place(sortedDependencies[object->firstPair + i].prerequisite, pass);
        }
    }
    // Appended after its prerequisites. For the list rider, platform with the pair (rider,
    // platform), placing the rider appends the platform first, and the platform's own turn then
    // does nothing.
    objects.push_back(object);
}

namespace {

// The enabled object's state message for the target, or null (see collectStatePackets).
std::unique_ptr<NetworkMessage> statePacketOf(ServerObject* object, int32_t target)
{
    if (!object->isEnabled()) {
        return nullptr;
    }
    std::unique_ptr<NetworkMessage> packet;
    // The local client gets a message from every enabled object that makes one, whether or not it
    // is due and whoever leads it.
    if (target == 1) {
        packet = object->collectStatePacket();
        if (packet != nullptr) {
            packet->setForLocalClient(true);
        }
    } else if (target == 0 && object->isStateDue() && object->hasAuthority()) {
        // A mode outside the three constants yields no message for the peer.
        const int32_t mode = object->getSyncMode();
        if (mode == ServerObject::kSyncConstructed || mode == ServerObject::kSyncServerState) {
            packet = object->collectServerStatePacket();
        } else if (mode == ServerObject::kSyncState) {
            packet = object->collectStatePacket();
            if (packet != nullptr) {
                packet->setForLocalClient(false);
            }
        }
    }
    return packet;
}

} // namespace

std::vector<std::unique_ptr<NetworkMessage>> ServerObjectCollection::collectStatePackets(int32_t target)
{
    // Room for one packet an object at once, so the list grows in one step.
    std::vector<std::unique_ptr<NetworkMessage>> packets;
    packets.reserve(objects.size());
    for (ServerObject* object : objects) {
        if (std::unique_ptr<NetworkMessage> packet = statePacketOf(object, target)) {
            packets.push_back(std::move(packet));
        }
    }
    return packets;
}

void ServerObjectCollection::appendStatePackets(int32_t target, std::vector<NetworkMessage*>& into)
{
    into.reserve(into.size() + objects.size());
    for (ServerObject* object : objects) {
        if (std::unique_ptr<NetworkMessage> packet = statePacketOf(object, target)) {
            // Ownership passes as a raw pointer, so whoever holds the list must delete the
            // messages.
            into.push_back(packet.release());
        }
    }
}

std::string ServerObjectCollection::debugLabels() const
{
    std::string labels;
    for (const ServerObject* object : objects) {
        labels += std::to_string(object->getRuntimeId()) +
                  objectTypeInitial(ObjectType(object->getObjectType())) + " ";
    }
    return labels;
}
