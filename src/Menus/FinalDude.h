#pragma once

#include "Client/EyeOwner.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

class Model;
class PlayerEyeState;

// One of the two characters dancing at the end of the game (0 Pim, 1 Lox): the character's model in
// the game world's top scene, with its eyes and eye state, looking towards a smoothed look position,
// now and then picking a new place to look at, or dancing to the totem music. World units, y down.
// Main thread only.
class FinalDude final : public EyeOwner
{
public:
    // The model in the current level (none: it does not follow the split), upright at (0, 0); Pim
    // faces left, Lox right.
    explicit FinalDude(int32_t playerIndex);
    ~FinalDude() override;

    // dt in seconds. The look position closes a fifth of its distance to the look target each frame,
    // whatever the frame's length.
    void update(float dt);
    // The model's x and y, keeping its depth.
    void moveTo(const Vector2& position);
    // The look position and the look target both become the point: the figure looks there at once.
    void setLookPosition(const Vector2& point);
    void setLookTarget(const Vector2& point) { lookTarget = point; }
    // While looking around, a new look target ahead of the figure and up to DIRECTOR_LOOK_AT_Y_OFFSET
    // above it comes every DIRECTOR_LOOK_AT_DURATION_MIN to _MAX seconds (the first at the next
    // update).
    void startLookingAround() { lookingAround = true; }
    void stopLookingAround() { lookingAround = false; }
    // Looks ten units away from the other figure, snapping there or smoothly.
    void lookOutward(bool snap);
    void startDancing() { dancing = true; }

    int32_t getWorldSide() const override;
    int32_t getFacing() const override { return facing; }
    Vector2 getPosition() const override;
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }

    int32_t getPlayerIndex() const { return playerIndex; }
    float getHeight() const { return height; }
    Vector2 getLookPosition() const { return lookPosition; }
    Vector2 getLookTarget() const { return lookTarget; }
    bool isLookingAround() const { return lookingAround; }
    float getLookDuration() const { return lookDuration; }
    bool isDancing() const { return dancing; }
    Model& getModel() const { return *model; }

private:
    void lookAround(float dt);

    int32_t playerIndex;
    float height = 0.0f;
    Vector2 size;
    int32_t facing = 1;
    std::unique_ptr<Model> model;
    std::unique_ptr<Eyes> eyes;
    Vector2 lookPosition;
    Vector2 lookTarget;
    std::unique_ptr<PlayerEyeState> eyeState;
    bool lookingAround = false;
    float lookDuration = 0.0f;
    float lookTime = 0.0f;
    bool dancing = false;
};
