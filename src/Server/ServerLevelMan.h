#pragma once

#include "Presentation/LevelManRecord.h"
#include "Server/ScriptableObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LevelManData;
class PhysicsBox;

// A level-select character (object type 8): one level of its family, standing on its map position
// with its box from the family's settings record. It walks its movement script, chases a player in
// its window up to its found range and waits at ledges, carries what stands on it and, as a juggler,
// throws fins that land on it. A scoreman shows a totem's score through its client-side twin once
// both players come near, and jumps after it when the score reached the gold level. A level man with
// a limbo code goes when no player has that level unlocked and the level was not started from the
// start (start kind 0). Players pass it from the side and from below and stand on it from above;
// level men pass each other sideways and stack. Main thread only.
class ServerLevelMan : public ScriptableObject
{
public:
    // The eye-shape keys of the script parameters, in the state message's order.
    static const std::array<const char*, LevelManRecord::kEyeShapeValues> kEyeShapeKeys;

    ServerLevelMan(Level* level, LevelManData* data, int32_t runtimeId);
    ~ServerLevelMan() override;

    // The limbo check, the script (or, while launched, only the riding and the physics), the end of a
    // launch on landing and the scoreman step.
    void update(float dt) override;
    // Keeps the horizontal motion for the landing and stops it while flying.
    void onLaunched(PhysicsBox* launched, float force) override;
    // Stops within the found range, waits at a ledge, else walks towards the target at "maxspeed".
    void chase(ServerObject* target) override;
    // Lets players through except from above, and level men except from above or below.
    void onContact(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // Juggles a fin that landed on it.
    void onContactEnd(ServerObject* other, int axis, float halfDepth, bool wasOverlapping) override;
    // A ServerLevelManPacket from the peer, placed on its mount when it names one (ignored when this
    // machine has no object of that id), caught up by its age; what stands on it goes along.
    void applyServerStatePacket(ServerStatePacket* packet) override;
    std::unique_ptr<StatePacket> makeStatePacket() override;
    std::unique_ptr<ServerStatePacket> makeServerStatePacket() override;

    // A totem's score names this level man: it keeps the dance step and its twin shows the board.
    void showScore(int32_t done, int32_t total, int32_t danceStep);
    bool isTotemScoreKeeper() const { return isScoreman; }
    // The box centre's offset from the anchor, mirrored with the model.
    float getHorizontalOffset() const { return horizontalOffset; }

    int32_t getIndexInFamily() const { return indexInFamily; }
    int32_t getFamily() const { return family; }
    int32_t getLevelNumber() const { return levelNumber; }
    int32_t getScore() const { return score; }
    bool isLaunched() const { return launched; }
    bool isScoremanJumpArmed() const { return scoremanJumpArmed; }
    float getScoremanJumpTimer() const { return scoremanJumpTimer; }
    const std::array<float, LevelManRecord::kEyeShapeValues>& getEyeShape() const { return eyeShape; }

private:
    void checkLimbo();
    void updateScoreman(float dt);
    // Jumps where it stands, to the height.
    void jumpInPlace(float height);
    // Whether the other object came onto this one from above (or from below) in this contact.
    bool landsFromAbove(int axis, float halfDepth, bool wasOverlapping);
    bool meetsFromBelow(int axis, float halfDepth, bool wasOverlapping);

    int32_t indexInFamily = 0;
    int32_t family = 0;
    int32_t levelNumber = 0;
    bool isJuggler = false;
    bool isScoreman = false;
    bool scoremanJumpArmed = false;
    float scoremanJumpTimer = 0.0f;
    int32_t score = -1;
    std::string limboCode;
    std::vector<float> juggleHeights;
    std::vector<float> juggleOffsets;
    bool launched = false;
    float savedVelocityX = 0.0f;
    float savedAccelerationX = 0.0f;
    float savedMaxSpeedX = 0.0f;
    float foundRange = 0.0f;
    std::unique_ptr<PhysicsBox> sensorBox;
    float horizontalOffset = 0.0f;
    int32_t flip = 1;
    bool fixedEyes = false;
    std::array<float, LevelManRecord::kEyeShapeValues> eyeShape{};
};
