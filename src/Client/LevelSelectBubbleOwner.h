#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>

class ClientObject;
class LevelSelectBubble;
class StatePacket;

// The part of a level-select character (a level man or a secret man) that turns its state messages
// into its bubble and the camera's take-over: the bubble opens while the message's open flag is set;
// when it is full and the teleport flag arrives, the camera glides into it and is frozen while the
// bubble shrinks away, after which the level is entered. Main thread only.
class LevelSelectBubbleOwner
{
public:
    // The level code of a level man's or a secret man's creation message; none for another type. owner
    // is the character itself and outlives this part.
    LevelSelectBubbleOwner(const StatePacket& creation, ClientObject* owner);
    // A take-over still running gives the camera back and tells the in-game state it ended; then
    // deletes the bubble.
    virtual ~LevelSelectBubbleOwner();
    LevelSelectBubbleOwner(const LevelSelectBubbleOwner&) = delete;
    LevelSelectBubbleOwner& operator=(const LevelSelectBubbleOwner&) = delete;

    // From the owner's state handler, after its model was placed: makes the bubble once a level code
    // is known, opens or closes it, and runs the take-over.
    void applyState(const StatePacket& message, float dt);
    // From the owner's frame.
    void update(float dt);

    const std::string& getLevelCode() const { return levelCode; }
    LevelSelectBubble* getBubble() const { return bubble.get(); }
    bool isTeleporting() const { return teleporting; }
    bool isEntered() const { return entered; }
    float getTeleportTime() const { return teleportTime; }

protected:
    // The bubble of the level the code names.
    virtual void createBubble(const Vector2& position, int32_t side, std::string code);
    // The bubble has shrunk away during the take-over: where this machine is the authority, blocks the
    // input and queues the bubble-entered message of the level (start kind 2).
    virtual void onBubbleEntered();

    std::string levelCode;
    bool entered = false;
    std::unique_ptr<LevelSelectBubble> bubble;

private:
    void endTeleport();
    void driveCamera(float dt);

    bool teleporting = false;
    float teleportTime = 0.0f;
    ClientObject* owner;
    float savedZoom = 0.0f;
    Vector2 savedCameraPosition;
};
