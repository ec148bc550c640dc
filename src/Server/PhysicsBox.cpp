/*
 * Moves a box through the level's cells one axis at a time and settles what follows from a hit.
 * Each frame update sets the gravity's pull, then steps x and then y. A step advances that axis's
 * motion, sweeps the rectangle by the resulting distance and, on a hit, restarts the motion where
 * the rectangle stopped. The y step also decides whether the box is airborne, which picks the
 * friction of the next x step. Impact speeds are kept apart from the motion because the restart
 * discards them, while the owner's reports and the tiktaks still need them.
 */
#include "Server/PhysicsBox.h"

#include "Foundation/Constants.h"
#include "Presentation/LevelServices.h"
#include "Server/PhysicsBoxOwner.h"
#include "Server/detail/WorldCell.h"

#include <cmath>

PhysicsBox::PhysicsBox(Level* level, const Vector2& centre, const Vector2& size, PhysicsBoxOwner* owner)
    : rect(level, Vector2(), size), terminalVelocity(TUKPHYSICS_TERMINAL_VELOCITY),
      gravity(TUKPHYSICS_GRAVITY), owner(owner), level(level)
{
    // Gives both motions their start and the y motion its speed limit, so gravity and
    // terminalVelocity must already be set.
    setPosition(centre.x, centre.y);
}

PhysicsBox::~PhysicsBox() = default;

float PhysicsBox::getGravitySign()
{
    return getRegionValue() != 0 ? 1.0f : -1.0f;
}

float PhysicsBox::getRegionSign()
{
    return getStoredRegionValue() != 0 ? 1.0f : -1.0f;
}

float PhysicsBox::getFeetEdge()
{
    // y grows downwards on both sides, so a box from 4 to 6 stands on 6 where the stored value is
    // 1 and on 4 where it is 0.
    return getStoredRegionValue() != 1 ? getTop() : getBottom();
}

float PhysicsBox::getHeadEdge()
{
    return getStoredRegionValue() != 1 ? getBottom() : getTop();
}

bool PhysicsBox::isFloorNormal(float normal)
{
    // A zero normal counts as a floor, so exactly one of the two tests holds for it. With gravity
    // +1, a normal of -1 is a floor and +1 a ceiling.
    return signum(getGravitySign() * normal) < 1;
}

bool PhysicsBox::isCeilingNormal(float normal)
{
    return signum(getGravitySign() * normal) > 0;
}

bool PhysicsBox::isInGravityLeak()
{
    const Vector2i cell = worldToCell(getPosition().x, getPosition().y);
    int32_t kind = 0;
    return getLevelServices().findGravityLeakOverride(*level, cell.x, cell.y, kind);
}

void PhysicsBox::setVelocity(int axis, float velocity)
{
    getMotion(axis).setVelocity(velocity);
}

void PhysicsBox::setVelocity(const Vector2& velocity)
{
    xMotion.setVelocity(velocity.x);
    yMotion.setVelocity(velocity.y);
}

float PhysicsBox::updateFacing()
{
    const int s = signum(xMotion.getVelocity());
    if (s != 0) {
        facing = s;
    }
    return float(facing);
}

void PhysicsBox::disableGravity()
{
    gravityEnabled = false;
    yMotion.setAcceleration(0.0f);
}

void PhysicsBox::overrideAccelerationY(float acceleration)
{
    // Must come first, as it zeroes the acceleration. With gravity off, update leaves the new
    // value alone until enableGravity.
    disableGravity();
    yMotion.setAcceleration(acceleration);
}

void PhysicsBox::enableGravity()
{
    gravityEnabled = true;
    yMotion.setAcceleration(getGravitySign() * gravity);
}

void PhysicsBox::setGravity(float magnitude)
{
    gravity = magnitude;
    // A new magnitude also ends an earlier disableGravity or overrideAccelerationY.
    enableGravity();
}

void PhysicsBox::setTerminalVelocity(float speed)
{
    terminalVelocity = speed;
    yMotion.setSpeedLimit(speed);
}

void PhysicsBox::setFriction(int state, float friction)
{
    if (state == 0) {
        groundFriction = friction;
    } else if (state == 1) {
        airFriction = friction;
    }
}

float PhysicsBox::getFriction(int state) const
{
    if (state == 0) {
        return groundFriction;
    }
    return state == 1 ? airFriction : 0.0f;
}

void PhysicsBox::land()
{
    // Holds only until the next y step, which marks the box airborne again, so a box resting on an
    // object needs this call every frame.
    airborne = 0;
    landed = true;
}

// The side under the new centre gives the gravity; the tile kind is read with the leaks' swap, as
// the box's own gravity is.
void PhysicsBox::setPosition(float x, float y)
{
    xMotion.reset(x, 0.0f, 0.0f, xMotion.getSpeedLimit());
    if (gravityEnabled) {
        // The kind is looked up at x and y because the rectangle still stands at the old place,
        // which getGravitySign would answer for.
        const float s = getLevelServices().getTileKindAt(*level, x, y) == 1 ? 1.0f : -1.0f;
        yMotion.reset(y, 0.0f, gravity * s, terminalVelocity);
    } else {
        yMotion.reset(y, 0.0f, yMotion.getAcceleration(), yMotion.getSpeedLimit());
    }
    rect.setCentre(x, y);
    rect.resolveOverlap(passerClass);
}

void PhysicsBox::teleport(float x, float y)
{
    rect.setCentre(x, y);
    xMotion.reset(x, xMotion.getVelocity(), xMotion.getAcceleration(), xMotion.getSpeedLimit());
    yMotion.reset(y, yMotion.getVelocity(), yMotion.getAcceleration(), yMotion.getSpeedLimit());
}

void PhysicsBox::setSize(const Vector2& size)
{
    const Vector2 centre = getPosition();
    rect.setSize(size);
    // Setting the old centre again makes the box grow evenly to both sides; the growth can reach
    // into cells, hence the overlap check after it.
    rect.setCentre(centre.x, centre.y);
    rect.resolveOverlap(passerClass);
}

AxisContact PhysicsBox::moveBy(int axis, float distance)
{
    const AxisContact contact = rect.sweep(axis, distance, passerClass);
    // Follows the distance really travelled, not the one asked for, so a blocked move leaves no
    // gap between motion and rectangle.
    getMotion(axis).moveBy(contact.moved);
    return contact;
}

AxisContact PhysicsBox::moveTo(int axis, float coordinate)
{
    return moveBy(axis, coordinate - centre(axis));
}

void PhysicsBox::update(float dt)
{
    if (gravityEnabled) {
        const float weakening = isInGravityLeak() ? GRAVITY_LEAKS_GRAVITY_MODIFIER : 1.0f;
        // Set anew each frame because the centre may have entered another side or a leak since the
        // last one.
        yMotion.setAcceleration(getGravitySign() * (gravity * weakening));
    }
    stepAxis(0, dt);
    stepAxis(1, dt);
    expelFromSplit(dt);
}

// On x the friction in force follows the previous y step: the ground's after a landing, else the
// air's.
void PhysicsBox::stepAxis(int axis, float dt)
{
    if (axis == 0) {
        applyFriction(getFriction(airborne), dt);
    }
    const AxisContact contact = integrateAxis(axis, dt);
    lastContacts[axis] = contact;
    if (axis == 1 && contact.hit) {
        if (isFloorNormal(contact.normal)) {
            airborne = 0;
            landed = true;
        }
        if (isCeilingNormal(contact.normal) && owner != nullptr) {
            owner->onBumped(this, impactSpeeds.y);
        }
    }
}

void PhysicsBox::applyFriction(float friction, float dt)
{
    if (friction != 1.0f) {
        // The exponent makes braking independent of the frame rate: with friction 0.9, a step of
        // 1/30 s keeps 0.9 squared, 0.81, as two steps of 1/60 s do.
        xMotion.setVelocity(xMotion.getVelocity() * std::pow(friction, 60.0f * dt));
    }
}

AxisContact PhysicsBox::integrateAxis(int axis, float dt)
{
    if (axis == 1) {
        impactSpeeds.y = 0.0f;
        // Assumed until the sweep finds a floor; stepAxis clears it then.
        airborne = 1;
    } else {
        impactSpeeds.x = 0.0f;
    }
    // Read before the sweep, since checkRegionCrossing compares the sides before and after it.
    const int regionBefore = getStoredRegionValue();
    const float old = centre(axis);
    AxisMotion& motion = getMotion(axis);
    motion.advance(dt);
    const AxisContact contact = rect.sweep(axis, motion.getPosition() - old, passerClass);
    applyContact(contact, axis);
    checkRegionCrossing(regionBefore, axis, old);
    if (axis == 1) {
        wrapVertically();
        if (contact.hit && triggersTikTak()) {
            // Turns the speed into one that is positive into the surface: 10 against a normal of
            // -1 gives 10, and -10 against +1 gives 10 too.
            checkTikTakImpact(impactSpeeds.y * -contact.normal);
        }
    }
    return contact;
}

// The motion restarts where the sweep stopped, at rest or bounced back; on an x hit the landing
// report still carries the previous y step's impact speed.
void PhysicsBox::applyContact(const AxisContact& contact, int axis)
{
    if (!contact.hit) {
        return;
    }
    AxisMotion& motion = getMotion(axis);
    const float c = centre(axis);
    // The motion has already advanced past the obstacle, so the speed is taken for the coordinate
    // where the box was stopped.
    const float s = motion.getVelocityAt(c);
    (axis == 1 ? impactSpeeds.y : impactSpeeds.x) = s;
    notifyLanding();
    float v = 0.0f;
    if (bounce != 0.0f) {
        v = s * contact.normal * bounce;
        // Without this cut-off a resting box would keep making ever smaller bounces.
        if (std::fabs(v) <= PHYSICS_MINIMUM_BOUNCE_SPEED) {
            v = 0.0f;
        }
    }
    motion.reset(c, v, motion.getAcceleration(), motion.getSpeedLimit());
}

void PhysicsBox::notifyLanding()
{
    float left = 0.0f;
    float right = 0.0f;
    if (!findTikTakBelow(getFeetEdge(), left, right) && owner != nullptr) {
        owner->onHardLanding(this, impactSpeeds.y);
    }
}
