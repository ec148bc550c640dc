#pragma once

#include "Server/ServerEnemy.h"

#include <cstdint>
#include <memory>

// The crawling enemy (type 2) in three sizes: crawler, big crawler and huge crawler. It never chases:
// it walks along its script and turns to its next step when something pushes it back against its
// walking direction. Its soul is mirrored from the midpoint of its feet edge. A huge crawler whose
// soul is touched pops: the machine that saw the touch queues a HugeCrawlerPoppedPacket, and where the
// message is applied the crawler plays a dying animation and then dies. Main thread only.
class ServerWalker : public ServerEnemy
{
public:
    // The size classes 0, 1 and 2 give the crawler, big and huge crawler; any other a crawler. The
    // walker is set down on the ground below its map position, at most 20 cells away.
    ServerWalker(Level* level, EnemyData* data, int32_t runtimeId);

    // The enemy's step, then the soul test from the feet anchor.
    void update(float dt) override;
    // The plain object's contact; a walker that moves sideways into a player character or an enemy
    // gives itself no mass for that contact, so it takes the whole push.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // Gives the mass back; pushed back against its walking direction during a move step, the walker
    // goes on to its next step.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    void applyServerStatePacket(ServerStatePacket* packet) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;
    // The midpoint of the box edge on its floor side.
    Vector2 getSoulAnchor() override;

    // Starts the dying animation of that many seconds; nothing while one runs.
    void startDying(float seconds);
    // −1 or 1 while the walker walks within 0.1 of its top speed, 0 otherwise.
    int32_t getWalkingFacing();

private:
    float savedMass = 0.0f;
};
