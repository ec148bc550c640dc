/*
 * Translates what a character is doing into orders for the EyeBlinker that each state object owns.
 * The continuous state is applied in update, with the blinker's own update last so that it acts on
 * this frame's orders. The event methods start forced blinks, which a later stopRoutine does not
 * cut short.
 */
#include "Client/EyeStates.h"

#include "Client/EyeBlinker.h"

#include "Foundation/Constants.h"

PlayerEyeState::PlayerEyeState(EyeOwner* owner) : blinker(std::make_unique<EyeBlinker>(owner)) {}

PlayerEyeState::~PlayerEyeState() = default;

void PlayerEyeState::update(float dt)
{
    // The checks run from weakest to strongest: movement first, then the airborne state, then shut
    // eyes from an animation, each able to override the orders before it.
    if (!moving && !trackingEnemy) {
        blinker->setRoutineEnabled(true);
    } else {
        // Moving or tracking cancels the animation's request for good, so the flag must be set
        // again to shut the eyes later.
        eyesShutByAnimation = false;
        blinker->stopRoutine();
    }
    if (airborne && !fallingFast) {
        blinker->stopRoutine();
    } else if (airborne) {
        // Fresh input keeps the eyes open on the way down.
        if (blinker->getIdleTime() <= EYES_BLINK_PLAYER_INPUT_THRESHOLD_FALLING) {
            blinker->stopRoutine();
        } else {
            blinker->shutEyes();
        }
    } else if (wasAirborne) {
        // Falling may have left the eyes shut with the routine off, so they are opened first and
        // the routine is switched on again afterwards; stopRoutine would otherwise disable it.
        blinker->stopRoutine();
        blinker->setRoutineEnabled(true);
    }
    wasAirborne = airborne;
    if (eyesShutByAnimation && !moving) {
        blinker->shutEyes();
        blinker->setRoutineEnabled(false);
    }
    blinker->update(dt);
}

void PlayerEyeState::onJumpedWithBurden()
{
    blinker->blink(1, EYES_BLINK_HAS_BURDEN_WHILE_LIFTING_DURATION);
}

void PlayerEyeState::onLandedUpon()
{
    blinker->blink(1, EYES_BLINK_HAS_BEEN_LANDED_UPON_DURATION);
}

void PlayerEyeState::onBumpedHead()
{
    blinker->blink(1, EYES_BLINK_HAS_BUMPED_HEAD_DURATION);
}

void PlayerEyeState::onHeadedFin()
{
    blinker->blink(1, EYES_BLINK_HAS_HEADED_FIN_DURATION);
}

void PlayerEyeState::onLandedHard()
{
    blinker->blink(1, EYES_BLINK_HAS_LANDED_HARD_DURATION);
}

void PlayerEyeState::onLaunchedFromTikTak()
{
    blinker->blink(1, EYES_BLINK_HAS_LAUNCHED_FROM_TIKTAK_DURATION);
}

void PlayerEyeState::onPlayerInput()
{
    blinker->setIdleTime(0.0f);
}

InhabitantEyeState::InhabitantEyeState(EyeOwner* owner) : blinker(std::make_unique<EyeBlinker>(owner)) {}

InhabitantEyeState::~InhabitantEyeState() = default;

void InhabitantEyeState::update(float dt)
{
    // Repeated on each update, so switching the routine off through getBlinker lasts only until
    // the next one.
    blinker->setRoutineEnabled(true);
    blinker->update(dt);
}

void InhabitantEyeState::onBumped()
{
    blinker->blink(1, EYES_BLINK_FIN_BUMPED_DURATION);
}

LevelManEyeState::LevelManEyeState(EyeOwner* owner) : blinker(std::make_unique<EyeBlinker>(owner)) {}

LevelManEyeState::~LevelManEyeState() = default;

// Leaves the routine switch alone: it starts enabled in the blinker and stays as others set it.
void LevelManEyeState::update(float dt)
{
    blinker->update(dt);
}

void LevelManEyeState::onBouncedFin()
{
    blinker->blink(1, EYES_BLINK_LEVELMAN_BOUNCED_FIN_DURATION);
}

void LevelManEyeState::onTransform()
{
    blinker->blink(1, SCOREMAN_TRANSFORM_DURATION / 2.0f);
}
