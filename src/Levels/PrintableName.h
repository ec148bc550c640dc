#pragma once

#include <string>

// The name as a log line may show it: control characters and bytes outside ASCII become '?', so a name
// from a file cannot break the log into lines of its own.
std::string printableName(const std::string& name);
