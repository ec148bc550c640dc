#pragma once

#include "Client/EyeOwner.h"

#include <memory>

class EyeBlinker;

// A loose pair of eyes of random size over the level-transition screen, blinking by routine. The
// screen places it and updates it every frame. Main thread only.
class TransitionEye : public EyeOwner
{
public:
    TransitionEye();
    ~TransitionEye() override;

    int32_t getWorldSide() const override { return 1; }
    int32_t getFacing() const override { return 0; }
    Vector2 getPosition() const override { return position; }
    Eyes* getEyes() const override { return eyes.get(); }
    Level* getLevel() const override { return nullptr; }
    bool keepsEyesUnmirrored() const override { return false; }
    bool isAlwaysMirrored() const override { return false; }
    bool hasUnlimitedInterest() const override { return false; }

    void update(float dt);
    // Moves the eyes at once.
    void setPosition(const Vector2& p);
    EyeBlinker* getBlinker() const { return blinker.get(); }

private:
    // First, so the eyes read it while they are built.
    Vector2 position;
    std::unique_ptr<Eyes> eyes;
    std::unique_ptr<EyeBlinker> blinker;
};
