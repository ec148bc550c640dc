/*
 * Lets an object stand on another one, travel with it and take over part of its velocity on
 * leaving. Contacts set standing, and the next update reads and clears it, so riding lasts only
 * while the contact is renewed each frame. While riding, the box repeats its carrier's
 * displacement; when the contact is lost or the rider jumps, the carrier's scaled velocity is
 * passed on and the link is cut. The link has three parts, the ridden handle, the collection's
 * dependency and the carrier's rider list, which landUpon and stopRiding change together.
 */
#include "Server/Rider.h"

#include "Foundation/Constants.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/ObjectType.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectCollection.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The box falls under the gravity of the side it stands on (gravity leaks swap it).
bool hasGravityOfItsSide(PhysicsBox& box)
{
    // Both signs are exactly 1 or -1, so comparing the floats with == is exact.
    return box.getGravitySign() == box.getRegionSign();
}

bool isInsideGravityLeak(PhysicsBox& box)
{
    return box.getRegionValue() != box.getStoredRegionValue();
}

bool isLevelCharacterType(int32_t type)
{
    return type == int32_t(ObjectType::LevelMan) || type == int32_t(ObjectType::SecretMan);
}

} // namespace

Rider::Rider(Level* level, int32_t objectType, const ObjectData* data, int32_t runtimeId)
    : ServerObject(level, objectType, data, runtimeId)
{
}

void Rider::update(float dt)
{
    updateRiding();
    // Cleared after updateRiding has used it, so that only a new contact can set it for the next
    // frame.
    standing = false;
    if (box != nullptr) {
        // A jump off the carrier within this update still stands on it until the box's step.
        if (box->isGrounded() && !jumpedOffThisFrame) {
            extraVelocityX = 0.0f;
        }
        jumpedOffThisFrame = false;
        if (extraVelocityX != 0.0f) {
            // A swept move beside the box's own velocity, so walls stop it; 3 cells per second
            // over 1/60 s moves 0.05 cells.
            box->moveX(extraVelocityX * dt);
            extraVelocityX *= std::pow(TUKPHYSICS_AIR_FRICTION_X, dt * 60.0f);
        }
    }
    ServerObject::update(dt);
}

void Rider::updateRiding()
{
    // True when the last frame was ridden but no contact has renewed it since. It excludes riding
    // below, so one call either carries the rider or releases it.
    const bool wasRiding = riding && !standing;
    ServerObject* carrier = ridden.resolve();
    riding = standing && carrier != nullptr;
    if (box == nullptr || carrier == nullptr || !carrier->hasBox()) {
        return;
    }
    PhysicsBox& carrierBox = *carrier->getBox();
    if (riding) {
        // The carrier was updated earlier in this frame: its displacement since the frame started.
        const Vector2 moved = carrierBox.getPosition() - carrierBox.getRememberedPosition();
        box->setVelocity(1, 0.0f);
        // The carrier's displacement is swept through the cells, so a wall can hold the rider back
        // while the carrier goes on.
        box->moveX(moved.x);
        box->moveY(moved.y);
    }
    if (!wasRiding) {
        return;
    }
    // Left the carrier without jumping.
    if (isInsideGravityLeak(*box) || isInsideGravityLeak(carrierBox)) {
        // In a leak no velocity is passed on; boxes on different sides get neither this lock nor
        // the velocity.
        carrier->lockServerState(1.0f);
    } else if (box->getRegionValue() == carrierBox.getRegionValue()) {
        const Vector2 carried = carrierBox.getVelocity();
        Vector2 velocity = box->getVelocity() + Vector2(carried.x * TUKPHYSICS_TEAM_JUMP_FACTOR_X,
                                                        carried.y * TUKPHYSICS_TEAM_JUMP_FACTOR_Y);
        // Falling away is no faster than the carrier falls; the stored region value is 0 on the
        // mirrored side, so the limit holds on the normal side only.
        const float stored = float(box->getStoredRegionValue());
        // Example on the normal side: with the carrier falling at 5 and a combined velocity of 8,
        // the rider leaves at 5.
        if (box->isCeilingNormal(velocity.y) && stored * carried.y < stored * velocity.y) {
            velocity.y = carried.y;
        }
        box->setVelocity(velocity);
    }
    stopRiding();
}

void Rider::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ServerObject::onContact(other, axis, halfDepth, wasOverlapping);
    if (box == nullptr || !other->hasBox() || !hasGravityOfItsSide(*box)) {
        return;
    }
    PhysicsBox& otherBox = *other->getBox();
    if (!hasGravityOfItsSide(otherBox)) {
        if (riding) {
            // Returns without standOn, so standing stays false and the next updateRiding releases
            // the rider.
            box->setVelocity(otherBox.getVelocity());
        }
        return;
    }
    if (rideableTypes.count(other->getObjectType()) == 0) {
        return;
    }
    // The collision manager reports pairs that only touch as overlapping; level characters are not
    // stood on through such a pair.
    if (wasOverlapping &&
        (isLevelCharacterType(other->getObjectType()) || getObjectType() == int32_t(ObjectType::LevelMan))) {
        return;
    }
    // halfDepth is read like a normal: under gravity +1 a negative value on y means the rider is
    // above.
    const bool landing = axis == 1 && box->isFloorNormal(halfDepth);
    const bool sameGravity = box->getGravitySign() == otherBox.getGravitySign();
    if (!landing || !sameGravity) {
        return;
    }
    // Only a first contact with a carrier that has not landed keeps the fall speed and the mass;
    // an ongoing ride gives up both.
    const bool keepVerticalVelocity = !riding && !otherBox.isLanded();
    standOn(other, keepVerticalVelocity);
    if (!keepVerticalVelocity) {
        // A rider of almost no mass does not push its carrier down while the pair is parted.
        savedMass = box->getMass();
        box->setMass(1e-6f);
        massSaved = true;
    }
}

void Rider::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    if (massSaved) {
        box->setMass(savedMass);
        massSaved = false;
    }
    ServerObject::onContactEnd(other, axis, halfDepth, wasOverlapping);
}

void Rider::standOn(ServerObject* object, bool keepVerticalVelocity)
{
    const std::vector<ServerObject*> myRiders = getRiders();
    // Two objects must not ride each other, so one that already stands on this object is refused
    // as its carrier.
    if (std::find(myRiders.begin(), myRiders.end(), object) != myRiders.end()) {
        return;
    }
    standing = true;
    landUpon(object);
    if (!keepVerticalVelocity) {
        box->setVelocity(1, 0.0f);
    }
    // The cells alone would leave the box airborne, since its y step found no floor there.
    box->land();
}

void Rider::landUpon(ServerObject* object)
{
    ServerObject* old = ridden.resolve();
    // Contacts repeat every frame of a ride; stopping here keeps the packet to one for each change
    // of carrier.
    if (old == object) {
        return;
    }
    ServerObjectCollection* collection = Server::getInstance().getCollection();
    if (old != nullptr) {
        collection->removeDependency(this, old);
        old->removeRider(this);
    }
    ridden = ServerObjectHandle(object);
    collection->addDependency(this, object);
    object->addRider(this);
    auto packet = std::make_unique<LandedUponPacket>();
    packet->runtimeId = uint32_t(object->getRuntimeId());
    Server::getInstance().queueMessage(std::move(packet));
}

void Rider::stopRiding()
{
    if (ServerObject* carrier = ridden.resolve()) {
        Server::getInstance().getCollection()->removeDependency(this, carrier);
        carrier->removeRider(this);
    }
    // Cleared even when the carrier no longer resolves, in which case there is no list or
    // dependency to undo.
    ridden = ServerObjectHandle();
}

void Rider::jumpOff()
{
    ServerObject* carrier = ridden.resolve();
    if (carrier == nullptr) {
        return;
    }
    if (box != nullptr && carrier->hasBox()) {
        const Vector2 carried = carrier->getBox()->getVelocity();
        // Adds to the velocity the box has now, so a jump speed has to be set before this call;
        // setting it later would overwrite the carrier's share.
        box->setVelocity(1, carried.y * TUKPHYSICS_TEAM_JUMP_FACTOR_Y + box->getVelocity(1));
        extraVelocityX = carried.x * TUKPHYSICS_TEAM_JUMP_FACTOR_X;
        // The box still counts as grounded until its next y step, and update would otherwise drop
        // extraVelocityX at once.
        jumpedOffThisFrame = true;
    }
    riding = false;
    stopRiding();
}

void Rider::onLaunched(PhysicsBox* launched, float force)
{
    ServerObject::onLaunched(launched, force);
    // riding may stay true here, but without a carrier the next updateRiding clears it and adds no
    // velocity.
    stopRiding();
}

void Rider::onWarped(PhysicsBox* warped)
{
    ServerObject::onWarped(warped);
    // Riders move by the distance from the remembered position, so without this the warp itself
    // would count as carrier movement.
    box->rememberPosition();
    const Vector2 centre = box->getPosition();
    const float height = box->getSize().y;
    const float sign = box->getGravitySign();
    for (ServerObject* rider : getRiders()) {
        PhysicsBox* riderBox = rider->getBox();
        if (riderBox == nullptr) {
            continue;
        }
        // Puts the rider's feet on the carrier's head edge. With centre 10 and heights 2 and 1,
        // gravity +1 gives 8.5 and gravity -1 gives 11.5.
        const float y = centre.y - height * sign / 2.0f - riderBox->getSize().y * sign / 2.0f;
        // Also centres the rider on the carrier in x and stops its own motion.
        riderBox->setPosition(centre.x, y);
        riderBox->rememberPosition();
    }
}
