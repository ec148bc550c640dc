/*
 * Zeroes the level of each channel; a negative channel count gives none.
 */
#include "Levels/MusicZone.h"

#include "Foundation/Constants.h"

#include <algorithm>

MusicZone::MusicZone() : channelLevels(static_cast<size_t>(std::max(MUSIC_NR_OF_CHANNELS, 0)), 0.0f) {}
