/*
 * Runs one pair of eyes through alternating closed and open phases, with a single timer measuring
 * whichever phase is current. closeStep and openStep each set the phase flag, restart the timer
 * and then show the phase on the owner's eyes; update calls them once the timer has run out. A
 * blink series is counted down as the eyes open, and forced drops with the last one.
 */
#include "Client/EyeBlinker.h"

#include "Client/EyeOwner.h"
#include "Client/Eyes.h"

#include "Foundation/Constants.h"
#include "Foundation/Random.h"
#include "Foundation/Timer.h"

EyeBlinker::EyeBlinker(EyeOwner* owner)
    : owner(owner), timer(std::make_unique<Timer>(0.0f, true)),
      idleTime(EYES_BLINK_PLAYER_INPUT_THRESHOLD_BLINK_ROUTINE)
{
    closeStep();
}

EyeBlinker::~EyeBlinker() = default;

void EyeBlinker::closeStep()
{
    closed = true;
    timer->setDuration(blinkDuration > 0.0f ? blinkDuration : EYES_BLINK_DURATION);
    timer->restart();
    if (Eyes* eyes = owner->getEyes()) {
        eyes->close();
    }
}

// For blink(2, d) the first opening leaves one blink and sets the short double-blink pause; the
// second leaves none, so the timer gets a random open time and closed phases return to their
// default length.
void EyeBlinker::openStep()
{
    if (blinksLeft > 0) {
        --blinksLeft;
    }
    closed = false;
    if (blinksLeft < 1) {
        timer->setDuration(randomFloat(EYES_BLINK_FREQ_LOWER_BOUND, EYES_BLINK_FREQ_UPPER_BOUND));
        blinkDuration = 0.0f;
        forced = false;
    } else {
        timer->setDuration(EYES_BLINK_DOUBLEBLINK_PAUSE);
    }
    timer->restart();
    if (Eyes* eyes = owner->getEyes()) {
        eyes->open();
    }
}

void EyeBlinker::blink(int count, float duration)
{
    blinksLeft = count;
    blinkDuration = duration;
    forced = true;
    closeStep();
}

void EyeBlinker::stopRoutine()
{
    if (forced) {
        return;
    }
    routineEnabled = false;
    if (Eyes* eyes = owner->getEyes()) {
        eyes->open();
    }
}

void EyeBlinker::shutEyes()
{
    routineEnabled = false;
    if (Eyes* eyes = owner->getEyes()) {
        eyes->close();
    }
}

void EyeBlinker::update(float dt)
{
    if (forced || (routineEnabled && idleTime >= EYES_BLINK_PLAYER_INPUT_THRESHOLD_BLINK_ROUTINE)) {
        if (!closed && timer->isFinished()) {
            if (blinksLeft >= 1) {
                closeStep();
            } else if (randomFloat(0.0f, 100.0f) < EYES_BLINK_DOUBLEBLINK_CHANCE) {
                blink(2, EYES_BLINK_DURATION);
            } else {
                closeStep();
            }
        } else if (closed && timer->isFinished()) {
            openStep();
        }
    }
    // Counting stops at the first value above the threshold, so idleTime overshoots it by at most
    // one frame.
    if (idleTime <= EYES_BLINK_PLAYER_INPUT_THRESHOLD_BLINK_ROUTINE) {
        idleTime += dt;
    }
}
