#pragma once

#include "Client/EyeOwner.h"

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>

class Model;
class PlayerEyeState;

// One of the two characters of the front end (0 Pim, 1 Lox): a figure with its eyes and a mirror image
// one character height away, turned the other way up, run by a ten-state behaviour: idle, waiting,
// walking in from a screen corner, walking out, standing, looking up at the selection, starting to
// float, floating, landing and falling. Positions are menu units with y down (the model convention).
// Main thread only.
class MenuDude final : public EyeOwner
{
public:
    enum StateId : int32_t {
        kIdle = 0,
        kWaiting = 1,
        kWalkingIn = 2,
        kWalkingOut = 3,
        kStanding = 4,
        kLookingUp = 5,
        kStartingToFloat = 6,
        kFloating = 7,
        kLanding = 8,
        kFalling = 9,
    };

    // Makes both models in the client's top scene (none without one) and starts idle, just beyond the
    // left edge, with a random corner.
    explicit MenuDude(int32_t playerIndex);
    ~MenuDude() override;

    // dt in seconds.
    void update(float dt);

    bool isIdle() const { return state == kIdle; }
    int32_t getCorner() const { return corner; }
    int32_t getPlayerIndex() const { return playerIndex; }
    int32_t getState() const { return state; }
    void enterFromCorner(int32_t newCorner);
    void walkAway();
    void startFloating(const Vector2& position);
    void stopFloating();
    void startFalling() { setState(kFalling); }
    bool isFalling() const { return state == kFalling; }
    // Places the eyes on the figure (dt 0: without moving them on in time).
    void updateEyes(float dt);
    // True once the figure lies below y 1.2.
    bool hasFallenOut() const;
    // The figure's x and y, keeping its depth.
    void moveTo(const Vector2& position);

    void setLookTarget(const Vector2& target) { lookTarget = target; }
    Vector2 getLookPosition() const { return lookPosition; }
    Vector2 getFloatTarget() const { return floatTarget; }
    void setFloatTarget(const Vector2& target) { floatTarget = target; }
    Vector2 getFloatCentre() const { return floatCentre; }
    void setFloatCentre(const Vector2& centre) { floatCentre = centre; }

    // 1 when the figure stands upright, 0 when it hangs upside down.
    int32_t isUpright() const;
    int32_t getWorldSide() const override { return isUpright(); }
    int32_t getFacing() const override { return facing; }
    Vector2 getPosition() const override;
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }
    float getHeight() const { return height; }
    bool isMirrorShown() const { return mirrorShown; }
    Model* getFigure() const { return figure.get(); }
    Model* getMirror() const { return mirror.get(); }

    // Where a figure entering from corner c starts: beyond the left (corners 0, 3) or right edge, in the
    // lower (0, 1) or upper half.
    Vector2 getCornerPosition(int32_t c) const;

private:
    void setState(int32_t next);
    void enterState();
    void leaveState();
    void updateState(float dt);
    void walk(float dt);
    void updateFloating(float dt);
    void playBoth(const char* animation, float speed);
    void setHeadings(float radians);
    void placeMirror();
    void showMirror(bool on);

    int32_t playerIndex;
    float height = 0.0f;
    Vector2 size;
    int32_t corner = 0;
    int32_t facing = 1;
    Vector2 floatTarget;
    Vector2 floatCentre;
    float fallSpeed = 0.0f;
    float savedTilt = 0.0f;
    bool floating = false;
    Vector2 floatStart;
    float floatTime = 0.0f;
    int32_t state = kIdle;
    std::unique_ptr<Model> figure;
    std::unique_ptr<Model> mirror;
    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<PlayerEyeState> eyeState;
    Vector2 lookPosition;
    Vector2 lookTarget;
    float timer = 0.0f;
    bool mirrorShown = true;
};
