#pragma once

#include "Foundation/ObjectId.h"
#include "Foundation/Timer.h"
#include "Server/PhysicsBoxOwner.h"
#include "Server/ServerObjectHandle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class ConstructionPacket;
class Level;
class ObjectData;
class ServerStatePacket;
class StatePacket;

// Base of every object of the server-side simulation: its identities (runtime id, level object id,
// object type), its level, the reasons it is disabled for, the schedule of the state messages that
// mirror it on the client side and the peer, and the events all objects share. Objects live in the
// server's collection, which owns and deletes them; nothing else deletes one. Main thread only.
class ServerObject : public PhysicsBoxOwner
{
public:
    // Sync modes: how the peer mirrors the object.
    static constexpr int32_t kSyncConstructed = 1; // construction and destruction sent, server states
    static constexpr int32_t kSyncServerState = 2; // server states only
    static constexpr int32_t kSyncState = 3;       // state messages, destruction sent (the default)

    // runtimeId -1 takes the next one of the counter. With a record, the spawn delay and the level
    // object id come from it; a delay above 0 keeps the object disabled until its timer finishes.
    ServerObject(Level* level, int32_t objectType, const ObjectData* data, int32_t runtimeId);
    // Deletes the box.
    ~ServerObject() override;
    ServerObject(const ServerObject&) = delete;
    ServerObject& operator=(const ServerObject&) = delete;

    // What the box reports: the split-crossing sound after a wrap (on the machine leading the
    // object), gate particles and the region-crossing sound after a passage, a BumpedPacket for a
    // bump above PARTICLE_HEADSHPLUTTER_FORCE_MIN_TRIGGER, a HardLandingPacket for a hard landing and
    // a LaunchedFromTiktakPacket with a reliable state update after a launch.
    void onWarped(PhysicsBox* box) override;
    void onRegionCrossed(PhysicsBox* box, int axis, float x, float y, int cellKind) override;
    void onBumped(PhysicsBox* box, float speed) override;
    void onHardLanding(PhysicsBox* box, float speed) override;
    void onLaunched(PhysicsBox* box, float force) override;
    // The base step every subclass calls: the server-state lock, the box, the state schedule.
    virtual void update(float dt);
    // Called by the collision manager for each touching pair before (onContact) and after
    // (onContactEnd) it separates them; halfDepth is this object's half of the separating move. The
    // base lands the box on the other's when it falls onto it from above (on its side).
    virtual void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping);
    virtual void onContactEnd(ServerObject* /*other*/, int /*axis*/, float /*halfDepth*/,
                              bool /*wasOverlapping*/)
    {
    }
    // Another object joins the world.
    virtual void onObjectAdded(ServerObject* /*object*/) {}
    // The box stands on a warp, Pim or Lox gate cell.
    virtual bool isOnGateTile() const;
    // Disables the object while it lies far behind the client camera, enables it when it comes back.
    virtual void updateCameraDistance();
    // Removes the object when its box has left the level; true when it did.
    virtual bool checkOffLimits();
    virtual void onDefeated() {}
    virtual void applyServerStatePacket(ServerStatePacket* /*packet*/) {}
    virtual bool isKilled() const { return killed; }
    // Called once right after a chunk made the object from its record.
    virtual void onSpawnedFromLevel() {}
    // The character reached the level's end area of the Wuz; only the Wuz answers.
    virtual void crownWuz() {}
    // Makes a gravity leak under that runtime id, as the authority's bubble message asks; only a
    // gravity leak spawner answers.
    virtual void spawnLeak(int32_t /*runtimeId*/) {}
    // The object's state for the client side.
    virtual std::unique_ptr<StatePacket> makeStatePacket() = 0;
    // The object's state for the peer's simulation; null for objects without one.
    virtual std::unique_ptr<ServerStatePacket> makeServerStatePacket();
    virtual void onKilled(int /*cause*/) {}
    // The box lies DEBUGGING_MAX_UPDATE_DISTANCE_FROM_CAMERA cells or more left of the camera's x.
    virtual bool isBehindCamera(float cameraX) const;

    // The counter's value, then adds one; the first id of the program is 0.
    static int32_t nextRuntimeId();
    // Skips the next count ids of the counter, kept for objects made later; returns the first of them.
    static int32_t reserveRuntimeIds(int32_t count);

    bool isEnabled() const { return disablers.empty(); }
    // Tokens stand for reasons; the object is enabled exactly while it holds none. Online, the host
    // tells the peer when the object's enabled state changes.
    void disable(const void* token);
    void enable(const void* token);
    // Enables the object for its spawn timer once the timer has finished.
    void checkSpawnTimer();

    // rate in messages per second (0 counts as 1e-6); the next message falls in a random phase.
    void setStateRate(float rate);
    // Makes a state message due now, sent reliably when asked.
    void forceStateUpdate(bool reliable);
    bool isServerStateLocked() const { return serverStateLock > 0.0f; }
    // Ignores the peer's server states for (ping + state period) × factor seconds.
    void lockServerState(float factor);
    // Runs update in steps of 1 / NETWORK_LAG_COMPENSATION_FPS until dt seconds are used up, while the
    // object is enabled.
    void advanceInSteps(float dt);
    // Marks the object killed, tells onKilled and removes it from the world; later calls do nothing.
    // Enemies are spared while the enemy-invulnerability debug switch is on.
    void kill(int cause);

    void addRider(const ServerObject* rider);
    void removeRider(const ServerObject* rider);
    // The riders still in the world, in order; handles of gone ones are dropped.
    std::vector<ServerObject*> getRiders();
    // Both player characters 0 and 1 stand on this object, each directly or on the other one.
    bool areBothPlayersAboard();

    bool isSolidAgainst(int32_t type) const;
    bool touches(int32_t type) const { return touchTypes.count(type) != 0; }
    void resetCollisionFilter();

    // makeStatePacket with the object's runtime id and type, forced reliable when due so.
    std::unique_ptr<StatePacket> collectStatePacket();
    // The same with makeServerStatePacket; null when the object makes none.
    std::unique_ptr<ServerStatePacket> collectServerStatePacket();
    // The object's construction for the peer: made from a level record exactly when syncMode is 1.
    std::unique_ptr<ConstructionPacket> makeConstructionPacket() const;

    Level* getLevel() const { return level; }
    int32_t getRuntimeId() const { return runtimeId; }
    ObjectId getObjectId() const { return objectId; }
    int32_t getObjectType() const { return objectType; }
    bool hasAuthority() const { return authority; }
    int32_t getSyncMode() const { return syncMode; }
    bool isStateDue() const { return stateDue; }
    bool isStateReliable() const { return stateReliable; }
    float getStatePeriod() const { return statePeriod; }
    float getStateCountdown() const { return stateCountdown; }

protected:
    std::set<int32_t> touchTypes;
    std::array<bool, 16> solidAgainst{};
    int32_t syncMode = kSyncState;
    // Whether this machine leads the object (only the leading machine sends its server states).
    void setAuthority(bool value) { authority = value; }

private:
    friend class ServerObjectCollection;

    bool authority = true;
    Level* level;
    int32_t runtimeId;
    ObjectId objectId;
    int32_t objectType;
    Timer spawnTimer;
    bool killed = false;
    std::vector<ServerObjectHandle> riders;
    std::set<const void*> disablers;
    float statePeriod = 0.0f;
    float stateCountdown = 0.0f;
    bool stateDue = false;
    bool stateReliable = false;
    // The due state was made due ahead of the rate (setStateRate, forceStateUpdate).
    bool stateForced = false;
    float serverStateLock = 0.0f;
    // The box's vertical velocity at the start of the update.
    float verticalSpeed = 0.0f;
    // The camera-distance reason is among the disablers.
    bool cameraDisabled = false;

    // The collection's marks while it reorders its objects: the pass that listed the object as live
    // and its place then, the pass that has placed it, and where its pairs as a dependent stand in the
    // collection's sorted pairs (valid while sortedPass is the collection's current sorting).
    uint32_t livePass = 0;
    uint32_t orderIndex = 0;
    uint32_t placedPass = 0;
    uint32_t sortedPass = 0;
    uint32_t firstPair = 0;
    uint32_t pairCount = 0;
};
