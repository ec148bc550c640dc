#pragma once

#include "Server/ICollectionListener.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NetworkMessage;
class ObjectId;
class ServerObject;

// The store of every live server object. It owns them, updates them so that every ridden object comes
// before its riders, defers additions and removals to its flushes, tells its listeners of each object
// that joins or leaves there, and gathers the frame's state messages. It is its own first listener.
// Main thread only.
class ServerObjectCollection : public ICollectionListener
{
public:
    ServerObjectCollection();
    // Deletes the live objects, then the pending additions and the refused ones, telling nobody.
    ~ServerObjectCollection() override;
    ServerObjectCollection(const ServerObjectCollection&) = delete;
    ServerObjectCollection& operator=(const ServerObjectCollection&) = delete;

    // Listeners are told in the order they were added and are not owned.
    void addListener(ICollectionListener* listener);
    void removeListener(ICollectionListener* listener);
    const std::vector<ICollectionListener*>& getListeners() const { return listeners; }

    // Takes the object; it joins at the next flush. An object whose runtime id a live object already
    // has is refused (logged, announced to nobody) and deleted at the end of the next update; false
    // then.
    bool add(std::unique_ptr<ServerObject> object);
    // The object leaves at the next flush; a second request before then does nothing.
    void remove(ServerObject* object);
    // Removes every live object with that runtime id and the last pending addition with it.
    void removeByRuntimeId(int32_t runtimeId);
    // The same, by level object id (an invalid id matches nothing).
    void removeById(const ObjectId& id);

    // Carries out the pending additions and removals in request order, with notifications; a
    // removed object is deleted after its listeners were told.
    void flushPending();
    // One frame: reorders by dependencies, then for each object its spawn timer, camera distance,
    // off-limits check (on the authority) and, while enabled and not disabled by the host, its update;
    // then deletes the refused objects.
    void update(float dt);
    // Tells every listener of the removal of every live object and deletes them; pending additions
    // and refused objects are deleted without notification.
    void clear();

    // The first live object with that runtime id, or null; pending additions are not found.
    ServerObject* findByRuntimeId(int32_t runtimeId) const;
    // The objects waiting to join at the next flush, in request order (one whose removal was asked
    // since is listed too: it joins and leaves in that flush).
    std::vector<ServerObject*> getPendingAdditions() const;
    const std::vector<ServerObject*>& getObjects() const { return objects; }

    // The prerequisite is updated before the dependent (a rider after what it rides).
    void addDependency(ServerObject* dependent, ServerObject* prerequisite);
    void removeDependency(ServerObject* dependent, ServerObject* prerequisite);

    // The guest skips the updates of the objects the host reported disabled.
    void markRemotelyDisabled(int32_t runtimeId) { remotelyDisabled.insert(runtimeId); }
    void clearRemotelyDisabled(int32_t runtimeId) { remotelyDisabled.erase(runtimeId); }

    // The enabled objects' state messages for one frame: target 1 for this machine's client side
    // (local only), target 0 for the peer (the due ones this machine leads). The caller owns them.
    std::vector<std::unique_ptr<NetworkMessage>> collectStatePackets(int32_t target);
    // The same messages appended to the list, which then owns them: a list the caller keeps takes
    // no allocation from frame to frame.
    void appendStatePackets(int32_t target, std::vector<NetworkMessage*>& into);
    // Runtime id, type initial and a blank for each live object, in update order.
    std::string debugLabels() const;

    // Drops every dependency naming the object.
    void onObjectRemoved(ServerObject* object) override;
    void onObjectAdded(ServerObject*) override {}

private:
    struct PendingChange
    {
        int32_t operation; // 0 addition, 1 removal
        ServerObject* object;
    };
    struct Dependency
    {
        ServerObject* dependent;
        ServerObject* prerequisite;
    };

    bool isOrderKept(uint32_t pass) const;
    void sortDependencies();
    void reorderByDependencies();
    void place(ServerObject* object, uint32_t pass);
    void deletePendingAdditions();

    // The live objects in update order, owned (deleted by the flush that removes them).
    std::vector<ServerObject*> objects;
    // Pending additions own their objects until their flush.
    std::vector<PendingChange> pending;
    std::vector<Dependency> dependencies;
    // The pairs sorted by dependent, remade after the pairs change.
    std::vector<Dependency> sortedDependencies;
    bool dependenciesChanged = false;
    uint32_t sortingPass = 0;
    std::vector<ICollectionListener*> listeners;
    std::vector<std::unique_ptr<ServerObject>> rejected;
    std::set<int32_t> remotelyDisabled;
    uint32_t reorderPass = 0;
};
