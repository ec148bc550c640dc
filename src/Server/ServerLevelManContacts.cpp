/*
 * Handles what a level man does when something touches it, and how a peer's state puts it back in
 * place. Both contact handlers run the base class first and then use the same two direction tests,
 * which count only a vertical overlap that has just begun. A state packet is applied in a fixed
 * order: position and motion, script state, catch-up by age, the snap onto the mount, and last the
 * riders, which are shifted by the whole displacement.
 */
#include "Server/ServerLevelMan.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/Vector2.h"
#include "Networking/CharacterEventPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectType.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Server/CollisionManager.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerInhabitant.h"

namespace {

// How far above its mount's head edge a level man placed on it stands.
constexpr float kMountGap = 0.001f;

} // namespace

// The gravity sign turns the depth into the level man's own up and down: a halfDepth of 0.2 is
// from above with gravity sign 1 and from below with sign -1. A depth of zero counts as from
// below.
bool ServerLevelMan::landsFromAbove(int axis, float halfDepth, bool wasOverlapping)
{
    return axis == 1 && signum(box->getGravitySign() * halfDepth) > 0 && !wasOverlapping;
}

bool ServerLevelMan::meetsFromBelow(int axis, float halfDepth, bool wasOverlapping)
{
    return axis == 1 && signum(box->getGravitySign() * halfDepth) <= 0 && !wasOverlapping;
}

void ServerLevelMan::onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ScriptableObject::onContact(other, axis, halfDepth, wasOverlapping);
    const bool fromAbove = landsFromAbove(axis, halfDepth, wasOverlapping);
    const auto type = ObjectType(other->getObjectType());
    // An overlap that existed before fails both direction tests, so a pair already inside each
    // other keeps passing until it separates.
    const bool passes =
        (type == ObjectType::Tuk && !fromAbove) ||
        (type == ObjectType::LevelMan && !fromAbove && !meetsFromBelow(axis, halfDepth, wasOverlapping));
    if (passes) {
        Server::getInstance().getCollisionManager()->ignoreCollision();
    }
}

// Only the machine leading the level man juggles; the peer learns of it from the reliable state and
// the fin's own messages.
void ServerLevelMan::onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping)
{
    ScriptableObject::onContactEnd(other, axis, halfDepth, wasOverlapping);
    if (other->getObjectType() != int32_t(ObjectType::Inhabitant) ||
        !landsFromAbove(axis, halfDepth, wasOverlapping) || !isJuggler || juggleHeights.empty() ||
        !box->isGrounded() || !hasAuthority()) {
        return;
    }
    auto* fin = dynamic_cast<ServerInhabitant*>(other);
    if (fin == nullptr) {
        return;
    }
    // One index picks both the height and the sideways offset, so the two lists are read as pairs.
    const size_t i = size_t(randomBelow(int32_t(juggleHeights.size())));
    // The jump comes before the throw, because the fin's speed is scaled from the vertical
    // velocity the box has at that moment.
    jumpInPlace(juggleHeights[i]);
    fin->throwTo(box->getVelocity(1) * LEVELMAN_JUGGLE_SPEED_BOOST, box->getPosition().x + juggleOffsets[i]);
    auto hit = std::make_unique<HitFinPacket>();
    hit->hitterId = uint32_t(getRuntimeId());
    hit->force = halfDepth;
    hit->setForLocalClient(false);
    Server::getInstance().queueMessage(std::move(hit));
    forceStateUpdate(true);
}

void ServerLevelMan::applyServerStatePacket(ServerStatePacket* packet)
{
    auto* state = dynamic_cast<ServerLevelManPacket*>(packet);
    if (state == nullptr) {
        return;
    }
    const Vector2 before = box->getPosition();
    Vector2 position = state->position;
    // With a mount the packet's position is relative to it: (0, -2) on a mount at (10, 5) gives
    // (10, 3). Returning here leaves the box and the script as they were.
    if (state->mountId != -1) {
        const ServerObject* mount = Server::getInstance().findObject(state->mountId);
        if (mount == nullptr || !mount->hasBox() || mount == this) {
            return;
        }
        position = position + mount->getBox()->getPosition();
    }
    box->setPosition(position.x, position.y);
    box->setMaxSpeedX(state->maxSpeedX);
    box->setAccelerationX(state->accelerationX);
    box->setVelocity(state->velocity);
    if (state->scriptState != nullptr) {
        readScriptState(*state->scriptState);
    }
    // The script state has to be in place by now, since the catch-up runs update() and continues
    // from it.
    advanceInSteps(state->getAge());
    // The catch-up may have taken the mount out of the world.
    ServerObject* mount = state->mountId != -1 ? Server::getInstance().findObject(state->mountId) : nullptr;
    if (mount != nullptr && mount->hasBox()) {
        PhysicsBox* mountBox = mount->getBox();
        // The head edge lies against gravity: at edge 10 with a height of 2 the centre goes to
        // 8.999 for gravity sign 1 and to 11.001 for sign -1.
        box->moveToY(mountBox->getHeadEdge() - box->getGravitySign() * (box->getSize().y / 2.0f + kMountGap));
        standOn(mount, false);
        box->rememberPosition();
        mountBox->rememberPosition();
    }
    const Vector2 moved = box->getPosition() - before;
    for (ServerObject* rider : getRiders()) {
        if (PhysicsBox* riderBox = rider->getBox()) {
            riderBox->moveY(moved.y);
            riderBox->moveX(moved.x);
            riderBox->rememberPosition();
        }
    }
}
