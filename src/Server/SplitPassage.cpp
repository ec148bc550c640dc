#include "Server/PhysicsBox.h"

#include "Application/InGameState.h"
#include "Application/StateManager.h"
#include "Foundation/Constants.h"
#include "Foundation/FastMath.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBoxOwner.h"

#include <algorithm>
#include <vector>

// The split: the band of gate cells between the normal side (tile kind 1, gravity towards +y) and
// the mirrored side (tile kind 0, gravity towards −y).

namespace {

// How far past the gate's centre line a box that passes it is placed.
constexpr float kPastTheLine = 0.001f;

bool isFlowMode()
{
    const auto* game = StateManager::getInstance().getInGameState();
    return game != nullptr && game->isFlowMode();
}

const std::vector<int32_t>& gateKinds()
{
    static const std::vector<int32_t> kinds = {4, 5, 6};
    return kinds;
}

} // namespace

void PhysicsBox::checkRegionCrossing(int regionBefore, int axis, float old)
{
    if (getStoredRegionValue() == regionBefore) {
        return;
    }
    const Vector2 position = getPosition();
    if (axis == 0) {
        int kind = getLevelServices().getCellKindAt(*level, position.x, position.y);
        const float x = findSplitCrossing(Vector2(old, position.y), position, 0, kind);
        if (x != kNoHit && owner != nullptr) {
            owner->onRegionCrossed(this, 0, x, position.y, kind);
        }
        return;
    }
    float y = kNoHit;
    int kind = 0;
    warpThroughSplitY(old, y, kind);
    if (y != kNoHit && owner != nullptr) {
        owner->onRegionCrossed(this, 1, position.x, y, kind);
    }
}

// Going the natural way (down into the mirrored side, up into the normal side) the box keeps at least
// the minimum warp speed, and a standing box gets the speed to rise one cell more; the far side's
// gravity then brings it back.
void PhysicsBox::warpThroughSplitY(float oldY, float& target, int& kind)
{
    const Vector2 position = getPosition();
    target = findSplitCrossing(Vector2(position.x, oldY), position, 1, kind);
    if (target == kNoHit) {
        return;
    }
    float s = std::max(yMotion.getVelocityAt(target), 0.0f);
    const float vy = yMotion.getVelocity();
    const int region = getStoredRegionValue();
    const bool natural = !((vy > 0.0f && region == 1) || (vy < 0.0f && region == 0));
    if (natural) {
        if (landed) {
            s = launchSpeedForHeight(heightForSpeed(s, gravity) + TUKPHYSICS_NUDGE_HEIGHT, gravity);
            landed = false;
        }
        s = std::max(s, isFlowMode() ? TUKPHYSICS_FLOW_MIN_WARP_SPEED : TUKPHYSICS_MIN_WARP_SPEED);
    }
    const float dir = float(signum(vy));
    yMotion.reset(target, dir * s, getGravitySign() * gravity, yMotion.getSpeedLimit());
    rect.setCentre(position.x, target + dir * kPastTheLine);
}

float PhysicsBox::findSplitCrossing(const Vector2& from, const Vector2& to, int axis, int& kind)
{
    int32_t found = kind;
    const float crossing = getLevelServices().findSplitCrossing(*level, from, to, found, axis);
    kind = found;
    return crossing;
}

// Inside a gravity leak the box is on neither side for good, so it never wraps there.
void PhysicsBox::wrapVertically()
{
    if (isInGravityLeak()) {
        return;
    }
    const Vector2 position = getPosition();
    const float top = float(getLevelServices().getChunkTopAt(*level, position.x));
    const float bottom = float(getLevelServices().getChunkBottomAt(*level, position.x));
    float to = 0.0f;
    if (getRegionValue() == 0 && position.y < top) {
        to = bottom;
    } else if (getRegionValue() == 1 && position.y > bottom) {
        to = top;
    } else {
        return;
    }
    yMotion.setPosition(to);
    rect.setCentre(position.x, to);
    if (owner != nullptr) {
        owner->onWarped(this);
    }
}

void PhysicsBox::expelFromSplit(float dt)
{
    float dir = 0.0f;
    if (!isAirborne() && findSplitSide(dir)) {
        xMotion.setVelocity(xMotion.getVelocity() + dir * PHYSICS_VERTICAL_WARP_EXPEL_ACCELERATION * dt);
    }
}

bool PhysicsBox::findSplitSide(float& dir)
{
    const Vector2 position = getPosition();
    const float x = getLevelServices().castForKinds(*level, gateKinds(), Vector2(getLeft(), position.y),
                                                    Vector2(getRight(), position.y), 0);
    if (x == kNoHit) {
        return false;
    }
    dir = x + 0.5f > position.x ? -1.0f : 1.0f;
    return true;
}
