#pragma once

#include <string>

// Marks of named stretches of work: a start time per name (seconds on the steady clock since the
// first mark) and the name of the last stretch started. Ending one produces no output. Main thread
// only.
void startTiming(const std::string& name);
void stopTiming(const std::string& name);
// Ends the stretch started last.
void stopLastTiming();
// True while name is started and not yet ended.
bool isTiming(const std::string& name);
