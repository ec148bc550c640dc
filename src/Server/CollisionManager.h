#pragma once

#include "Server/ICollectionListener.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CollisionRect;
class PhysicsBox;
class ServerObject;

// Once a frame finds every pair of enabled server objects whose boxes intersect, tells both objects
// about the contact and, for pairs solid against each other, separates the boxes along one axis,
// sharing the push by mass and exchanging velocity with restitution. Every push is a sweep through
// the level's cells, so a pushed box still stops at walls. A listener of the object collection; it
// owns nothing. Main thread only.
class CollisionManager : public ICollectionListener
{
public:
    void onObjectRemoved(ServerObject* object) override;
    void onObjectAdded(ServerObject* object) override;

    // One collision pass over the objects, twice.
    void update();
    // Called from an onContact handler: the pair being handled is not separated.
    void ignoreCollision() { skipResolution = true; }
    // Handles the pair as a pass does when their boxes intersect (the contacts and, for a solid pair,
    // the separation), for a correction made between passes; nothing when either has no box.
    void resolvePair(ServerObject* a, ServerObject* b);

    const std::vector<ServerObject*>& getObjects() const { return objects; }

private:
    // The enabled objects with a box, gathered once a frame, with the types each blocks or touches as
    // bit masks and a copy of each box's edges, renewed for the boxes that moved during each contact,
    // so the pair test reads a few packed arrays.
    struct Entry
    {
        ServerObject* object;
        PhysicsBox* box;
    };
    // The first j in from .. to − 1 whose pair with i is to be handled; to when none is.
    size_t findPartner(size_t i, size_t from, size_t to);
    void gatherEnabled();
    void copyEdges(size_t index);
    void renewMovedEdges();
    void collide(ServerObject* a, ServerObject* b);
    static void resolve(PhysicsBox& a, bool fixedA, PhysicsBox& b, bool fixedB, int axis, float d,
                        bool wasOverlapping);
    static void separateMovable(PhysicsBox& a, PhysicsBox& b, int axis, float d, bool wasOverlapping);
    static void separateBlocked(PhysicsBox& x, PhysicsBox& y, int axis, float distance, float d,
                                bool wasOverlapping);

    std::vector<ServerObject*> objects;
    std::vector<Entry> enabled;
    std::vector<float> lefts;
    std::vector<float> tops;
    std::vector<float> rights;
    std::vector<float> bottoms;
    std::vector<uint32_t> typeBits;
    std::vector<uint32_t> interactsWith;
    // Each gathered box's collision rectangle with its entry, sorted by address (and entry), so a
    // logged move finds its entry by a binary search; kept from frame to frame with its memory.
    std::vector<std::pair<const CollisionRect*, size_t>> entryOfRect;
    std::vector<const CollisionRect*> moved;
    bool skipResolution = false;
};

// Whether the object is of the kind an inhabitant's target names: 0 Pim, 1 Lox, 2 Wuz, 3 inhabitants,
// 4 diamonds, diamond rains and diamond cores, 5 the enemies, 6 level men; any other kind matches
// nothing.
bool matchesInhabitantTarget(const ServerObject* object, int kind);
