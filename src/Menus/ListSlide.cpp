/*
 * Turns an eased curve over a fixed time into the distance to move at each frame.
 */
#include "Menus/ListSlide.h"

#include "Foundation/Easing.h"

#include <algorithm>
#include <limits>

void ListSlide::start(float distance, float seconds)
{
    // With 4 of 10 covered, a further 10 gives a target of 16.
    target = target - applied + distance;
    applied = 0.0f;
    time = duration = seconds;
}

float ListSlide::advance(float dt)
{
    if (time <= std::numeric_limits<float>::epsilon()) {
        return 0.0f;
    }
    time = std::max(time - dt, 0.0f);
    const float value = easeOutCircle(0.0f, target, 1.0f - time / duration);
    const float step = value - applied;
    applied = value;
    return step;
}
