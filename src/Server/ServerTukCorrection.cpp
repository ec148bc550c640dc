#include "Server/ServerTuk.h"

#include "Foundation/Constants.h"
#include "Networking/ServerTukPacket.h"
#include "Server/CollisionManager.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObjectFactory.h"

#include <algorithm>

namespace {

constexpr float kCatchUpStep = 1.0f / 60.0f;
// A remainder that is two steps but for rounding still takes two steps.
constexpr float kStepTolerance = 1e-5f;
constexpr float kDriftDistance = 1.0f;
constexpr float kMountGap = 0.001f;

bool contains(const std::vector<ServerObject*>& objects, const ServerObject* object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

} // namespace

bool ServerTuk::isCloseToShadow() const
{
    const Vector2 apart = box->getPosition() - shadowBox->getPosition();
    return apart.x * apart.x + apart.y * apart.y < kDriftDistance * kDriftDistance;
}

void ServerTuk::applyServerStatePacket(ServerStatePacket* packet)
{
    const auto* state = dynamic_cast<const ServerTukPacket*>(packet);
    // States travel unsequenced, and a forced one reliably: under loss an older state can come after
    // a newer one, and would pull the shadow back to where the character was.
    if (state == nullptr || (state->getTime() != 0.0 && state->getTime() < newestStateTime)) {
        return;
    }
    ServerObject* mount = nullptr;
    if (!placeShadow(*state, mount)) {
        return;
    }
    newestStateTime = std::max(newestStateTime, state->getTime());
    const Vector2 old = box->getPosition();
    shadowBox->setVelocity(state->velocity);
    shadowBox->setAccelerationX(state->accelerationX);
    shadowBox->setMaxSpeedX(state->maxSpeedX);
    if (state->jumpCancel == 1.0f) {
        jumping = false;
    } else {
        jumpTime = state->jumpCancel * TUKPHYSICS_JUMP_CANCEL_TIME;
        jumping = true;
        jumpVelocity = state->velocity.y;
    }
    shadowBox->setFriction(0, state->frictionOn ? TUKPHYSICS_FRICTION_X : 1.0f);
    shadowBox->setFriction(1, state->frictionOn ? TUKPHYSICS_AIR_FRICTION_X : 1.0f);
    catchUpShadow(packet->getAge());
    if (!isCloseToShadow()) {
        snapToShadow(mount);
    }
    takeShadowMotion();
    if (mount != nullptr) {
        standOnMount(mount);
    }
    carryRiders(box->getPosition() - old);
}

// False, with nothing changed, when the packet names a mount that is gone or that rides this
// character: two characters never stand on each other.
bool ServerTuk::placeShadow(const ServerTukPacket& packet, ServerObject*& mount)
{
    Vector2 target = packet.position;
    if (packet.onMount) {
        mount = Server::getInstance().findObject(int32_t(packet.mountId));
        if (mount == nullptr || mount == this || !mount->hasBox() || contains(getRiders(), mount)) {
            return false;
        }
        target = target + mount->getBox()->getPosition();
        // Through the level's cells, so a stale offset never leaves the shadow inside a wall.
        shadowBox->moveToX(target.x);
        shadowBox->moveToY(target.y);
    } else {
        shadowBox->setPosition(target.x, target.y);
    }
    return true;
}

// The packet's age is at most NETWORK_MAX_LAG, so this runs at most age × 60 + 1 steps.
void ServerTuk::catchUpShadow(float age)
{
    while (age > 0.0f) {
        const float step = age < 2.0f * kCatchUpStep - kStepTolerance ? age : kCatchUpStep;
        shadowBox->update(step);
        age -= step;
    }
}

// Only this character moves: every other character (but its own riders and its mount) is held still
// while the pair is parted, so the snap never leaves the two overlapping.
void ServerTuk::snapToShadow(const ServerObject* mount)
{
    const Vector2 target = shadowBox->getPosition();
    box->setPosition(target.x, target.y);
    const std::vector<ServerObject*> riders = getRiders();
    CollisionManager* collisions = Server::getInstance().getCollisionManager();
    for (ServerObject* other : Server::getInstance().getFactory()->getPlayers()) {
        if (other == this || other == mount || !other->hasBox() || contains(riders, other)) {
            continue;
        }
        PhysicsBox* otherBox = other->getBox();
        const bool wasImmovable = otherBox->isImmovable();
        otherBox->setImmovable(true);
        collisions->resolvePair(this, other);
        otherBox->setImmovable(wasImmovable);
    }
    box->rememberPosition();
}

void ServerTuk::takeShadowMotion()
{
    box->setVelocity(shadowBox->getVelocity());
    box->setAccelerationX(shadowBox->getAcceleration(0));
    box->setFriction(0, shadowBox->getFriction(0));
    box->setFriction(1, shadowBox->getFriction(1));
    box->setGravity(shadowBox->getGravity());
    box->setMaxSpeedX(shadowBox->getMaxSpeedX());
}

void ServerTuk::standOnMount(ServerObject* mount)
{
    PhysicsBox* mountBox = mount->getBox();
    const float standing = box->getSize().y / 2.0f + kMountGap;
    box->moveToY(mountBox->getHeadEdge() - box->getGravitySign() * standing);
    standOn(mount, false);
    box->rememberPosition();
    mountBox->rememberPosition();
}

void ServerTuk::carryRiders(const Vector2& moved)
{
    for (ServerObject* rider : getRiders()) {
        if (PhysicsBox* riderBox = rider->getBox()) {
            riderBox->moveY(moved.y);
            riderBox->moveX(moved.x);
            riderBox->rememberPosition();
        }
    }
}
