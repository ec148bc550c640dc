/*
 * Folds the input records of several devices into one and tests or clears the result. The clamp
 * runs at each merge, so the order of merging matters: moves of 1, 1 and -1 end at 0, while 1, -1
 * and 1 end at 1.
 */
#include "Application/PlayerInputState.h"

#include <algorithm>

void PlayerInputState::merge(const PlayerInputState& other)
{
    moveY = std::clamp(moveY + other.moveY, -1.0f, 1.0f);
    moveX = std::clamp(moveX + other.moveX, -1.0f, 1.0f);
    trailX += other.trailX;
    trailY += other.trailY;
    dpadUp |= other.dpadUp;
    dpadDown |= other.dpadDown;
    dpadLeft |= other.dpadLeft;
    dpadRight |= other.dpadRight;
    jumpDown |= other.jumpDown;
    jumpUp |= other.jumpUp;
    pause |= other.pause;
    confirm |= other.confirm;
    back |= other.back;
    select |= other.select;
}

bool PlayerInputState::isIdle() const
{
    return moveY == 0.0f && moveX == 0.0f && trailX == 0.0f && trailY == 0.0f && jumpDown == 0 &&
           jumpUp == 0 && pause == 0 && confirm == 0 && back == 0 && select == 0;
}

// Since back survives, a record with back set is still not idle after this call.
void PlayerInputState::neutralize()
{
    moveY = 0.0f;
    moveX = 0.0f;
    trailX = 0.0f;
    trailY = 0.0f;
    jumpDown = 0;
    jumpUp = 0;
    pause = 0;
    confirm = 0;
    select = 0;
}

bool PlayerInputState::isTouched() const
{
    return !isIdle() || dpadUp != 0 || dpadDown != 0 || dpadLeft != 0 || dpadRight != 0;
}
