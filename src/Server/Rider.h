#pragma once

#include "Server/ServerObject.h"
#include "Server/ServerObjectHandle.h"

#include <cstdint>
#include <set>

// A server object that can stand on another moving object and be carried by it: the carrier is
// updated first and the rider follows it in the same frame; walking off hands the rider part of the
// carrier's velocity, a team jump keeps part of its horizontal speed until it lands. Each landing on
// an object is told to the client side with a LandedUponPacket. Subclasses make the box and fill
// rideableTypes. Main thread only.
class Rider : public ServerObject
{
public:
    Rider(Level* level, int32_t objectType, const ObjectData* data, int32_t runtimeId);

    // The riders standing on this object go with it to the other end of its chunk.
    void onWarped(PhysicsBox* box) override;
    // A launch ends riding.
    void onLaunched(PhysicsBox* box, float force) override;
    // Follows or leaves the carrier, spends the team jump's horizontal speed, then the base step.
    void update(float dt) override;
    // Stands the rider on an object of a rideable type that it lies on (both on the gravity of their
    // sides); while riding, a carrier inside a gravity leak gives the rider its velocity.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // Gives back the mass set aside for the contact.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;

    // Whether the ridden object is still in the world.
    bool isRiding() const { return ridden.resolve() != nullptr; }
    // The ridden object, or null.
    ServerObject* getRidden() const { return ridden.resolve(); }
    // Lands on the object and stops the fall (keepVerticalVelocity keeps the vertical velocity); an
    // object that stands on this rider is refused, so two objects never ride each other.
    void standOn(ServerObject* object, bool keepVerticalVelocity);
    // Makes the object the ridden one: it is updated before the rider from the next frame on, and a
    // LandedUponPacket names it. Nothing when it is already the ridden one.
    void landUpon(ServerObject* object);
    void stopRiding();
    // Leaves the ridden object with part of its velocity (a team jump); nothing without one.
    void jumpOff();

    // The horizontal speed left from a team jump, in cells per second.
    float getExtraVelocityX() const { return extraVelocityX; }

protected:
    // Runs before the base update, after the previous frame's contacts set standing.
    void updateRiding();

    // The object types this rider may stand on.
    std::set<int32_t> rideableTypes;

private:
    ServerObjectHandle ridden;
    bool standing = false;
    bool riding = false;
    float extraVelocityX = 0.0f;
    bool jumpedOffThisFrame = false;
    float savedMass = 0.0f;
    bool massSaved = false;
};
