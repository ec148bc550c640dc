#pragma once

#include "Server/ServerEnemy.h"

#include <cstdint>
#include <memory>

// The jumping enemy (type 1). Its script makes it hop about its home point; a player character in
// its chase range is jumped at with the script's "jumpheight". The custom-size bouncer is the final
// boss: its landings shake the camera and the players' pads, and its killing starts the game's final
// sequence. Main thread only.
class ServerBouncer : public ServerEnemy
{
public:
    // Size classes 0 and 1 give the normal and the big bouncer, 3 the custom-size one whose mass
    // grows with the record's "size"; any other class a normal one.
    ServerBouncer(Level* level, EnemyData* data, int32_t runtimeId);

    // The enemy's step; on the ground and not jumping off, the bouncer does not rebound. Its soul is
    // tested only while the camera sees it.
    void update(float dt) override;
    // Only a custom-size bouncer landing faster than 1 has effects, on this machine alone: a pulse on
    // every player's pad and a camera shake that weakens with the camera's distance. No message.
    void onHardLanding(PhysicsBox* box, float speed) override;
    // The death message, then the final sequence when the final boss was killed.
    void onKilled(int cause) override;
    // On the ground, jumps at the target.
    void chase(ServerObject* target) override;
    void applyServerStatePacket(ServerStatePacket* packet) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;

    // A jump of "jumpheight" landing at the home x plus the target's distance from the home x.
    void jumpAt(ServerObject* target);
    // The strength of a boss landing's camera shake for the camera that far away horizontally.
    static float shakeStrengthAt(float distance);

    float getCustomSize() const { return customSize; }

private:
    float customSize;
};
