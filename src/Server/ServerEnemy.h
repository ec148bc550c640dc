#pragma once

#include "Foundation/Vector2.h"
#include "Server/ScriptableObject.h"

#include <cstdint>

class EnemyData;

// The common base of the bouncers, walkers and crows. An enemy cannot be hurt on its own side of the
// split: its weak point is its soul, its mirror image through the ground layer under (or over) it,
// which shows on the other side where that layer is exactly one tile thick. A player character or an
// inhabitant of the other side touching the soul kills it (a huge crawler pops instead); deadly cells
// and the respawn logic kill it too. Every death becomes an EnemyDeathPacket. Main thread only.
class ServerEnemy : public ScriptableObject
{
public:
    // The causes of kill.
    static constexpr int kKilled = 0;
    static constexpr int kClearedByRespawn = 1;
    static constexpr int kDyingOver = 2;

    // The box the subclass chose for the record's size class.
    struct Body
    {
        Vector2 size;
        float mass = 0.0f;
        float elasticity = 0.0f;
        // 0 normal, 1 big, 2 huge crawler, 3 custom-size bouncer.
        int32_t sizeKind = 0;
    };

    // The box at the record's position. Enemies push each other when the record's "collides" is set
    // and always push inhabitants; player characters only touch them. On the machine that leads the
    // game the ids right after the enemy's own are reserved for the diamonds of its death.
    ServerEnemy(Level* level, int32_t objectType, EnemyData* data, const Body& body, int32_t runtimeId);

    // The dying countdown, the deadly cells, then (unless dying) the scripted step.
    void update(float dt) override;
    // Adds the diamonds this enemy releases when it dies to the available count of the chunk under it.
    // The rider's contact end; after every object contact the next server state is due at once.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // The respawn logic clears the enemy.
    void onDefeated() override { kill(kClearedByRespawn); }
    // Enemies are never dropped for lying behind the camera.
    bool isBehindCamera(float /*cameraX*/) const override { return false; }
    // Queues the death message; the removal that follows sends the peer nothing.
    void onKilled(int cause) override;
    // The point the soul is mirrored from: the box centre.
    virtual Vector2 getSoulAnchor();

    // The soul's place for the anchor, and whether it shows on the other side: the anchor mirrored
    // through the far face of the first solid cell towards the chunk's edge row when that layer is one
    // cell thick and the mirror point lies open on the other side; the anchor itself, shown, when no
    // solid cell lies before the edge row; the anchor, hidden, otherwise.
    Vector2 computeSoulPosition(const Vector2& anchor);
    // Kills the enemy (a huge crawler queues its pop) for every player character and inhabitant this
    // machine leads, enabled and of the other side, whose box meets the soul's rectangle.
    void checkSoulContacts(const Vector2& anchor);
    // checkSoulContacts from the box centre while the client camera sees the box; hidden otherwise.
    void checkSoulContactsIfVisible();
    // The enemy was killed before and came back with its chunk.
    bool wasRemovedBefore() const;

    bool isSoulVisible() const { return soulVisible; }
    const Vector2& getSoulPosition() const { return soulPosition; }
    int32_t getSizeKind() const { return sizeKind; }
    int32_t getDiamondMultiplier() const { return diamondMultiplier; }
    bool isFinalBoss() const { return finalBoss; }
    bool isDying() const { return dying; }
    float getDyingTimer() const { return dyingTimer; }

protected:
    bool soulVisible = false;
    bool isWalker = false;
    int32_t sizeKind;
    bool finalBoss;
    bool dying = false;
    float dyingTimer = 0.0f;
    Vector2 soulPosition;
    int32_t diamondMultiplier;
};
