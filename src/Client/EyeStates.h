#pragma once

#include <memory>

class EyeBlinker;
class EyeOwner;

// What a player character's eyes do from its state: open while it walks, jumps or watches an enemy
// close by, shut while it falls fast without fresh input or plays an animation with shut eyes, a
// blink on each play event; the routine only after three seconds without input. The flags moving,
// airborne, fallingFast and trackingEnemy hold for one frame: the owner clears them after each update.
// Main thread only.
class PlayerEyeState
{
public:
    explicit PlayerEyeState(EyeOwner* owner);
    ~PlayerEyeState();
    PlayerEyeState(const PlayerEyeState&) = delete;
    PlayerEyeState& operator=(const PlayerEyeState&) = delete;

    void update(float dt);
    // eyesShutByAnimation, moving, airborne, fallingFast, trackingEnemy.
    void setFlag0(bool value) { eyesShutByAnimation = value; }
    void setFlag1(bool value) { moving = value; }
    void setFlag2(bool value) { airborne = value; }
    void setFlag3(bool value) { fallingFast = value; }
    void setFlag4(bool value) { trackingEnemy = value; }

    // One blink each, of the event's own length.
    void onJumpedWithBurden();
    void onLandedUpon();
    void onBumpedHead();
    void onHeadedFin();
    void onLandedHard();
    void onLaunchedFromTikTak();
    // Restarts the count of seconds without input.
    void onPlayerInput();

    EyeBlinker& getBlinker() const { return *blinker; }

private:
    bool eyesShutByAnimation = false;
    bool moving = false;
    bool airborne = false;
    bool fallingFast = false;
    bool trackingEnemy = false;
    bool wasAirborne = false;
    std::unique_ptr<EyeBlinker> blinker;
};

// An inhabitant's eyes: the routine always, a blink when it is bumped. Main thread only.
class InhabitantEyeState
{
public:
    explicit InhabitantEyeState(EyeOwner* owner);
    ~InhabitantEyeState();
    InhabitantEyeState(const InhabitantEyeState&) = delete;
    InhabitantEyeState& operator=(const InhabitantEyeState&) = delete;

    void update(float dt);
    void onBumped();
    EyeBlinker& getBlinker() const { return *blinker; }

private:
    std::unique_ptr<EyeBlinker> blinker;
};

// A level man's or secret man's eyes: the routine, a blink when a fin bounces on it and a long one
// while it transforms. Main thread only.
class LevelManEyeState
{
public:
    explicit LevelManEyeState(EyeOwner* owner);
    ~LevelManEyeState();
    LevelManEyeState(const LevelManEyeState&) = delete;
    LevelManEyeState& operator=(const LevelManEyeState&) = delete;

    void update(float dt);
    void onBouncedFin();
    void onTransform();
    EyeBlinker& getBlinker() const { return *blinker; }

private:
    std::unique_ptr<EyeBlinker> blinker;
};
