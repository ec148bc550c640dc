#pragma once

#include <cstdint>

// Puts the client world behind the seams that lower libraries call: the client services, the client
// object store of the messages and the camera's player characters. Called once from main.
void registerClientSeams();

// Told by every leak as it is made and destroyed: how many client gravity leaks are alive. While
// none is, the client services tell the level that no point lies in a leak without walking a list.
void noteClientGravityLeaksAlive(int32_t count);
