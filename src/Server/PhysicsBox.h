#pragma once

#include "Foundation/AxisMotion.h"
#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"
#include "Presentation/LevelServices.h"
#include "Server/AxisContact.h"
#include "Server/CollisionRect.h"

#include <vector>

class Level;
class PhysicsBoxOwner;
class ServerObject;

// The axis-aligned box of a server object in the level's cell space (one unit per cell, y down), with
// its own closed-form motion along x and y, its side's gravity, friction, bounce and mass. Once a frame
// it moves itself against the level's cells, passes the split's gates, wraps at its chunk's ends and
// triggers and rides the tiktaks, telling its owner through PhysicsBoxOwner. The owning server object
// creates and deletes it; the box owns neither its owner nor its level. Main thread only.
class PhysicsBox
{
public:
    // tikTakRole bits: the box triggers tiktaks when it lands, and is launched by them.
    static constexpr int kTriggersTikTak = 1;
    static constexpr int kLaunchedByTikTak = 2;

    // owner may be null (no callbacks); level must outlive the box.
    PhysicsBox(Level* level, const Vector2& centre, const Vector2& size, PhysicsBoxOwner* owner);
    virtual ~PhysicsBox();
    PhysicsBox(const PhysicsBox&) = delete;
    PhysicsBox& operator=(const PhysicsBox&) = delete;

    // Geometry of the rectangle (touching counts as intersecting).
    float getTop() const { return rect.getRect().getTop(); }
    float getBottom() const { return rect.getRect().getBottom(); }
    float getLeft() const { return rect.getRect().getLeft(); }
    float getRight() const { return rect.getRect().getRight(); }
    Vector2 getSize() const { return rect.getRect().getSize(); }
    // The centre.
    Vector2 getPosition() const { return rect.getCentre(); }
    const Rectanglef& getRect() const { return rect.getRect(); }
    const CollisionRect& getCollisionRect() const { return rect; }
    bool intersects(const PhysicsBox& other) const { return rect.intersects(other.rect); }
    bool overlaps(const Rectanglef& other) const { return rect.overlaps(other); }

    // The cell of the centre.
    Vector2i getCell() { return rect.getCell(); }
    // The side of the centre cell with the gravity leaks (1 down, 0 up) and as stored.
    int getRegionValue() { return rect.getRegionValue(); }
    int getStoredRegionValue() { return rect.getStoredRegionValue(); }
    // +1 where gravity pulls towards +y, −1 where it pulls towards −y.
    float getGravitySign();
    float getRegionSign();
    // The edge the box stands on, and the opposite one.
    float getFeetEdge();
    float getHeadEdge();
    // A normal (or move) against the gravity: the face is a floor; along it: a ceiling.
    bool isFloorNormal(float normal);
    bool isCeilingNormal(float normal);
    bool isInGravityLeak();

    void setVelocity(int axis, float velocity);
    void setVelocity(const Vector2& velocity);
    float getVelocity(int axis) const { return getMotion(axis).getVelocity(); }
    Vector2 getVelocity() const { return Vector2(xMotion.getVelocity(), yMotion.getVelocity()); }
    float getAcceleration(int axis) const { return getMotion(axis).getAcceleration(); }
    Vector2 getAcceleration() const { return Vector2(xMotion.getAcceleration(), yMotion.getAcceleration()); }
    void setAccelerationX(float acceleration) { xMotion.setAcceleration(acceleration); }
    void setMaxSpeedX(float speed) { xMotion.setSpeedLimit(speed); }
    float getMaxSpeedX() const { return xMotion.getSpeedLimit(); }
    float getMaxSpeedY() const { return yMotion.getSpeedLimit(); }
    // The last non-zero sign of the x velocity.
    float updateFacing();
    void disableGravity();
    void overrideAccelerationY(float acceleration);
    void enableGravity();
    void setGravity(float magnitude);
    void setTerminalVelocity(float speed);
    float getGravity() const { return gravity; }
    bool isGravityEnabled() const { return gravityEnabled; }
    float getMass() const { return mass; }
    void setMass(float value) { mass = value; }
    float getWeightFactor() const { return weightFactor; }
    void setWeightFactor(float value) { weightFactor = value; }
    float getBounce() const { return bounce; }
    void setBounce(float value) { bounce = value; }
    bool isImmovable() const { return immovable; }
    void setImmovable(bool value) { immovable = value; }
    void setPasserClass(int value) { passerClass = value; }
    int getPasserClass() const { return passerClass; }
    void setTikTakRole(int role) { tikTakRole = role; }
    bool triggersTikTak() const { return (tikTakRole & kTriggersTikTak) != 0; }
    bool isLaunchedByTikTak() const { return (tikTakRole & kLaunchedByTikTak) != 0; }
    // State 0 the ground's friction, 1 the air's: the share of the x velocity kept per 1/60 s. Other
    // states read 0 and write nothing.
    void setFriction(int state, float friction);
    float getFriction(int state) const;
    bool isAirborne() const { return airborne == 1; }
    bool isGrounded() const { return airborne != 1; }
    bool isLanded() const { return landed; }
    // Stands the box on another object.
    void land();
    float getImpactSpeed(int axis) const { return axis == 1 ? impactSpeeds.y : impactSpeeds.x; }
    const AxisContact& getLastContact(int axis) const { return lastContacts[axis == 1 ? 1 : 0]; }
    void rememberPosition() { rememberedPosition = getPosition(); }
    const Vector2& getRememberedPosition() const { return rememberedPosition; }
    Level* getLevel() const { return level; }

    // Places the centre at rest, pushed out of impassable cells; with gravity on, under the gravity of
    // the side there.
    void setPosition(float x, float y);
    // Moves the centre keeping the motion; no overlap resolution.
    void teleport(float x, float y);
    // Keeps the centre.
    void setSize(const Vector2& size);
    void resolveOverlap() { rect.resolveOverlap(passerClass); }
    // The box is not shown in the bounding-box view.
    void hideDebugOutline() { rect.hideDebugOutline(); }
    // Sweeps the box along the axis through the cells; the motion follows by the distance travelled,
    // the velocity stays.
    AxisContact moveBy(int axis, float distance);
    AxisContact moveX(float distance) { return moveBy(0, distance); }
    AxisContact moveY(float distance) { return moveBy(1, distance); }
    AxisContact moveTo(int axis, float coordinate);
    AxisContact moveToX(float x) { return moveTo(0, x); }
    AxisContact moveToY(float y) { return moveTo(1, y); }

    // The frame step: gravity, the x then the y sweep, the push out of a vertical split band.
    void update(float dt);
    // One sweep of the frame step along the axis (x first brakes by the friction in force).
    void stepAxis(int axis, float dt);

    // The split's gates and the chunk's ends.
    // After an axis sweep: tells the owner when the box passed a gate into the other region.
    void checkRegionCrossing(int regionBefore, int axis, float old);
    // A vertical passage: the box continues beyond the gate's centre line, at no less than the
    // minimum warp speed when it goes the natural way. target is kNoHit without a gate.
    void warpThroughSplitY(float oldY, float& target, int& kind);
    float findSplitCrossing(const Vector2& from, const Vector2& to, int axis, int& kind);
    void wrapVertically();
    void expelFromSplit(float dt);
    // A gate cell on the centre row: true with the push direction in dir.
    bool findSplitSide(float& dir);

    // The tiktaks.
    void checkTikTakImpact(float speed);
    // Queues the tiktak message for the run under the feet and tells the owner.
    void triggerTikTak(float force);
    // The run of tiktak cells under the feet: true with the centres of its end cells.
    bool findTikTakBelow(float feet, float& left, float& right);
    // This box lands on other: the impact goes down the stack.
    void landOn(PhysicsBox& other);
    void pushTikTakForce(PhysicsBox& other, float force);
    // The boxes just beyond the feet on the same side.
    bool findBoxesBelow(std::vector<PhysicsBox*>& list);
    // Launches what stands on the band (left..right at y) of the far face: true when something was.
    static bool launchFromTikTak(float y, float left, float right, float force, bool landed);
    // Launches the object, or with the reduced force the objects riding on it.
    static void launchStack(ServerObject* object, float force, bool landed);
    static void placeOnTop(ServerObject* rider, ServerObject* base);
    void launch(float force, bool landed);

    // The value the casts answer when they find nothing.
    static constexpr float kNoHit = LevelServices::kNoHit;

private:
    const AxisMotion& getMotion(int axis) const { return axis == 1 ? yMotion : xMotion; }
    AxisMotion& getMotion(int axis) { return axis == 1 ? yMotion : xMotion; }
    float centre(int axis) const { return axis == 1 ? getPosition().y : getPosition().x; }
    AxisContact integrateAxis(int axis, float dt);
    void applyContact(const AxisContact& contact, int axis);
    void notifyLanding();
    void applyFriction(float friction, float dt);
    void passForceDown(PhysicsBox& other, float force, std::vector<PhysicsBox*>& reached);
    static void launchStack(ServerObject* object, float force, bool landed, std::vector<ServerObject*>& path);

    CollisionRect rect;
    int airborne = 1;
    AxisContact lastContacts[2];
    Vector2 impactSpeeds;
    float mass = 1.0f;
    bool immovable = false;
    float bounce = 0.0f;
    float terminalVelocity;
    float weightFactor = 1.0f;
    float airFriction = 1.0f;
    float groundFriction = 1.0f;
    bool gravityEnabled = true;
    float gravity;
    AxisMotion xMotion;
    AxisMotion yMotion;
    int facing = 1;
    Vector2 rememberedPosition;
    bool landed = false;
    int passerClass = 4;
    PhysicsBoxOwner* owner;
    int tikTakRole = kTriggersTikTak | kLaunchedByTikTak;
    Level* level;
};
