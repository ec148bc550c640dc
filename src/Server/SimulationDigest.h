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
// collection's order ("object <runtime id> <type> none" for one without a valid ObjectId); after the
// line of an object with a box, "place <runtime id> <type> <x> <y> gravity <+1 or -1>": its centre and
// the side's gravity there, -1 in the mirrored world below the split. The object lines are alike on
// both machines of an online game; the places are each machine's own. Main thread only.
std::string listSimulationObjects();
