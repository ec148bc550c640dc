#pragma once

#include <cstdint>
#include <string>

// The SHA-1, as 40 lower-case hexadecimal characters, of the simulation as it stands: the frame number
// given, the main thread's random generator state and, for every server object in the collection's
// order, its runtime id, type, box position and velocity (the floats' bits) and the bytes of its
// server state, all words little-endian. Two runs that simulate alike give the same text in every
// frame. Main thread only.
std::string digestSimulation(uint32_t frame);

// A line "object <runtime id> <type> <chunk name> <number>" for every server object in the
// collection's order ("object <runtime id> <type> none" for one without a valid ObjectId). Main thread
// only.
std::string listSimulationObjects();
