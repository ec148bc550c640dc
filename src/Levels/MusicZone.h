#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

// A music zone of a chunk map: a cue, the level of every music channel within its range and the
// channels (counted from 1) it collects. A plain value.
struct MusicZone
{
    // MUSIC_NR_OF_CHANNELS channel levels of 0.
    MusicZone();

    std::string cue;
    Vector2 position;
    float range = 0.0f;
    std::vector<float> channelLevels;
    std::vector<int32_t> collectMusic;
};
