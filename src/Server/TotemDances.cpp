/*
 * Maps a share of finished work to a step, the step to a dance number and that number to a name.
 */
#include "Server/TotemDances.h"

#include "Foundation/Constants.h"

#include <algorithm>

TotemDances::TotemDances()
    : thresholds{0.0f,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_2,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_3,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_4,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_5,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_6,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_7,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_8,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_9,
                 TOTEM_SCORE_REQUIRED_FOR_LEVEL_10},
      dances{0, 1, 1, 2, 2, 3, 3, 3, 3, 0}
{
}

int32_t TotemDances::getStepForProgress(int32_t done, int32_t total) const
{
    if (total == 0) {
        return 0;
    }
    const float share = static_cast<float>(done) / static_cast<float>(total);
    // Searching from the top finds the highest threshold reached, which needs them in ascending
    // order; a share equal to a threshold counts as reached.
    for (int32_t step = kStepCount - 1; step >= 0; --step) {
        if (thresholds[static_cast<size_t>(step)] <= share) {
            return step;
        }
    }
    return 0;
}

int32_t TotemDances::getDance(int32_t step) const
{
    // A step outside the table takes its nearest end: −1 is read as 0.
    return dances[static_cast<size_t>(std::clamp(step, 0, kStepCount - 1))];
}

std::string TotemDances::getDanceName(int32_t dance)
{
    // Dance 3 becomes "dance 03".
    return "dance 0" + std::to_string(dance);
}
