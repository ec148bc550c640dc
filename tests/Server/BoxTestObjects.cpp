/*
 * Implements a server object that records what its physics box and the collision code tell it. A
 * handler first adds its name to the reports through report(), then stores arguments in the
 * last... fields, and in most cases passes the call on to ServerObject. Some of those fields are
 * shared by two handlers, so a test should read them before another kind of report overwrites
 * them.
 */
#include "BoxTestObjects.h"

#include "Networking/StatePacket.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

BoxObject::BoxObject(Level* level, const Vector2& centre, const Vector2& size, int32_t objectType,
                     bool touchOnly)
    : ServerObject(level, objectType, nullptr, -1)
{
    // Types 0 to 15 go either into the touch set or into the solid table, never both.
    for (int32_t type = 0; type < 16; ++type) {
        if (touchOnly) {
            touchTypes.insert(type);
        } else {
            solidAgainst[size_t(type)] = true;
        }
    }
    box = new PhysicsBox(level, centre, size, this);
}

std::unique_ptr<StatePacket> BoxObject::makeStatePacket()
{
    // The packet's type is fixed, whatever objectType the box was built with.
    return std::make_unique<StatePacket>(ObjectType::Tuk);
}

void BoxObject::onWarped(PhysicsBox* warped)
{
    report("warped");
    if (answers) {
        ServerObject::onWarped(warped);
    }
}

void BoxObject::onRegionCrossed(PhysicsBox* crossing, int axis, float x, float y, int cellKind)
{
    report("crossed");
    lastAxis = axis;
    lastX = x;
    lastY = y;
    lastKind = cellKind;
    if (answers) {
        ServerObject::onRegionCrossed(crossing, axis, x, y, cellKind);
    }
}

void BoxObject::onBumped(PhysicsBox* bumped, float speed)
{
    report("bumped");
    lastSpeed = speed;
    if (answers) {
        ServerObject::onBumped(bumped, speed);
    }
}

void BoxObject::onHardLanding(PhysicsBox* landing, float speed)
{
    report("landing");
    lastSpeed = speed;
    landingSpeeds.push_back(speed);
    if (answers) {
        ServerObject::onHardLanding(landing, speed);
    }
}

// Unlike the other box reports, this one is not passed to the base, even with answers set. It
// shares lastForce with onLaunched and lastY with onRegionCrossed.
void BoxObject::onTikTak(PhysicsBox*, float force, float left, float right, float y)
{
    report("tiktak");
    lastForce = force;
    lastLeft = left;
    lastRight = right;
    lastY = y;
}

void BoxObject::onLaunched(PhysicsBox* launched, float force)
{
    report("launched");
    lastForce = force;
    if (answers) {
        ServerObject::onLaunched(launched, force);
    }
}

void BoxObject::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    report("contact");
    lastAxis = axis;
    lastHalfDepth = halfDepth;
    lastWasOverlapping = wasOverlapping;
    // The hook runs once the arguments are stored and before the base sees the contact, so it can
    // read them or move boxes.
    if (duringContact) {
        duringContact();
    }
    // Contacts reach the base whatever answers says; the flag covers only the box's own reports.
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
}

// The arguments are not stored here, so after a collision the last... fields still hold those of
// onContact.
void BoxObject::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    report("contact end");
    ServerObject::onContactEnd(other, axis, halfDepth, wasOverlapping);
}

void BoxObject::report(const char* name)
{
    reports.push_back(name);
    if (log != nullptr) {
        log->push_back(std::to_string(getRuntimeId()) + " " + name);
    }
}

BoxObject* addToWorld(std::unique_ptr<BoxObject> object)
{
    // The pointer is taken before the move, which leaves the unique_ptr empty.
    BoxObject* live = object.get();
    Server::getInstance().getCollection()->add(std::move(object));
    Server::getInstance().getCollection()->flushPending();
    return live;
}
