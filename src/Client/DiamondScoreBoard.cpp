/*
 * Fades a scoreboard by camera distance before running its normal update; without a camera the
 * last alpha scale stays.
 */
#include "Client/DiamondScoreBoard.h"

#include "Client/Client.h"

#include "Foundation/Constants.h"
#include "Foundation/Interpolation.h"
#include "Presentation/Camera.h"

#include <algorithm>

void DiamondScoreBoard::update(float dt)
{
    if (const Camera* camera = Client::getInstance().getCamera()) {
        const float distance = (camera->getPosition() - anchor).length();
        // The far limit comes first, so nearness raises alpha: limits 10 and 4 give 0.5 at
        // distance 7.
        setAlphaScale(std::clamp(inverseLerp(SCOREMAN_SCOREBOARD_FADE_MAX_DISTANCE,
                                             SCOREMAN_SCOREBOARD_FADE_MIN_DISTANCE, distance),
                                 0.0f, 1.0f));
    }
    Scoreboard::update(dt);
}
