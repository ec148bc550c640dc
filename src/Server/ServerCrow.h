#pragma once

#include "Foundation/Vector2.h"
#include "Server/ServerEnemy.h"

#include <cstdint>
#include <memory>

class CrowAttackMessage;

// The flying enemy (type 3). It flies without gravity at its home height, bobbing on a sine wave,
// along the flying form of its script's moves. A player character in its chase range is followed
// sideways; over a player the crow dives straight down its gravity, and after the dive it climbs
// back to its home height. Each dive is announced with a CrowAttackMessage, from which the peer
// starts the same dive. Main thread only.
class ServerCrow : public ServerEnemy
{
public:
    // The crow's states.
    static constexpr int32_t kPatrol = 0;
    static constexpr int32_t kChase = 1;
    static constexpr int32_t kDive = 2;
    static constexpr int32_t kRecover = 3;

    ServerCrow(Level* level, EnemyData* data, int32_t runtimeId);

    // The enemy's step, the bob, the state changes and the state's motion, then the soul test from
    // the feet anchor.
    void update(float dt) override;
    // The plain object's contact; a dive ends on meeting another enemy.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // The plain object's contact end: a crow neither rides nor hurries its server state.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // In the chase state: the dive once over the target, else the steering towards it.
    void chase(ServerObject* target) override;
    // Position, motion, wave phase and script; the state, home and bob stay as they are.
    void applyServerStatePacket(ServerStatePacket* packet) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;

    void setState(int32_t value);
    // Accelerates along the axis (0 x, 1 y) towards to, no faster than maxSpeed; true when the
    // direction turned since the last steering of that axis (not right after a state change).
    bool steerAxis(float from, float to, float maxSpeed, int axis);
    // A player character this machine leads, of the crow's region, lies right under it.
    bool canAttack();
    // Starts a dive here and announces it; off the leading machine the peer's server states are held
    // off until the peer has seen it.
    void startAttack();
    // The peer's dive: the same start, caught up by the message's age.
    void applyAttack(const CrowAttackMessage& message);

    int32_t getState() const { return state; }
    const Vector2& getHome() const { return home; }
    bool isAttacking() const { return attacking; }
    float getPhase() const { return phase; }
    float getBobOffset() const { return bobOffset; }

private:
    int32_t state = kPatrol;
    Vector2 home;
    bool attacking = false;
    Vector2i lastDirection;
    float phase = 0.0f;
    float amplitude;
    float frequency;
    float bobOffset = 0.0f;
    bool stateChanged = false;
    float chaseSpeed;
    float recoverSpeed;
    float attackSpeed;
};
