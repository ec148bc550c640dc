#pragma once

#include "Presentation/LevelManRecord.h"

#include <string>

// The body of a level man or secret man from its settings record, through the client services: a
// record the settings lack (or settings that cannot be had) is logged once per settings and record
// name and gives the default record, and a box side of 0 or less becomes 1, so the object still
// exists and collides. Main thread only.
LevelManRecord findLevelManBody(const std::string& settingsName, const std::string& recordName);
