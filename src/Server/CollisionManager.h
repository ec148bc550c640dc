#pragma once

#include "Server/ICollectionListener.h"

#include <vector>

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

    const std::vector<ServerObject*>& getObjects() const { return objects; }

private:
    static bool canCollide(ServerObject* a, ServerObject* b);
    void collide(ServerObject* a, ServerObject* b);
    static void resolve(PhysicsBox& a, bool fixedA, PhysicsBox& b, bool fixedB, int axis, float d,
                        bool wasOverlapping);
    static void separateMovable(PhysicsBox& a, PhysicsBox& b, int axis, float d, bool wasOverlapping);
    static void separateBlocked(PhysicsBox& x, PhysicsBox& y, int axis, float distance, float d,
                                bool wasOverlapping);

    std::vector<ServerObject*> objects;
    bool skipResolution = false;
};

// Whether the object is of the kind an inhabitant's target names: 0 Pim, 1 Lox, 2 Wuz, 3 inhabitants,
// 4 diamonds, diamond rains and diamond cores, 5 the enemies, 6 level men; any other kind matches
// nothing.
bool matchesInhabitantTarget(const ServerObject* object, int kind);
